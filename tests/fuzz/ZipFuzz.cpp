// ZIP listing: the central-directory reader (end records, ZIP64, leading stubs) and the name
// and comment texts the entry list shows.
#include <QString>

#include "FuzzInput.h"
#include "ZipDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = pelfuzz::InputFile(data, size, ".zip");
    pellora::TZipDirectory directory;
    directory.Read(QString::fromStdString(path));
    for (std::size_t i = 0; i < directory.Count(); ++i) {
        const pellora::TZipDirEntry& e = directory.Entry(i);
        directory.RawName(i);
        directory.Name(i);
        pellora::DosDateTimeToUnix(e.DosDateTime);
    }
    directory.Comment();
    return 0;
}
