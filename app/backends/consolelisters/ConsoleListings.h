#pragma once
// Readers of the console archivers' list output. Each takes the captured lines of one run and
// returns what the lister shows; none reads past the captured lines, whatever they hold.
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "host/ArchiveSession.h"

namespace pellora {

// One entry row, in AddListEntry's terms.
struct ListedRow {
    QString name;
    QString dir;
    QString ratio;  // column 6: the ratio, or the chapter range for JAR
    QString dateText;
    double dateValue = 0;  // as AddListEntry takes it: a DOS date-time, 0 = none
    QString attr;
    QString size;
};

struct ConsoleListing {
    bool markerFound = false;  // the lines the layout hangs on were there
    // Captured lines [entryFirst, entryEnd) were read as entry rows (and folder headers):
    // their text is names, not messages.
    qsizetype entryFirst = 0;
    qsizetype entryEnd = 0;
    std::vector<ListedRow> rows;
    QString totalSize;
    QString totalRatio;
    // 7-Zip: the names are encrypted and the program asked for the password (which a list
    // command never carries), so there is nothing to list.
    bool encryptedHeaders = false;
};

struct JarListing : ConsoleListing {
    QString chapterLine;  // "Chapter(s) : " + tail, for `contents` and `ChapterText`
    std::uint16_t chapterCount = 1;
    ArchiveFlags flags;
    QString flagsLine;              // "Archive flags : ..." when a stopping flag was found
    bool encryptedRefused = false;  // encrypted entries that the international edition cannot read
    QStringList comment;
    bool empty = false;  // the archive holds no entries
    bool hasEnvelope = false;
    QString envelopeSignature;
};

struct JarListOptions {
    bool internationalEdition = true;
    bool skipEnvelopeTest = false;
};

JarListing ReadJarListing(const QStringList& lines, const JarListOptions& options);
ConsoleListing ReadRkiveListing(const QStringList& lines);
ConsoleListing ReadHkiListing(const QStringList& lines);
ConsoleListing ReadSevenZipListing(const QStringList& lines);

// The ratio text of a JAR ratio line: "45" for "... = 0.4567", "100" for 1.0000.
QString JarRatioText(const QString& line);

// Whether a captured line is one of 7-Zip's column separators.
bool IsSevenZipSeparator(const QString& line);
bool IsSevenZipSeparator(QByteArrayView utf8);

}  // namespace pellora
