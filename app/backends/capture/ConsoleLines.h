#pragma once
// ConsoleLines: a compact list of text lines (the captured lines `redirectlistbox` and the
// last-output log). Lines are kept as UTF-8, one after another, in chunks of 2 MiB (advised
// for transparent huge pages: a million captured lines cost a few dozen page faults, not
// twenty thousand). A copy shares the chunks; appending to a copy copies only its last chunk.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace pellora {

class ConsoleLines {
public:
    ConsoleLines() = default;

    qsizetype size() const { return m_size; }
    qsizetype count() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Line i (0-based) as text / as its UTF-8 bytes (valid until the list changes).
    QString at(qsizetype i) const { return QString::fromUtf8(utf8At(i)); }
    QString operator[](qsizetype i) const { return at(i); }
    QString first() const { return at(0); }
    QString last() const { return at(m_size - 1); }
    QByteArrayView utf8At(qsizetype i) const;
    QByteArrayView lastUtf8() const;  // the last line's bytes, empty when there is none

    void append(const QString& line) { appendUtf8(line.toUtf8()); }
    void appendUtf8(QByteArrayView utf8);
    void clear();

    QStringList toStringList() const;
    QString join(QChar separator) const;

    friend bool operator==(const ConsoleLines& a, const QStringList& b);
    friend bool operator==(const ConsoleLines& a, const ConsoleLines& b);

private:
    struct Storage;  // one chunk of text (mmap'd, huge-page advised)
    struct Block {
        std::shared_ptr<Storage> text;
        QList<qint32> ends;  // end offset of each line in the chunk
        qsizetype firstLine = 0;
    };
    Block& WritableBlock(qsizetype need);

    QList<Block> m_blocks;
    qsizetype m_size = 0;
};

}  // namespace pellora
