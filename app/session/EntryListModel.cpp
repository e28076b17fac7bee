/*
 * Keeps an archive listing in compact form for a table view. Each row's texts are encoded to UTF-8
 * into a byte arena made of large chunks: name and size form a head that belongs to the row, while
 * attributes, date and ratio form a tail that can be shared with other rows. Folder texts are
 * interned and icon indexes come from per-extension caches. The view sees stored rows through
 * order_, a permutation that Sort rewrites using prepared prefix keys. Callers wrap a batch of
 * appends in BeginUpdate/EndUpdate so the view gets one reset, sorted once at its end; outside a
 * batch each Append notifies the view and may sort.
 */
#include "session/EntryListModel.h"

#include <QMimeDatabase>
#include <algorithm>
#include <cstring>
#include <memory>

namespace pellora {
namespace {

// Two huge pages, aligned: a large list's text fills them with two page faults each.
constexpr std::uint32_t kChunkSize = 4u << 20;
// A field's UTF-8 is cut to this many bytes, so every length fits the 16-bit length fields of a
// stored row.
constexpr int kMaxFieldBytes = 0xFFFF;
constexpr int kMaxDistinctIcons = 4096;  // a hostile archive must not cost one look-up per row

// Upper-cases ASCII letters only; every other byte, UTF-8 sequence bytes included, passes through,
// so case-insensitive comparisons fold only ASCII.
inline unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// UTF-16 to UTF-8 into `out`, at most kMaxFieldBytes bytes (cut at a character boundary).
// Written straight into room made once: this runs for every text of every row.
int EncodeUtf8(const QString& text, std::string& out) {
    const std::size_t start = out.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    out.resize(start + std::size_t(text.size()) * 3);  // a pair of units makes 4 bytes, one at most 3
    char* const first = out.data() + start;
    char* d = first;
    // Output stops at the smaller of the room made and kMaxFieldBytes. Each branch checks that the
    // whole character fits before writing any of it, so a cut never splits a sequence.
    char* const limit = first + std::min<std::size_t>(std::size_t(text.size()) * 3, std::size_t(kMaxFieldBytes));
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            if (d + 1 > limit) break;
            *d++ = char(c);
            continue;
        }
        // A high surrogate followed by a low one joins into one code point: 0xD83D 0xDE00 gives
        // 0x1F600, written as four bytes. A lone surrogate becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (*p - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            if (d + 2 > limit) break;
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (d + 3 > limit) break;
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            if (d + 4 > limit) break;
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    // The room made up front is trimmed back to the bytes actually written; the return value is
    // that count, not out's total size.
    out.resize(start + std::size_t(d - first));
    return int(d - first);
}

// Stable merge sort whose loops are bounded by index checks only, so a comparison rule that
// is not a strict order (the date column's fallback to text) can never run out of bounds.
template <class T, class Less>
void SafeStableSort(std::vector<T>& v, Less less) {
    const std::size_t n = v.size();
    constexpr std::size_t kRun = 32;
    // First pass: insertion sort inside each run of 32 elements; shifting only while strictly less
    // keeps equal elements in order.
    for (std::size_t s = 0; s < n; s += kRun) {
        const std::size_t e = std::min(s + kRun, n);
        for (std::size_t i = s + 1; i < e; ++i) {
            const T x = v[i];
            std::size_t j = i;
            while (j > s && less(x, v[j - 1])) {
                v[j] = v[j - 1];
                --j;
            }
            v[j] = x;
        }
    }
    std::vector<T> buf(n);
    // Bottom-up merges of runs of doubling width into buf; the right element is taken only when
    // strictly less, which keeps the sort stable. Every index is written on each pass, so the swap
    // leaves no stale data. Example: n = 100 merges at widths 32 and 64.
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buf[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) buf[k++] = v[i++];
            while (j < hi) buf[k++] = v[j++];
        }
        v.swap(buf);
    }
}

