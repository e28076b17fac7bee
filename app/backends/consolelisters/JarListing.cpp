// The JAR list output ("l -jb1-"): header with flags and comment, the chapter line before
// "Analyzing", folder headers, fixed-column rows, totals and the security envelope.
#include "ConsoleListings.h"

#include <algorithm>
#include "ListingText.h"
#include "settings/languageunit.h"

namespace pellora {
namespace {

// Any of these flags ends the header scan in ReadFlags, because the loop condition stops there.
bool StopFlagSet(const ArchiveFlags& f) {
    return f.PasswordProtected || f.Locked || f.HasRecoveryRecords || f.AutoLocked;
}

// A folder header holds the folder between its first character and its last twelve.
QString FolderOfHeader(const QString& line) { return Chars(line, 2, line.size() - 12); }

// chapterLine gets the line's last word. A line ending in " 1" means one chapter. Otherwise the
// count is the number after the last "-", so "... 1-3" gives 3, and it is kept only when it parses
// and fits 16 bits.
void ReadChapters(const QString& line, JarListing& out, QString& currentChapter) {
    const qsizetype blank = line.lastIndexOf(u' ');
    const QString tail = blank >= 0 ? line.mid(blank) : line;
    out.chapterLine = Tr("Mainform", "49", "Chapter(s)") + QStringLiteral(" : ") + tail;
    if (line.endsWith(QLatin1String(" 1"))) {
        out.chapterCount = 1;
        currentChapter = QStringLiteral("1");
        return;
    }
    bool ok = false;
    const uint count = line.mid(line.lastIndexOf(u'-') + 1).toUInt(&ok);
    if (ok && count <= 0xFFFF) out.chapterCount = std::uint16_t(count);
}

// Flags and the start of the comment; false when the archive cannot be read at all.
bool ReadFlags(const QStringList& lines, qsizetype analyzing, const JarListOptions& options, JarListing& out,
               qsizetype& commentStart) {
    ArchiveFlags& f = out.flags;
    qsizetype c = 0;
    for (qsizetype i = 1; i <= analyzing && i < lines.size() && !StopFlagSet(f); ++i) {
        const QString& line = lines[i];
        if (line.contains(QLatin1String("Archive created"))) c = i;
        if (line.contains(QLatin1String("SECURED"))) f.Secured = true;
        if (line.contains(QLatin1String("RECOVERY RECORDS"))) f.HasRecoveryRecords = true;
        if (line.contains(QLatin1String("LOCKED"))) f.Locked = true;
        if (line.contains(QLatin1String("AUTO-LOCK"))) f.AutoLocked = true;
        const bool encrypted = line.contains(QLatin1String("ENCRYPTED"));
        if (line.contains(QLatin1String("PROTECTED")) || encrypted || line.contains(QLatin1String("HIDDEN"))) {
            f.PasswordProtected = true;
            if (encrypted) {
                // The listing stops here: encryptedRefused is set, and false makes ReadJarListing
                // return without a comment or rows.
                if (options.internationalEdition) {
                    out.encryptedRefused = true;
                    return false;
                }
                f.EncryptedEntries = true;
            }
            if (line.contains(QLatin1String("HIDDEN"))) f.HiddenEntries = true;
        }
        if (StopFlagSet(f)) {
            out.flagsLine = Tr("Mainmessages", "51", "Archive flags") + QStringLiteral(" : ") + ArchiveFlagsText(f);
            ++c;
        }
    }
    commentStart = c + 1;
    return true;
}

}  // namespace

// Without an "=" the line counts as ratio 1.0000 and gives "100". With an "=" but no "." after it,
// the result is empty.
QString JarRatioText(const QString& line) {
    const qsizetype eq = line.indexOf(u'=');
    const QString text = eq >= 0 ? line.mid(eq + 1) : QStringLiteral(" 1.0000   (1:1)");
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0) return {};
    const QString after = text.mid(dot + 1, 2);
    return dot > 0 && text[dot - 1] == u'1' ? QStringLiteral("1") + after : after;
}

JarListing ReadJarListing(const QStringList& lines, const JarListOptions& options) {
    JarListing out;
    qsizetype t = lines.size();
    qsizetype a = -1;
    for (qsizetype i = 0; i < t && a < 0; ++i)
        if (lines[i].contains(QLatin1String("Analyzing"))) a = i;
    // Without the Analyzing line the layout is unknown: markerFound stays false and nothing is
    // read.
    if (a < 0) return out;
    out.markerFound = true;

    QString chapter;
    ReadChapters(a > 0 ? lines[a - 1] : QString(), out, chapter);

    qsizetype commentStart = 1;
    if (!ReadFlags(lines, a, options, out, commentStart)) return out;
    // The comment runs from commentStart up to two lines above Analyzing, so the chapter line is
    // not part of it.
    for (qsizetype i = commentStart; i <= a - 2; ++i) out.comment << lines[i];

    // A third-last line ending in " 0" means no entries: the flags and comment are kept, and no
    // rows are read.
    if (t >= 3 && lines[t - 3].endsWith(QLatin1String(" 0"))) {
        out.empty = true;
        return out;
    }

    QString dir;
    if (a + 2 < t) {
        const QString& first = lines[a + 2];
        dir = first.contains(QLatin1String("Root")) ? QStringLiteral("\\") : FolderOfHeader(first);
    }

    // The security envelope takes the last two lines unless its test is skipped.
    const bool envelope = out.flags.Secured && !options.skipEnvelopeTest && t >= 2;
    // From here t ends before the envelope, so the row range and the totals below stay above it.
    if (envelope) t -= 2;

    // Rows run from five lines after Analyzing to four lines before t, leaving room for the
    // totals. The clamp keeps entryEnd at or after entryFirst and within the captured lines.
    out.entryFirst = std::min(a + 5, qsizetype(lines.size()));
    out.entryEnd = std::clamp(t - 4, out.entryFirst, qsizetype(lines.size()));
    for (qsizetype i = out.entryFirst; i < t - 4;) {
        const QString& line = lines[i++];
        // An empty line comes before a folder header: the next line is read into dir and skipped.
        if (line.isEmpty()) {
            if (i < lines.size()) dir = FolderOfHeader(lines[i]);
            ++i;
            continue;
        }
        ListedRow row;
        const qsizetype lt = line.lastIndexOf(u'<');
        // A row ending in "<...>" carries its chapter range, so "<1-3>" gives "1-3". Later rows
        // without one reuse it through chapter.
        if (line.endsWith(u'>') && lt >= 0) {
            chapter = line.mid(lt + 1, line.size() - lt - 2);
            row.name = Chars(line, 41, lt - 1);  // stops two characters before the "<"
        } else {
            row.name = CharsFrom(line, 41);
        }
        row.size = Chars(line, 1, 10);
        row.attr = Chars(line, 12, 17);
        row.dateText = Chars(line, 19, 38);
        row.dir = dir;
        row.ratio = chapter;
        out.rows.push_back(std::move(row));
    }

    if (t >= 2) out.totalSize = CharsFrom(lines[t - 2], 29);
    if (t >= 1) out.totalRatio = JarRatioText(lines[t - 1]);
    if (envelope) {
        // Because t was reduced by two, t + 1 is the captured last line. The signature runs from
        // its 4th character to the one before its last.
        const QString& last = lines[t + 1];
        out.hasEnvelope = true;
        out.envelopeSignature = Chars(last, 4, last.size() - 1);
    }
    return out;
}

}  // namespace pellora
