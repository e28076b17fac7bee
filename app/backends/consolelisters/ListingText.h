#pragma once
// Column access to captured listing lines: 1-based, inclusive character positions; a range
// beyond the end of a line gives the characters that exist.
#include <QByteArrayView>
#include <QString>

namespace pellora {

// Characters a..b of line (1-based, both included).
QString Chars(const QString& line, qsizetype a, qsizetype b);
// Characters from a to the end of line.
QString CharsFrom(const QString& line, qsizetype a);
// The same as views into the line.
QStringView CharsView(QStringView line, qsizetype a, qsizetype b);
QStringView CharsFromView(QStringView line, qsizetype a);

// Keeps the text of the previous row's column: a column that repeats (the folder, the date, the
// attributes of neighbouring rows) shares one string instead of allocating one per row.
class RepeatedText {
public:
    const QString& operator()(QStringView text) {
        if (text != QStringView(m_last)) m_last = text.toString();
        return m_last;
    }

private:
    QString m_last;
};

// Splits an archive path at its last "/" or backslash: the folder keeps the separator.
void SplitFolderAndName(const QString& path, QString& dir, QString& name);

// Whether a captured line carries one of the archivers' failure words (as the output handler
// reads them).
bool IsErrorLine(const QString& line);
bool IsErrorLine(QByteArrayView utf8);

}  // namespace pellora
