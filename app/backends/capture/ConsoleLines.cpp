/*
 * Keeps lines as UTF-8 bytes packed end to end in mmap'd chunks, each held by a Block that records
 * where each of its lines ends and the index of its first line. Appends go through WritableBlock,
 * which reuses the last chunk while it has room and is not shared, and otherwise starts a new one.
 * Reads find a line's block by binary search on firstLine. Copies of a list share chunks through
 * shared_ptr.
 */
#include "ConsoleLines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace pellora {

namespace {
constexpr qsizetype kChunk = 2 * 1024 * 1024;  // later chunks: huge-page units
constexpr qsizetype kFirstChunk = 64 * 1024;   // a short list stays small
constexpr qsizetype kPage = 4096;
}  // namespace

// A chunk of line text. Anonymous memory of a whole number of 2 MiB units, 2 MiB aligned and
// advised for transparent huge pages where the system has them.
struct ConsoleLines::Storage {
    char* data = nullptr;
    qsizetype capacity = 0;
    qsizetype used = 0;
    void* mapping = nullptr;
    std::size_t mappingSize = 0;

    Storage(qsizetype need, bool huge) {
        const qsizetype unit = huge ? kChunk : kPage;
        // Example: a first chunk for a 100-byte line gets max(100, 64 KiB) rounded up to 4 KiB
        // pages, 65536 bytes; a later chunk for 3,000,000 bytes is rounded up to two 2 MiB units,
        // 4194304 bytes.
        capacity = ((std::max<qsizetype>(need, huge ? kChunk : kFirstChunk) + unit - 1) / unit) * unit;
        // The extra 2 MiB lets the start be rounded up to a 2 MiB boundary while the whole
        // capacity still fits inside the mapping.
        mappingSize = static_cast<std::size_t>(huge ? capacity + kChunk : capacity);  // room to align
        mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) throw std::bad_alloc();
        const auto base = reinterpret_cast<std::uintptr_t>(mapping);
        const auto aligned = huge ? (base + kChunk - 1) & ~static_cast<std::uintptr_t>(kChunk - 1) : base;
        data = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
        if (huge) ::madvise(data, static_cast<std::size_t>(capacity), MADV_HUGEPAGE);
#endif
    }
    ~Storage() { ::munmap(mapping, mappingSize); }
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
};

QByteArrayView ConsoleLines::utf8At(qsizetype i) const {
    if (i < 0 || i >= m_size) return {};
    // The block holding line i: the last one whose first line is <= i.
    auto it = std::upper_bound(m_blocks.cbegin(), m_blocks.cend(), i,
                               [](qsizetype line, const Block& b) { return line < b.firstLine; });
    // upper_bound yields the first block starting after i; the range check above ensures that a
    // block before it exists.
    const Block& b = *(it - 1);
    const qsizetype j = i - b.firstLine;
    const qsizetype begin = j == 0 ? 0 : b.ends.at(j - 1);
    return QByteArrayView(b.text->data + begin, b.ends.at(j) - begin);
}

QByteArrayView ConsoleLines::lastUtf8() const {
    if (m_blocks.isEmpty() || m_blocks.last().ends.isEmpty()) return {};
    const Block& b = m_blocks.last();
    const qsizetype j = b.ends.size() - 1;
    const qsizetype begin = j == 0 ? 0 : b.ends.at(j - 1);
    return QByteArrayView(b.text->data + begin, b.ends.at(j) - begin);
}

// The last block, made writable (not shared with a copy) and with room for `need` bytes.
ConsoleLines::Block& ConsoleLines::WritableBlock(qsizetype need) {
    if (!m_blocks.isEmpty()) {
        Block& last = m_blocks.last();
        if (last.text->used + need <= last.text->capacity) {
            // A copied list shares this Storage, including `used`, so appending in place would
            // move the other list's end and make both lists write into the same bytes.
            if (last.text.use_count() > 1) {  // shared with a copy: copy the used part
                auto copy = std::make_shared<Storage>(last.text->capacity, last.text->capacity >= kChunk);
                std::memcpy(copy->data, last.text->data, static_cast<std::size_t>(last.text->used));
                copy->used = last.text->used;
                last.text = std::move(copy);
            }
            return last;
        }
    }
    Block b;
    // A line that does not fit starts a new block sized for at least that line; only the first
    // block is made in small page units.
    b.text = std::make_shared<Storage>(need, !m_blocks.isEmpty());
    b.firstLine = m_size;
    m_blocks.append(std::move(b));
    return m_blocks.last();
}

void ConsoleLines::appendUtf8(QByteArrayView utf8) {
    Block& b = WritableBlock(utf8.size());
    Storage& s = *b.text;
    // An empty line copies nothing but still records an end, so it counts as a line.
    if (!utf8.isEmpty()) std::memcpy(s.data + s.used, utf8.data(), static_cast<std::size_t>(utf8.size()));
    s.used += utf8.size();
    b.ends.append(static_cast<qint32>(s.used));
    ++m_size;
}

void ConsoleLines::clear() {
    m_blocks.clear();
    m_size = 0;
}

QStringList ConsoleLines::toStringList() const {
    QStringList out;
    out.reserve(m_size);
    for (const Block& b : m_blocks) {
        qsizetype begin = 0;
        for (qint32 end : b.ends) {
            out.append(QString::fromUtf8(b.text->data + begin, end - begin));
            begin = end;
        }
    }
    return out;
}

QString ConsoleLines::join(QChar separator) const { return toStringList().join(separator); }

bool operator==(const ConsoleLines& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    return a.toStringList() == b;
}

bool operator==(const ConsoleLines& a, const ConsoleLines& b) {
    // Only the line bytes are compared, so lists with different chunk layouts can still be equal.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.utf8At(i) != b.utf8At(i)) return false;
    return true;
}

}  // namespace pellora
