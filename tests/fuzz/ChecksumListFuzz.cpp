// SFV and MD5 checksum lists: the line reader (line ends, byte-order mark, code pages) and
// both list parsers.
#include <QByteArray>

#include "FuzzInput.h"
#include "formats/checksums/ChecksumListText.h"
#include "formats/checksums/Md5List.h"
#include "formats/checksums/SfvList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = pelfuzz::InputFile(data, size, ".sfv");
    const QString name = QString::fromStdString(path);
    try {
        pellora::ReadSfvList(name);
        pellora::ReadMd5List(name);
    } catch (const pellora::EChecksumListError&) {
    }
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    pellora::ChecksumListLine(raw, true);
    pellora::ChecksumListLine(raw, false);
    return 0;
}