// Packs the first eight bytes, ASCII-folded, big-endian and padded with zeros, so comparing keys
// as numbers orders them as the folded bytes would: "ab" gives 0x4142000000000000.
std::uint64_t PrefixKey(const char* data, int size) {
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | (i < size ? Fold(static_cast<unsigned char>(data[i])) : 0);
    return key;
}

// The same for bytes that are already folded (a natural key).
std::uint64_t RawPrefixKey(const char* data, std::size_t size) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) key = key << 8 | (i < size ? static_cast<unsigned char>(data[i]) : 0u);
    return key;
}

// memcmp order over the shared length, then the shorter text first; always returns -1, 0 or 1.
int CompareBytes(const char* a, std::size_t aLen, const char* b, std::size_t bLen) {
    const int c = std::memcmp(a, b, std::min(aLen, bLen));
    if (c != 0) return c < 0 ? -1 : 1;
    return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}

// Names, folders and ratios sort naturally; attributes and date texts as plain text.
bool NaturalColumn(int column) { return column == 1 || column == 2 || column == 6; }

}  // namespace

// Byte-wise comparison with ASCII letters folded, so "abc" equals "ABC"; on a shared prefix the
// shorter text sorts first.
int CompareTextNoCase(const char* a, int aLen, const char* b, int bLen) {
    const int n = std::min(aLen, bLen);
    for (int i = 0; i < n; ++i) {
        const unsigned char ca = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char cb = Fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}

// Builds a key whose plain byte order is natural order. Other bytes are folded and copied, and
// each run of digits becomes '0', its digit count in two bytes, then the digits without leading
// zeros. Example: "f9" gives F '0' 0 1 '9' and "f10" gives F '0' 0 2 '1' '0', so f9 sorts first by
// its smaller count; "007" and "7" give the same key.
void AppendNaturalKey(const char* text, int len, std::string& out, bool skipLeadingBlanks) {
    int i = 0;
    if (skipLeadingBlanks)
        while (i < len && text[i] == ' ') ++i;
    while (i < len) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9') {
            out.push_back(char(Fold(c)));
            ++i;
            continue;
        }
        while (i < len && text[i] == '0') ++i;  // leading zeros carry no value
        const int first = i;
        while (i < len && text[i] >= '0' && text[i] <= '9') ++i;
        const int digits = i - first;  // at most 0xFFFF: a field is never longer
        out.push_back('0');
        out.push_back(char(digits >> 8 & 0xFF));
        out.push_back(char(digits & 0xFF));
        out.append(text + first, std::size_t(digits));
    }
}

int CompareNatural(const char* a, int aLen, const char* b, int bLen, bool skipLeadingBlanks) {
    thread_local std::string ka, kb;  // reused: no allocation once they have grown
    ka.clear();
    kb.clear();
    AppendNaturalKey(a, aLen, ka, skipLeadingBlanks);
    // Texts that differ only in ASCII case or in leading zeros of numbers compare equal.
    AppendNaturalKey(b, bLen, kb, skipLeadingBlanks);
    return CompareBytes(ka.data(), ka.size(), kb.data(), kb.size());
}

// Reads a size text as a number: leading blanks are skipped, then only digits are allowed. Blank
// text or any other character gives 0, e.g. " 1234" gives 1234 but "1,234" gives 0.
std::uint64_t SizeTextValue(const char* text, int len) {
    int i = 0;
    while (i < len && text[i] == ' ') ++i;
    if (i == len) return 0;
    std::uint64_t value = 0;
    for (; i < len; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + std::uint64_t(text[i] - '0');
    }
    return value;
}

EntryListModel::EntryListModel(QObject* parent) : QAbstractTableModel(parent) {
    const char* const defaults[kColumnCount] = {"Filename", "Directory", "Size", "Attr.", "Date   -   Time", "Ratio"};
    for (int i = 0; i < kColumnCount; ++i) captions_[i] = QString::fromLatin1(defaults[i]);
    // Icon index 0 is the generic text icon, the fallback for unknown extensions and for
    // extensions beyond the cap.
    iconNames_ << QStringLiteral("text-x-generic");
}

