#pragma once
// Reads 7-Zip's list output ("l") a line at a time, straight from the captured UTF-8 bytes: the
// capture hands each line over as it completes, so the rows are read while 7za still writes,
// and no line becomes a string of its own. Until the list takes them the rows are kept compact
// (a solid block's ratio is known only at its end): their names and sizes as bytes, their
// folders, attributes and dates as numbers of the distinct texts, which neighbouring rows share.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

#include "ConsoleListings.h"

namespace pellora {

class SevenZipListingReader {
public:
    // The next captured line (its bytes are not kept).
    void Line(QByteArrayView utf8);
    // How many lines were handed over.
    qsizetype LinesRead() const { return m_lines; }
    // After the last line: the listing of the lines handed over without its rows (the layout's
    // marker, the entry lines, the totals), then the rows one at a time.
    ConsoleListing Summary();
    std::size_t RowCount() const { return std::size_t(m_rows.size()); }
    ListedRow RowAt(std::size_t i) const;
    // The same with every row; the reader is spent afterwards.
    ConsoleListing Finish();

    // A row's date text and its DOS value for sorting (0: none).
    struct Date {
        QString text;
        double value = 0;
    };

private:
    void Row(QByteArrayView line);
    void Totals(QByteArrayView line);
    quint32 DateOf(QByteArrayView raw);
    void CloseBlock();

    // A row until the list takes it: 32 bytes and its name and size in m_text.
    struct CompactRow {
        qsizetype textAt;
        quint32 nameBytes, sizeBytes;
        quint32 dir, attr, date;
        qint32 ratio;  // kNoRatio, kZeroRatio or the number of its solid block
    };
    static constexpr qint32 kNoRatio = -2, kZeroRatio = -1;

    // The distinct texts of a column in the order met; a row names one by its number. A text
    // equal to the previous row's is not looked up again.
    struct Texts {
        QList<QString> values;
        QByteArray last;
        quint32 Of(QByteArrayView utf8);
    };

    enum class Part { Before, Rows, TotalsLine, After };
    Part m_part = Part::Before;
    qsizetype m_lines = 0;
    ConsoleListing m_out;
    bool m_passwordAsked = false;
    bool m_summarised = false;

    QList<CompactRow> m_rows;
    QByteArray m_text;
    Texts m_dirs, m_attributes;
    QList<Date> m_dates;  // the distinct dates in the order met
    QByteArray m_lastDateRaw;
    bool m_haveDate = false;
    QHash<std::uint32_t, QString> m_dosTexts;  // few distinct times per archive: each is made once
    QHash<QByteArray, Date> m_otherDates;      // outside the DOS years, or not a date at all
    QList<QString> m_blockRatios;              // the ratio of each solid block once it ended

    // A solid block's packed size stands at its first file, the others' "Compressed" is blank:
    // every file of the block shows the block's ratio.
    quint64 m_blockPacked = 0, m_blockSize = 0, m_totalSize = 0, m_totalPacked = 0;
    bool m_inBlock = false;
    quint64 m_listedSize = 0, m_listedPacked = 0;
    bool m_listedSizeRead = false, m_listedPackedRead = false;
};

}  // namespace pellora
