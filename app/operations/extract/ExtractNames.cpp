/*
 * Turns entry names and paths into the forms extraction needs: list-file bytes, tidied target
 * folders, the targets of the unattended start modes and the part names of manual split sets. The
 * path helpers search only for '/', so FolderOf and WithoutExtension need forward slashes. The
 * split helpers read the character five places from the end and share SplitStyleOf to choose
 * digits or letters.
 */
#include "ExtractNames.h"

#include <QFileInfo>
#include <QStringList>

#include "kinds/KindTable.h"
#include "platform/namecodec/NameCodec.h"
#include "platform/safewrite/EntryName.h"
#include "session/CommandLine.h"

namespace pellora {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The folder part of a path, with its trailing separator.
QString FolderOf(const QString& path) {
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    return cut >= 0 ? path.left(cut + 1) : QString();
}

QString WithoutExtension(const QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that begins the file name is no extension: "/x/.cfg" stays whole, "/x/a.zip" becomes
    // "/x/a".
    return dot > slash + 1 ? path.left(dot) : path;
}

}  // namespace

QByteArray OperationNameBytes(TArchiveKind kind, const QString& name) {
    if (KindInfo(kind).names != NameCodePage::Oem850) return name.toUtf8();
    QByteArray bytes;
    for (const QChar c : name)
        bytes += c.unicode() < 0x100 ? char(namecodec::AnsiLetterToOem(static_cast<unsigned char>(c.unicode()))) : '?';
    return bytes;
}

QString FixTargetFolder(const QString& folder) {
    QString out;
    for (int i = 0; i < folder.size(); ++i) {
        // Only a blank directly before a separator is dropped, so "/a /b " becomes "/a/b " and
        // then "/a/b /".
        if (folder[i] == QLatin1Char(' ') && i + 1 < folder.size() && IsSeparator(folder[i + 1])) continue;
        out += folder[i];
    }
    // Blanks dropped before a separator may reveal more (a typed "x  /").
    while (out.contains(QLatin1String(" /"))) out.replace(QLatin1String(" /"), QLatin1String("/"));
    if (!out.isEmpty() && !IsSeparator(out.back())) out += QLatin1Char('/');
    return out;
}

QString FolderNamedAfterArchive(const QString& archivePath) { return WithoutExtension(archivePath) + QLatin1Char('/'); }

QString FolderNamedAfterArchive(const QString& parent, const QString& archivePath) {
    QString base = parent;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + WithoutExtension(QFileInfo(archivePath).fileName()) + QLatin1Char('/');
}

QString UnattendedTarget(int startMode, const QString& archivePath, const QString& dropFolder) {
    switch (startMode) {
        case smExtract:
            return FolderNamedAfterArchive(archivePath);
        case smExtractHere:
            return FolderOf(archivePath);
        case smExtractDrop:
            return FolderNamedAfterArchive(dropFolder, archivePath);
        case smExtractDropHere:
            return FixTargetFolder(dropFolder);
        default:
            return {};
    }
}

SplitStyle SplitStyleOf(const QString& archivePath) {
    if (archivePath.size() < 5) return SplitStyle::None;
    const QChar c = archivePath[archivePath.size() - 5];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return SplitStyle::Digit;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) return SplitStyle::Letter;
    return SplitStyle::None;
}

int SplitFirstPart(const QString& archivePath) {
    const QChar c = archivePath[archivePath.size() - 5];
    // "a1.zip" gives 1; "ab.zip" gives 98, the code of 'b'.
    return SplitStyleOf(archivePath) == SplitStyle::Digit ? c.unicode() - '0' : c.unicode();
}

QString NextSplitProbe(const QString& archivePath) {
    const SplitStyle style = SplitStyleOf(archivePath);
    if (style == SplitStyle::None) return {};
    QString probe = archivePath;
    const int at = probe.size() - 5;
    if (style == SplitStyle::Digit)
        probe[at] = QString::number(probe[at].unicode() - '0' + 1).front();  // "9" gives "1"
    else
        probe[at] = QChar(probe[at].unicode() + 1);  // "z" gives "{"
    return probe;
}

QString SplitPartName(const QString& archivePath, int k) {
    QString name = archivePath;
    const int at = name.size() - 5;
    if (SplitStyleOf(archivePath) == SplitStyle::Letter) {
        name[at] = QChar(k);
        return name;
    }
    const QString digits = QString::number(k);
    const int start = at - int(digits.size()) + 1;
    // Negative when k has more digits than characters stand before the numbering one; the empty
    // name ends the caller's loop.
    if (start < 0) return {};
    name.replace(start, digits.size(), digits);
    return name;
}

bool EntryNameEscapes(const QString& name) {
    return safewrite::SplitEntryName(name.toUtf8().toStdString(), safewrite::Separators::SlashOrBackslash).LeadsOut();
}

}  // namespace pellora
