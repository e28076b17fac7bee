// The readers of the console archivers' list output (JAR, Rkive, HKI, 7-Zip): any captured
// lines, however cut or garbled. The first byte picks the JAR options. The 7-Zip reader also
// takes the raw bytes a line at a time, as the capture hands them over, valid UTF-8 or not.
#include <QString>
#include <QStringList>

#include "ConsoleListings.h"
#include "FuzzInput.h"
#include "SevenZipListingReader.h"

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
    pellora::SevenZipListingReader bytes;
    for (const QByteArray& line : QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).split('\n'))
        bytes.Line(line);
    const pellora::ConsoleListing listed = bytes.Finish();
    if (listed.rows.size() > std::size_t(bytes.LinesRead()) || listed.entryEnd > bytes.LinesRead()) __builtin_trap();
    for (const QString& line : lines) {
        pellora::JarRatioText(line);
        pellora::IsSevenZipSeparator(line);
    }
    return 0;
}