void EntryListModel::BeginUpdate() {
    // Only the outermost BeginUpdate starts a reset; while the depth is above zero, rowCount
    // reports no rows and the edits skip their per-row signals.
    if (updateDepth_++ == 0) beginResetModel();
}

void EntryListModel::EndUpdate() {
    // An EndUpdate with no open update is ignored; inner ones only lower the depth.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    if (autoSort_ && sortColumn_ > 0) {
        // Sort before the view sees the rows again: one reset, no second pass.
        const int depth = updateDepth_;
        // A depth of 1 during the sort keeps Sort from emitting layout signals inside the reset.
        updateDepth_ = 1;
        Sort();
        updateDepth_ = depth;
    }
    endResetModel();
}

const char* EntryListModel::ArenaAt(std::uint32_t offset) const {
    return arena_[offset / kChunkSize].get() + offset % kChunkSize;
}

bool EntryListModel::StoreBytes(const char* data, std::uint32_t size, std::uint32_t& at) {
    // Fields are cut to kMaxFieldBytes, so a row's head or tail always fits in one chunk; the
    // arena's offsets are 32 bits wide (4 GiB of text), beyond which texts are left out.
    std::uint64_t used = arenaUsed_;
    // A new chunk is taken when there is none, when the bytes would cross the current chunk's end,
    // or when it is exactly full. used then jumps to the new chunk's start, and the old chunk's
    // unused end stays empty.
    if (arena_.empty() || used % kChunkSize + size > kChunkSize || used == arena_.size() * std::uint64_t(kChunkSize)) {
        used = arena_.size() * std::uint64_t(kChunkSize);
        // Offsets are 32 bits, so no chunk may end past 4 GiB; the caller then empties the fields.
        if (used + kChunkSize > 0xFFFFFFFFull) return false;
        char* chunk = static_cast<char*>(std::aligned_alloc(kHugePageBytes, kChunkSize));
        // Allocation failure is raised as std::bad_alloc instead of silently dropping text.
        if (chunk == nullptr) throw std::bad_alloc();
        AdviseHugePages(chunk, kChunkSize);
        arena_.emplace_back(chunk);
    }
    at = std::uint32_t(used);
    // Zero bytes still get an offset inside the arena, so an empty field points at valid memory.
    if (size > 0) std::memcpy(arena_.back().get() + used % kChunkSize, data, size);
    arenaUsed_ = used + size;
    return true;
}

bool EntryListModel::StoreTail(const char* data, std::uint32_t size, std::uint32_t& at) {
    constexpr std::size_t kTailSlots = 1024;
    if (tailSlots_.empty()) tailSlots_.resize(kTailSlots);
    // An FNV-1a hash of the tail picks one of 1024 slots. Each slot remembers only the last tail
    // stored there, so an equal tail is shared only if seen again before a colliding tail replaces
    // it.
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(data[i])) * 16777619u;
    TailSlot& slot = tailSlots_[hash % kTailSlots];
    // Empty tails never match a slot; each one stores zero bytes at the arena's current end.
    if (slot.size == size && size > 0 && std::memcmp(ArenaAt(slot.at), data, size) == 0) {
        at = slot.at;
        return true;
    }
    if (!StoreBytes(data, size, at)) return false;
    slot = {at, size};
    return true;
}

std::int32_t EntryListModel::SequenceOf(std::uint32_t stored) const {
    const auto it = sequenceExceptions_.constFind(stored);
    // A stored row's sequence is the base plus its index unless an exception was recorded.
    // Example: base 5 with sequences 5, 6, 9 keeps one exception, index 2 → 9.
    return it != sequenceExceptions_.constEnd() ? *it : std::int32_t(std::int64_t(sequenceBase_) + stored);
}

