#include "ZipNames.h"

#include <algorithm>
#include <cstdint>

namespace pellora {
namespace {

// Upper half of code page 437 (0x80..0xFF); the lower half is ASCII.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool IsAscii(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

QString DecodeCp437(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned char c : bytes) *out++ = c < 0x80 ? QChar(c) : QChar(kCp437High[c - 0x80]);
    return text;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) { ++i; continue; }
        int follow;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) { follow = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { follow = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { follow = 3; cp = c & 0x07; }
        else return false;
        for (int k = 1; k <= follow; ++k) {
            if (i + k >= n) return false;
            const unsigned char f = static_cast<unsigned char>(bytes[i + k]);
            if ((f & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (f & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
        if ((follow == 2 && cp < 0x800) || (follow == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

QString DecodeZipText(std::string_view bytes, bool utf8Flag) {
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (utf8Flag || IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return DecodeCp437(bytes);
}

QString NormalizeEntryName(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype start = 0;
    while (start < n.size() && n.at(start) == QLatin1Char('/')) ++start;
    return start ? n.mid(start) : n;
}

QString EntryFileNamePart(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? name : name.mid(cut + 1);
}

QString EntryFolderPart(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : name.left(cut + 1);
}

bool SpecsSelectAll(const QStringList& specs) {
    if (specs.isEmpty()) return true;
    for (const QString& s : specs)
        if (s == QLatin1String("*.*") || s == QLatin1String("*")) return true;
    return false;
}

static bool WildcardMatch(const QString& text, const QString& pattern) {
    // Classic two-pointer match with backtracking to the last '*'; '*' spans folders too.
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == text.at(t))) {
            ++t; ++p;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            star = p++; mark = t;
        } else if (star >= 0) {
            p = star + 1; t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) ++p;
    return p == pattern.size();
}

bool MatchesSpec(const QString& normalizedName, const QString& spec) {
    const QString s = NormalizeEntryName(spec);
    if (s == QLatin1String("*.*") || s == QLatin1String("*")) return true;
    return WildcardMatch(normalizedName, s);
}

TSpecMatcher::TSpecMatcher(const QStringList& specs) : all_(SpecsSelectAll(specs)) {
    for (const QString& spec : specs) {
        const QString s = NormalizeEntryName(spec);
        if (s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'))) wildcards_.append(s);
        else exact_.insert(s);
    }
}

bool TSpecMatcher::Matches(const QString& normalizedName) const {
    if (all_ || exact_.contains(normalizedName)) return true;
    for (const QString& w : wildcards_)
        if (WildcardMatch(normalizedName, w)) return true;
    return false;
}

bool SafeRelativeComponents(const QString& name, QStringList& components) {
    components.clear();
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/'))) return false;
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':')) return false;  // drive letter
    for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) return false;
        if (part == QLatin1String(".")) continue;
        if (part.contains(QChar(0))) return false;
        components.append(part);
    }
    return !components.isEmpty();
}

}  // namespace pellora
