/*
 * Turns the raw bytes of a language file into lines and serves key look-ups over them.
 * DecodeLanguageBytes picks a decoder from the leading byte-order mark, and SplitLines cuts the
 * text into at most kLanguageTextMaxLines lines; ReadLanguageFile adds the byte limit.
 * LanguageText holds those lines: FindSection gives the index after a header, and Lookup scans a
 * window from there. A consuming look-up removes its line, so every later FindSection and Lookup
 * sees the shorter text.
 */
#include "language/LanguageText.h"

#include <QFile>

namespace pellora {
namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their own code point.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One byte becomes one UTF-16 unit: bytes below 0x80 and from 0xA0 on keep their own value, and
// only 0x80..0x9F go through the table at index byte - 0x80.
QString FromCp1252(const char* data, qsizetype size) {
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        out[i] = QChar(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte));
    }
    return text;
}

// UTF-16 in either order. A trailing odd byte is dropped; unpaired surrogates become U+FFFD so
// that no later step ever sees half a character.
QString FromUtf16(const char* data, qsizetype size, bool bigEndian) {
    const qsizetype units = size / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < units; ++i) {
        const auto a = static_cast<unsigned char>(data[2 * i]);
        const auto b = static_cast<unsigned char>(data[2 * i + 1]);
        out[i] = QChar(char16_t(bigEndian ? (a << 8) | b : (b << 8) | a));
    }
    // A second pass runs once all units are built: a valid high/low pair is stepped over whole, so
    // D83D DE00 stays, while a lone DC00, or a D83D as the last unit, becomes U+FFFD.
    for (qsizetype i = 0; i < units; ++i) {
        if (out[i].isHighSurrogate() && i + 1 < units && out[i + 1].isLowSurrogate()) {
            ++i;
        } else if (out[i].isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return text;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    // The cap is checked before each character, so a text with more lines stops early and the rest
    // is never copied; "a\r\nb\rc" gives "a", "b", "c".
    for (qsizetype i = 0; i < size && lines.size() < kLanguageTextMaxLines; ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r') continue;
        lines << text.mid(begin, i - begin);
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n') ++i;
        begin = i + 1;
    }
    // A text that ends in a line break adds no empty last line, and an empty text gives no lines
    // at all.
    if (begin < size && lines.size() < kLanguageTextMaxLines) lines << text.mid(begin);
    return lines;
}

}  // namespace

QStringList DecodeLanguageBytes(const QByteArray& bytes) {
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (size < qsizetype(mark.size())) return false;
        qsizetype i = 0;
        for (unsigned char m : mark)
            if (static_cast<unsigned char>(data[i++]) != m) return false;
        return true;
    };
    // The three marks start with different bytes, so the test order does not matter; any other
    // start, an empty file included, is read as Windows-1252.
    if (starts({0xFF, 0xFE})) return SplitLines(FromUtf16(data + 2, size - 2, false));
    if (starts({0xFE, 0xFF})) return SplitLines(FromUtf16(data + 2, size - 2, true));
    if (starts({0xEF, 0xBB, 0xBF})) return SplitLines(QString::fromUtf8(data + 3, size - 3));
    return SplitLines(FromCp1252(data, size));
}

std::optional<QStringList> ReadLanguageFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // One byte past the limit is read only to learn whether the file goes on.
    QByteArray bytes = file.read(kLanguageFileMaxBytes + 1);
    const bool cut = bytes.size() > kLanguageFileMaxBytes;
    if (!cut) return DecodeLanguageBytes(bytes);
    // The limit is even, so UTF-16 stays whole units; the last line may be cut in half (or in
    // the middle of a UTF-8 sequence) and is dropped.
    bytes.truncate(kLanguageFileMaxBytes);
    QStringList lines = DecodeLanguageBytes(bytes);
    // When the line cap was reached, the cut lies beyond every line kept, so the last line is
    // whole and stays.
    if (!lines.isEmpty() && lines.size() < kLanguageTextMaxLines) lines.removeLast();
    return lines;
}

std::optional<LanguageEntry> ParseLanguageEntry(const QString& line) {
    // "01=" is too short, so a kept entry always has at least one character of text; "01=Open"
    // gives key "01" and text "Open".
    if (line.size() < 4 || line.at(2) != u'=' || line.size() > kLanguageEntryMaxChars) return std::nullopt;
    return LanguageEntry{line.left(2), line.mid(3)};
}

int LanguageText::FindSection(const QString& header) const {
    // Only headers within the first kSectionSearchLimit lines are found; lines removed by
    // consuming look-ups bring later headers into reach.
    const int limit = int(qMin<qsizetype>(lines_.size(), kSectionSearchLimit));
    for (int i = 0; i < limit; ++i)
        if (lines_.at(i) == header) return i + 1;
    return -1;
}

std::optional<QString> LanguageText::Lookup(int start, const QString& key, int span, bool consume) {
    if (start < 0 || span <= 0) return std::nullopt;
    const qsizetype end = qMin<qsizetype>(lines_.size(), qsizetype(start) + span);
    for (qsizetype i = start; i < end; ++i) {
        const QString& line = lines_.at(i);
        // A cheap test runs before an entry is built; a line longer than kLanguageEntryMaxChars
        // fails parsing and the search goes on, so a later line with the same key can still match.
        if (line.size() < 4 || line.at(2) != u'=' || !line.startsWith(key)) continue;
        auto entry = ParseLanguageEntry(line);
        if (!entry || entry->key != key) continue;
        // Removing line i moves every later line up by one, and the window from `start` then
        // reaches one line further.
        if (consume) lines_.removeAt(i);
        return std::move(entry->text);
    }
    return std::nullopt;
}

}  // namespace pellora