void EntryListModel::Reserve(int count) {
    if (count <= 0) return;
    // Only rows_ and order_ are reserved; the arena and folders grow as needed.
    rows_.reserve(rows_.size() + std::size_t(count));
    order_.reserve(order_.size() + std::size_t(count));
}

void EntryListModel::Append(const QString& name, const QString& dir, double dateValue, const QString& ratio,
                            const QString& dateText, const QString& attr, const QString& size, std::int32_t sequence) {
    thread_local std::string scratch;
    scratch.clear();
    StoredRow row{};
    // Name and size are encoded back to back as the head; attributes, date and ratio follow as the
    // tail, and headBytes marks the split.
    row.nameLen = std::uint16_t(EncodeUtf8(name, scratch));
    row.sizeLen = std::uint16_t(EncodeUtf8(size, scratch));
    const std::size_t headBytes = scratch.size();
    row.attrLen = std::uint16_t(EncodeUtf8(attr, scratch));
    row.dateLen = std::uint16_t(EncodeUtf8(dateText, scratch));
    row.ratioLen = std::uint16_t(EncodeUtf8(ratio, scratch));
    // When the arena is past its 32-bit limit the lengths are zeroed, so these fields read as
    // empty text.
    if (!StoreBytes(scratch.data(), std::uint32_t(headBytes), row.head)) row.nameLen = row.sizeLen = 0;
    if (!StoreTail(scratch.data() + headBytes, std::uint32_t(scratch.size() - headBytes), row.tail))
        row.attrLen = row.dateLen = row.ratioLen = 0;

    row.dir = InternFolder(dir);
    row.image = std::uint16_t(IconIndexFor(name));
    // The first row fixes the base; a later row whose sequence is not the base plus its index is
    // recorded as an exception.
    if (rows_.empty()) sequenceBase_ = sequence;
    if (std::int64_t(sequence) != std::int64_t(sequenceBase_) + std::int64_t(rows_.size()))
        sequenceExceptions_.insert(std::uint32_t(rows_.size()), sequence);
    row.date = dateValue;

    // Outside a batch the view is told of the single new row, which goes at the end of order_, and
    // the list is re-sorted when auto-sort is on.
    const bool notify = updateDepth_ == 0;
    const int at = int(rows_.size());
    if (notify) beginInsertRows({}, at, at);
    rows_.push_back(row);
    order_.push_back(std::uint32_t(at));
    if (notify) {
        endInsertRows();
        if (autoSort_ && sortColumn_ > 0) Sort();
    }
}

void EntryListModel::SetAttrText(int r, const QString& text) {
    if (r < 0 || r >= Count()) return;
    // r is a display row, mapped through order_ to the stored row.
    StoredRow& row = rows_[order_[std::size_t(r)]];
    // The tail (attr, date, ratio) may be shared with other rows: the row gets a tail of its own.
    const char* p = ArenaAt(row.tail);
    std::string scratch;
    const std::uint16_t attrLen = std::uint16_t(EncodeUtf8(text, scratch));
    // The new tail is the new attribute text followed by the old date and ratio bytes. The old
    // tail stays in the arena until Clear; if storing fails, the row keeps its old text.
    scratch.append(p + row.attrLen, std::size_t(row.dateLen) + row.ratioLen);
    std::uint32_t at = 0;
    if (!StoreTail(scratch.data(), std::uint32_t(scratch.size()), at)) return;
    row.tail = at;
    row.attrLen = attrLen;
    if (updateDepth_ == 0) emit dataChanged(index(r, 0), index(r, kColumnCount - 1));
}

void EntryListModel::Clear() {
    const bool notify = updateDepth_ == 0;
    // Drops all rows, chunks, tail slots, sequences and folders, while the icon tables are kept,
    // so icon indexes stay valid across lists.
    if (notify) beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
    arena_.clear();
    arenaUsed_ = 0;
    tailSlots_.clear();
    sequenceBase_ = 0;
    sequenceExceptions_.clear();
    folders_.clear();
    folderIndex_.clear();
    if (notify) endResetModel();
}

