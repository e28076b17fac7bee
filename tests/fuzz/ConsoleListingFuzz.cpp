// The readers of the console archivers' list output (JAR, Rkive, HKI, 7-Zip): any captured
// lines, however cut or garbled. The first byte picks the JAR options.
#include <QString>
#include <QStringList>

#include "ConsoleListings.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QStringList lines = text.split(QLatin1Char('\n'));
    pellora::JarListOptions options;
    options.internationalEdition = data[0] & 1;
    options.skipEnvelopeTest = data[0] & 2;
    pellora::ReadJarListing(lines, options);
    pellora::ReadRkiveListing(lines);
    pellora::ReadHkiListing(lines);
    pellora::ReadSevenZipListing(lines);
    for (const QString& line : lines) {
        pellora::JarRatioText(line);
        pellora::IsSevenZipSeparator(line);
    }
    return 0;
}
