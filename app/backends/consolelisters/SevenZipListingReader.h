#pragma once
// Reads 7-Zip's list output ("l") a line at a time, straight from the captured UTF-8 bytes: the
// capture hands each line over as it completes, so the rows are read while 7za still writes,
// and no line becomes a string of its own. A row makes one new string, its name; the folder,
// date, attributes, size and ratio are shared with the neighbouring rows that repeat them.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cstdint>

#include "ConsoleListings.h"
#include "ListingText.h"

namespace pellora {

class SevenZipListingReader {
public:
    // The next captured line (its bytes are not kept).
    void Line(QByteArrayView utf8);
    // How many lines were handed over.
    qsizetype LinesRead() const { return m_lines; }
    // The listing of the lines handed over; the reader is spent afterwards.
    ConsoleListing Finish();

    // A row's date text and its DOS value for sorting (0: none).
    struct Date {
        QString text;
        double value = 0;
    };

private:

    void Row(QByteArrayView line);
    void Totals(QByteArrayView line);
    const Date& DateOf(QByteArrayView raw);
    void CloseBlock();

    enum class Part { Before, Rows, TotalsLine, After };
    Part m_part = Part::Before;
    qsizetype m_lines = 0;
    ConsoleListing m_out;
    bool m_passwordAsked = false;

    RepeatedUtf8Text m_dirs, m_attributes, m_sizes;
    QByteArray m_lastDateRaw;
    Date m_lastDate;
    bool m_haveDate = false;
    QHash<std::uint32_t, QString> m_dosTexts;  // few distinct times per archive: each is made once
    QHash<QByteArray, Date> m_otherDates;      // outside the DOS years, or not a date at all

    // A solid block's packed size stands at its first file, the others' "Compressed" is blank:
    // every file of the block shows the block's ratio.
    std::size_t m_blockStart = 0;
    quint64 m_blockPacked = 0, m_blockSize = 0, m_totalSize = 0, m_totalPacked = 0;
    bool m_inBlock = false;
    quint64 m_listedSize = 0, m_listedPacked = 0;
    bool m_listedSizeRead = false, m_listedPackedRead = false;
};

}  // namespace pellora