std::uint32_t EntryListModel::InternFolder(const QString& dir) {
    thread_local std::string scratch;
    scratch.clear();
    EncodeUtf8(dir, scratch);
    // The look-up key borrows scratch without copying, and an owned copy is made only for a new
    // folder. Rows of one folder usually come together, so the last folder is checked first.
    const QByteArray key = QByteArray::fromRawData(scratch.data(), qsizetype(scratch.size()));
    if (!folders_.empty() && folders_.back() == key) return std::uint32_t(folders_.size() - 1);
    auto it = folderIndex_.constFind(key);
    if (it != folderIndex_.constEnd()) return *it;
    const QByteArray owned(scratch.data(), qsizetype(scratch.size()));
    folders_.push_back(owned);
    const auto index = std::uint32_t(folders_.size() - 1);
    folderIndex_.insert(owned, index);
    return index;
}

int EntryListModel::IconIndexFor(const QString& name) {
    // The extension is the text after the name's last dot; a name without a dot has an empty
    // extension.
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    const QStringView ext = dot < 0 ? QStringView() : QStringView(name).mid(dot + 1);
    // Short ASCII extensions are packed into a number: no text is made per row.
    std::uint64_t packed = 0;
    // Up to eight ASCII characters, lower-cased, are packed one per byte; zero bytes are refused,
    // so distinct extensions give distinct numbers.
    bool packable = ext.size() <= 8;
    for (QChar ch : ext) {
        const char16_t u = ch.unicode();
        if (u == 0 || u >= 0x80) {
            packable = false;
            break;
        }
        packed = packed << 8 | ((u >= 'A' && u <= 'Z') ? u + 32 : u);
    }
    if (packable) {
        auto hit = iconByPackedExtension_.constFind(packed);
        if (hit != iconByPackedExtension_.constEnd()) return *hit;
    }
    const QString lower = ext.toString().toLower();
    auto it = iconByExtension_.constFind(lower);
    int index = 0;
    if (it != iconByExtension_.constEnd()) {
        index = *it;
    } else if (iconByExtension_.size() < kMaxDistinctIcons) {
        static const QMimeDatabase mimes;
        const QMimeType type = lower.isEmpty()
                                   ? QMimeType()
                                   : mimes.mimeTypeForFile(QStringLiteral("x.") + lower, QMimeDatabase::MatchExtension);
        const QString iconName = type.isValid() && !type.isDefault() ? type.iconName() : iconNames_.front();
        // Icon names are kept once each, so many extensions can share one index.
        index = int(iconNames_.indexOf(iconName));
        if (index < 0) {
            index = int(iconNames_.size());
            iconNames_ << iconName;
        }
        iconByExtension_.insert(lower, index);
    }
    if (packable && iconByPackedExtension_.size() < kMaxDistinctIcons) iconByPackedExtension_.insert(packed, index);
    return index;
}

QString EntryListModel::IconName(int index) const {
    return index >= 0 && index < iconNames_.size() ? iconNames_.at(index) : QString();
}

// Columns are 1-based: 1 name and 3 size lie in the head, 4 attributes, 5 date text and 6 ratio
// lie in the tail in that order, and 2 is the interned folder. Any other column is an empty field.
EntryListModel::Field EntryListModel::FieldOf(const StoredRow& row, int column) const {
    switch (column) {
        case 1:
            return {ArenaAt(row.head), row.nameLen};
        case 2:
            return {folders_[row.dir].constData(), int(folders_[row.dir].size())};
        case 3:
            return {ArenaAt(row.head) + row.nameLen, row.sizeLen};
        case 4:
            return {ArenaAt(row.tail), row.attrLen};
        case 5:
            return {ArenaAt(row.tail) + row.attrLen, row.dateLen};
        case 6:
            return {ArenaAt(row.tail) + row.attrLen + row.dateLen, row.ratioLen};
        default:
            return {"", 0};
    }
}

