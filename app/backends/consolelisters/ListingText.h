#pragma once
// Column access to captured listing lines: 1-based, inclusive character positions; a range
// beyond the end of a line gives the characters that exist.
#include <QByteArray>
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

// The same for columns read straight from captured UTF-8 bytes: a new string only when the
// bytes differ from the previous row's.
class RepeatedUtf8Text {
public:
    const QString& operator()(QByteArrayView utf8) {
        if (utf8 != QByteArrayView(m_bytes)) {
            m_bytes = utf8.toByteArray();
            m_text = QString::fromUtf8(utf8);
        }
        return m_text;
    }

private:
    QByteArray m_bytes;
    QString m_text;
};

// Splits an archive path at its last "/" or backslash: the folder keeps the separator.
void SplitFolderAndName(const QString& path, QString& dir, QString& name);

// Whether a captured line carries one of the archivers' failure words (as the output handler
// reads them).
bool IsErrorLine(const QString& line);
bool IsErrorLine(QByteArrayView utf8);

}  // namespace pellora
