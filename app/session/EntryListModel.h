#pragma once
#include "host/EntryText.h"
#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/HugePages.h"

namespace pellora {

// One row of the entry list as handed to AddListEntry.
struct TTreeData {
    QString EntryName;
    QString EntryDir;
    QString SizeText;
    QString AttrText;
    QString DateText;
    double DateValue = 0;
    QString RatioText;
    std::int32_t ImageIndex = 0;
    std::int32_t Sequence = 0;
};

// The entry list `vst` as a table model of compact rows: every text of a row lives in a
// shared UTF-8 arena, folders are stored once, and only rows on screen are turned into
// QStrings. Sorting sorts an index with keys prepared once per sort.
class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;
    enum class Direction { Ascending, Descending };

    explicit EntryListModel(QObject* parent = nullptr);

    // Rows added between BeginUpdate and EndUpdate are not shown (nor sorted) until the end.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return updateDepth_ > 0; }
    bool InUpdate() const { return updateDepth_ > 0; }

    void Append(const QString& name, const QString& dir, double dateValue, const QString& ratio,
                const QString& dateText, const QString& attr, const QString& size, std::int32_t sequence);
    void Clear();
    // Room for `count` more rows, when a lister knows how many are coming.
    void Reserve(int count);
    // Replaces the attribute text (column 4) of a row in display order and redraws it; the
    // checksum-list test writes its verdict there.
    void SetAttrText(int row, const QString& text);

    // Row in display order.
    TTreeData Row(int row) const;
    QString Text(int row, int column) const;  // column 1..6
    int Count() const { return int(rows_.size()); }

    // The comparison of two stored rows in column 1..6 (negative: a before b).
    int CompareRows(std::uint32_t a, std::uint32_t b, int column) const;

    // Sorting state: automatic sorting re-sorts when an update ends and on every change.
    void SetAutoSort(bool on);
    bool AutoSort() const { return autoSort_; }
    void SetSortColumn(int column);  // 1..6, or 0 for none
    int SortColumn() const { return sortColumn_; }
    void SetDirection(Direction direction);
    Direction SortDirection() const { return direction_; }
    void Sort();

    // Header click: automatic sorting on, that column, direction flipped.
    void HeaderClick(int column);

    // Incremental search: first row at or after `start` (wrapping) whose name starts with
    // `text`, letters a-z compared without case; -1 when none.
    int FindIncremental(const QString& text, int start) const;

    void SetColumnCaption(int column, const QString& caption);
    QString ColumnCaption(int column) const;

    // Icons: one look-up per distinct extension.
    int IconIndexFor(const QString& name);
    QString IconName(int index) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct StoredRow {
        std::uint32_t head;  // arena offset of name and size, one after the other
        std::uint32_t tail;  // arena offset of attr, date and ratio, often shared with other rows
        std::uint32_t dir;
        std::uint16_t nameLen, sizeLen, attrLen, dateLen, ratioLen;
        std::uint16_t image;  // fewer than kMaxDistinctIcons + 1 icons
        double date;
    };
    static_assert(sizeof(StoredRow) == 32, "keep a stored row compact: a million of them stay in memory");
    struct Field {
        const char* data;
        int size;
    };

    struct TailSlot {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };

    Field FieldOf(const StoredRow& row, int column) const;
    std::uint32_t InternFolder(const QString& dir);
    const char* ArenaAt(std::uint32_t offset) const;
    bool StoreBytes(const char* data, std::uint32_t size, std::uint32_t& at);
    bool StoreTail(const char* data, std::uint32_t size, std::uint32_t& at);

    // Row tables and text chunks of a large list sit in huge pages (see HugePages.h).
    std::vector<StoredRow, HugePageAllocator<StoredRow>> rows_;
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> order_;  // display row -> stored row
    struct FreeChunk {
        void operator()(char* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<char[], FreeChunk>> arena_;  // fixed-size chunks, never moved once written
    std::uint64_t arenaUsed_ = 0;                            // bytes written: chunks before the last are full
    // Recently stored tails (attr, date, ratio) by a hash of their bytes: rows that repeat
    // another row's tail point at its bytes, with a bounded table however varied the rows are.
    std::vector<TailSlot> tailSlots_;
    // Sequence numbers: listers number their rows 0, 1, 2, ... as they add them, so a row's
    // number is its stored index plus sequenceBase_; only the rows that break that are kept.
    std::int32_t sequenceBase_ = 0;
    QHash<std::uint32_t, std::int32_t> sequenceExceptions_;
    std::int32_t SequenceOf(std::uint32_t stored) const;
    std::vector<QByteArray> folders_;
    QHash<QByteArray, std::uint32_t> folderIndex_;

    QHash<QString, int> iconByExtension_;
    QStringList iconNames_;
    mutable QHash<int, QIcon> iconCache_;
    QHash<std::uint64_t, int> iconByPackedExtension_;

    QString captions_[kColumnCount];
    int updateDepth_ = 0;
    bool autoSort_ = false;
    int sortColumn_ = 0;
    Direction direction_ = Direction::Descending;
};

// Case-insensitive text order of the list: letters a-z equal A-Z, other characters by code.
int CompareTextNoCase(const char* a, int aLen, const char* b, int bLen);

// The natural order of names, folders and ratios: letters a-z equal A-Z, other characters by
// code, and a run of digits compares by its value ("f2" before "f10", "2%" before "100%").
// The key form: comparing two keys byte by byte gives that order, so a sort prepares each
// row's key once. `skipLeadingBlanks` drops blanks in front (right-aligned ratio texts).
void AppendNaturalKey(const char* text, int len, std::string& out, bool skipLeadingBlanks);
int CompareNatural(const char* a, int aLen, const char* b, int bLen, bool skipLeadingBlanks);

// A size text read as a decimal number (leading blanks allowed); 0 when it is not one.
std::uint64_t SizeTextValue(const char* text, int len);

}  // namespace pellora