TTreeData EntryListModel::Row(int r) const {
    TTreeData d;
    // Out-of-range rows give an empty record; the sequence is looked up by stored index, not by
    // display row.
    if (r < 0 || r >= Count()) return d;
    const StoredRow& row = rows_[order_[std::size_t(r)]];
    d.EntryName = Text(r, 1);
    d.EntryDir = Text(r, 2);
    d.SizeText = Text(r, 3);
    d.AttrText = Text(r, 4);
    d.DateText = Text(r, 5);
    d.RatioText = Text(r, 6);
    d.DateValue = row.date;
    d.ImageIndex = row.image;
    d.Sequence = SequenceOf(order_[std::size_t(r)]);
    return d;
}

QString EntryListModel::Text(int r, int column) const {
    if (r < 0 || r >= Count()) return {};
    const Field f = FieldOf(rows_[order_[std::size_t(r)]], column);
    return QString::fromUtf8(f.data, f.size);
}

// Compares stored rows a and b by the rules Sort uses: size by value, dates by value when both are
// nonzero, natural order for name, folder and ratio, and folded text otherwise.
int EntryListModel::CompareRows(std::uint32_t a, std::uint32_t b, int column) const {
    const StoredRow& ra = rows_[a];
    const StoredRow& rb = rows_[b];
    if (column == 3) {
        const Field fa = FieldOf(ra, 3), fb = FieldOf(rb, 3);
        const std::uint64_t va = SizeTextValue(fa.data, fa.size), vb = SizeTextValue(fb.data, fb.size);
        return va == vb ? 0 : (va < vb ? -1 : 1);
    }
    // A date of 0 counts as missing, and the date texts are compared instead.
    if (column == 5 && ra.date != 0 && rb.date != 0) return ra.date == rb.date ? 0 : (ra.date < rb.date ? -1 : 1);
    const Field fa = FieldOf(ra, column), fb = FieldOf(rb, column);
    if (NaturalColumn(column)) return CompareNatural(fa.data, fa.size, fb.data, fb.size, column == 6);
    return CompareTextNoCase(fa.data, fa.size, fb.data, fb.size);
}

namespace {

// One row's prepared sort key, kept next to the row number so that sorting walks memory in
// order: a 24-byte folded prefix (or a number), the key length, and either the date value or
// where the rest of a long natural key lies.
struct SortItem {
    // k1 to k3 hold key bytes 0 to 23 and len holds the full key length; for folders and sizes, k1
    // holds the rank or the value instead, and len is 0.
    std::uint64_t k1, k2, k3;
    union {
        double date;         // column 5
        std::uint64_t tail;  // natural columns: offset of the key's bytes after the 24th
    };
    std::uint32_t row;
    std::uint32_t len;
};

// Natural keys of many texts in one buffer: no allocation per text.
struct NaturalKeys {
    std::string bytes;
    std::string scratch;

    // Fills the prefix of `it` from the key of `text`; keeps the rest of a long key.
    void Prepare(SortItem& it, const char* text, int len, bool skipLeadingBlanks) {
        scratch.clear();
        AppendNaturalKey(text, len, scratch, skipLeadingBlanks);
        const std::size_t n = scratch.size();
        it.k1 = RawPrefixKey(scratch.data(), n);
        it.k2 = n > 8 ? RawPrefixKey(scratch.data() + 8, n - 8) : 0;
        it.k3 = n > 16 ? RawPrefixKey(scratch.data() + 16, n - 16) : 0;
        it.len = std::uint32_t(n);
        // tail is set even for short keys, which never read it; only keys longer than 24 bytes
        // append their rest.
        it.tail = bytes.size();
        if (n > 24) bytes.append(scratch, 24, std::string::npos);
    }
    const char* Tail(const SortItem& it) const { return bytes.data() + it.tail; }
};

}  // namespace

