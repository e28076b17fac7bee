/*
 * Reads captured lines by 1-based, inclusive column ranges cut to each line's length, splits
 * archive paths at their last separator, and finds the archivers' failure words in text or UTF-8
 * bytes.
 */
#include "ListingText.h"

#include <algorithm>

namespace pellora {

QStringView CharsView(QStringView line, qsizetype a, qsizetype b) {
    // A start below 1 counts as 1, and an end past the line stops at its last character:
    // Chars("abc", 2, 10) gives "bc", and Chars("abc", 5, 9) gives an empty view.
    a = std::max<qsizetype>(a, 1);
    b = std::min(b, line.size());
    if (b < a) return {};
    return line.mid(a - 1, b - a + 1);
}

QStringView CharsFromView(QStringView line, qsizetype a) { return CharsView(line, a, line.size()); }

QString Chars(const QString& line, qsizetype a, qsizetype b) { return CharsView(line, a, b).toString(); }

QString CharsFrom(const QString& line, qsizetype a) { return CharsFromView(line, a).toString(); }

void SplitFolderAndName(const QString& path, QString& dir, QString& name) {
    // With no separator, cut is -1: dir is empty and the whole path becomes the name.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    dir = cut >= 0 ? path.left(cut + 1) : QString();
    name = path.mid(cut + 1);
}

bool IsErrorLine(const QString& line) {
    return line.contains(QLatin1String("ERROR")) || line.contains(QLatin1String("Error")) ||
           line.contains(QLatin1String(" error"));
}

// The words are ASCII: found in the UTF-8 bytes exactly where they are in the text.
bool IsErrorLine(QByteArrayView utf8) {
    return utf8.contains("ERROR") || utf8.contains("Error") || utf8.contains(" error");
}

}  // namespace pellora