void EntryListModel::Sort() {
    // Column 0 means unsorted, and columns out of range or fewer than two rows leave the order as
    // it is.
    if (sortColumn_ < 1 || sortColumn_ > kColumnCount || rows_.size() < 2) return;
    const bool notify = updateDepth_ == 0;
    if (notify) emit layoutAboutToBeChanged();
    const int column = sortColumn_;
    const bool descending = direction_ == Direction::Descending;

    // Folders: a rank for each of the few distinct folder texts, in natural order.
    std::vector<std::uint64_t> folderRank;
    // Folder texts are few, so each distinct one is ranked once in natural order, and rows are
    // then compared by rank as plain numbers.
    if (column == 2) {
        NaturalKeys folderKeys;
        std::vector<SortItem> folderItems(folders_.size());
        for (std::uint32_t i = 0; i < folderItems.size(); ++i) {
            folderItems[i].row = i;
            folderKeys.Prepare(folderItems[i], folders_[i].constData(), int(folders_[i].size()), false);
        }
        auto folderCompare = [&](const SortItem& a, const SortItem& b) -> int {
            if (a.k1 != b.k1) return a.k1 < b.k1 ? -1 : 1;
            if (a.k2 != b.k2) return a.k2 < b.k2 ? -1 : 1;
            if (a.k3 != b.k3) return a.k3 < b.k3 ? -1 : 1;
            if (a.len <= 24 || b.len <= 24) return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
            return CompareBytes(folderKeys.Tail(a), a.len - 24, folderKeys.Tail(b), b.len - 24);
        };
        std::sort(folderItems.begin(), folderItems.end(),
                  [&](const SortItem& a, const SortItem& b) { return folderCompare(a, b) < 0; });
        folderRank.resize(folders_.size());
        std::uint64_t current = 0;
        for (std::size_t i = 0; i < folderItems.size(); ++i) {
            // The rank rises only where the key strictly grows, so folders with equal keys share a
            // rank.
            if (i > 0 && folderCompare(folderItems[i - 1], folderItems[i]) < 0) ++current;
            folderRank[folderItems[i].row] = current;
        }
    }

    const bool natural = column == 1 || column == 6;
    NaturalKeys keys;
    std::vector<SortItem> items(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const std::uint32_t r = order_[i];
        SortItem& it = items[i];
        it.row = r;
        if (column == 2) {
            it.k1 = folderRank[rows_[r].dir];
            it.k2 = it.k3 = 0;
            it.len = 0;
        } else if (column == 3) {
            const Field f = FieldOf(rows_[r], 3);
            it.k1 = SizeTextValue(f.data, f.size);
            it.k2 = it.k3 = 0;
            it.len = 0;
        } else if (natural) {
            const Field f = FieldOf(rows_[r], column);
            keys.Prepare(it, f.data, f.size, column == 6);
        } else {
            const Field f = FieldOf(rows_[r], column);
            it.k1 = PrefixKey(f.data, f.size);
            it.k2 = f.size > 8 ? PrefixKey(f.data + 8, f.size - 8) : 0;
            it.k3 = f.size > 16 ? PrefixKey(f.data + 16, f.size - 16) : 0;
            it.len = std::uint32_t(f.size);
            // Text columns store the date too; only column 5 reads it in the comparison.
            it.date = rows_[r].date;
        }
    }
    const bool numeric = column == 2 || column == 3;
    auto compare = [&](const SortItem& a, const SortItem& b) -> int {
        if (column == 5 && a.date != 0 && b.date != 0) return a.date == b.date ? 0 : (a.date < b.date ? -1 : 1);
        if (a.k1 != b.k1) return a.k1 < b.k1 ? -1 : 1;
        if (a.k2 != b.k2) return a.k2 < b.k2 ? -1 : 1;
        if (a.k3 != b.k3) return a.k3 < b.k3 ? -1 : 1;
        // After three equal prefixes, a key of 24 bytes or fewer decides by length, the longer
        // last. The remaining bytes are compared only when both keys are longer, from the
        // natural-key buffer or from the text itself past byte 24.
        if (numeric || a.len <= 24 || b.len <= 24) return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
        if (natural) return CompareBytes(keys.Tail(a), a.len - 24, keys.Tail(b), b.len - 24);
        const Field fa = FieldOf(rows_[a.row], column), fb = FieldOf(rows_[b.row], column);
        return CompareTextNoCase(fa.data + 24, fa.size - 24, fb.data + 24, fb.size - 24);
    };
    auto less = [&](const SortItem& a, const SortItem& b) {
        // Descending swaps the arguments, so equal rows stay equal in either direction.
        return descending ? compare(b, a) < 0 : compare(a, b) < 0;
    };
    // Only the date rule (numbers, or texts when a value is missing) is not a strict order;
    // every other column can use the faster library sort.
    if (column == 5)
        SafeStableSort(items, less);
    else
        std::sort(items.begin(), items.end(), less);
    // Sorting rewrites only order_; stored rows and their indexes never move.
    for (std::size_t i = 0; i < items.size(); ++i) order_[i] = items[i].row;
    if (notify) emit layoutChanged();
}

void EntryListModel::SetAutoSort(bool on) {
    autoSort_ = on;
    if (on) Sort();
}

void EntryListModel::SetSortColumn(int column) {
    sortColumn_ = column;
    if (autoSort_) Sort();
}

void EntryListModel::SetDirection(Direction direction) {
    direction_ = direction;
    if (autoSort_) Sort();
}

// A header click turns auto-sort on and flips the direction on every click, whether or not the
// column changed.
void EntryListModel::HeaderClick(int column) {
    autoSort_ = true;
    sortColumn_ = column;
    direction_ = direction_ == Direction::Ascending ? Direction::Descending : Direction::Ascending;
    Sort();
}

// Finds the first display row, from start and wrapping around, whose name begins with text, ASCII
// case ignored. An out-of-range start counts as 0, and -1 means no match or empty text.
int EntryListModel::FindIncremental(const QString& text, int start) const {
    const int n = Count();
    if (n == 0 || text.isEmpty()) return -1;
    thread_local std::string typed;
    typed.clear();
    EncodeUtf8(text, typed);
    if (start < 0 || start >= n) start = 0;
    for (int i = 0; i < n; ++i) {
        const int r = (start + i) % n;
        const Field f = FieldOf(rows_[order_[std::size_t(r)]], 1);
        // Names shorter than the typed text cannot match and are skipped.
        if (f.size < int(typed.size())) continue;
        if (CompareTextNoCase(f.data, int(typed.size()), typed.data(), int(typed.size())) == 0) return r;
    }
    return -1;
}

void EntryListModel::SetColumnCaption(int column, const QString& caption) {
    if (column < 1 || column > kColumnCount) return;
    captions_[column - 1] = caption;
    emit headerDataChanged(Qt::Horizontal, column - 1, column - 1);
}

QString EntryListModel::ColumnCaption(int column) const {
    return column >= 1 && column <= kColumnCount ? captions_[column - 1] : QString();
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    // While an update is open the view sees no rows, in step with the pending reset.
    return parent.isValid() || updateDepth_ > 0 ? 0 : Count();
}

int EntryListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    // View columns are 0-based, model columns 1-based.
    const int column = index.column() + 1;
    switch (role) {
        case Qt::DisplayRole:
            return Text(index.row(), column);
        case Qt::DecorationRole: {
            if (column != 1) return {};
            const int image = rows_[order_[std::size_t(index.row())]].image;
            // Each image index gets its icon once from the theme, with the generic text icon as
            // fallback.
            auto it = iconCache_.find(image);
            if (it == iconCache_.end())
                it = iconCache_.insert(
                    image, QIcon::fromTheme(IconName(image), QIcon::fromTheme(QStringLiteral("text-x-generic"))));
            return *it;
        }
        case Qt::TextAlignmentRole:
            return column == 3 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                               : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        default:
            return {};
    }
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return ColumnCaption(section + 1);
}

}  // namespace pellora
