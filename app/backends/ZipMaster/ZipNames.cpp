/*
 * Turns the raw bytes of stored entry names into text and compares names against user file specs.
 * Text decoding tries ASCII, then UTF-8 (flagged or valid), then code page 437. Names and specs
 * are both normalized to forward slashes without leading slashes before matching, so callers must
 * pass names through NormalizeEntryName first. TSpecMatcher sorts specs once into an exact set and
 * a wildcard list, and the Safe* functions split a name into relative steps, refusing names the
 * safewrite splitter does not report as contained.
 */
#include "ZipNames.h"

#include <algorithm>
#include <cstdint>

#include "platform/namecodec/NameCodec.h"
#include "platform/safewrite/EntryName.h"

namespace pellora {
QString DecodeCp437(std::string_view bytes) {
    // One output character per byte, so the string is sized to the byte count up front.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned char c : bytes) *out++ = QChar(namecodec::ByteToUnicode(namecodec::CodePage::Cp437, c));
    return text;
}

bool IsValidUtf8(std::string_view bytes) { return namecodec::IsValidUtf8(bytes); }

QString DecodeZipText(std::string_view bytes, bool utf8Flag) {
    // Pure ASCII reads the same in every code page, so it is checked first.
    if (namecodec::IsAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (utf8Flag || namecodec::IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return DecodeCp437(bytes);
}

QString NormalizeEntryName(const QString& name) {
    // Example: "\\docs\\a.txt" becomes "docs/a.txt".
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype start = 0;
    while (start < n.size() && n.at(start) == QLatin1Char('/')) ++start;
    return start ? n.mid(start) : n;
}

QString EntryFileNamePart(const QString& name) {
    // Either separator counts: "a/b\\c.txt" gives "c.txt" here and "a/b\\" in EntryFolderPart,
    // which keeps the trailing separator.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? name : name.mid(cut + 1);
}

QString EntryFolderPart(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : name.left(cut + 1);
}

bool SpecsSelectAll(const QStringList& specs) {
    // An empty list selects every entry.
    if (specs.isEmpty()) return true;
    for (const QString& s : specs)
        if (s == QLatin1String("*.*") || s == QLatin1String("*")) return true;
    return false;
}

static bool WildcardMatch(const QString& text, const QString& pattern) {
    // Classic two-pointer match with backtracking to the last '*'; '*' spans folders too.
    qsizetype t = 0, p = 0, star = -1, mark = 0;
    while (t < text.size()) {
        // Characters are compared exactly, so matching is case-sensitive. Example: "a*c" against
        // "abxc" keeps retrying from the star until 'c' meets the last character, then succeeds.
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == text.at(t))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) ++p;
    return p == pattern.size();
}

bool MatchesSpec(const QString& normalizedName, const QString& spec) {
    // Only the spec is normalized; the name is taken as already normalized.
    const QString s = NormalizeEntryName(spec);
    if (s == QLatin1String("*.*") || s == QLatin1String("*")) return true;
    return WildcardMatch(normalizedName, s);
}

TSpecMatcher::TSpecMatcher(const QStringList& specs, bool literal) : all_(!literal && SpecsSelectAll(specs)) {
    for (const QString& spec : specs) {
        const QString s = NormalizeEntryName(spec);
        // In literal mode every spec, "*" included, is an exact name, and all_ is false.
        if (!literal && (s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'))))
            wildcards_.append(s);
        else
            exact_.insert(s);
    }
}

bool TSpecMatcher::Matches(const QString& normalizedName) const {
    // A hash lookup for exact names comes before scanning the wildcards.
    if (all_ || exact_.contains(normalizedName)) return true;
    for (const QString& w : wildcards_)
        if (WildcardMatch(normalizedName, w)) return true;
    return false;
}

bool SafeRelativeSteps(const QString& name, std::vector<std::string>& steps) {
    safewrite::EntryPath path =
        safewrite::SplitEntryName(name.toUtf8().toStdString(), safewrite::Separators::SlashOrBackslash);
    // Cleared before the check, so a refused name leaves the caller with an empty list.
    steps.clear();
    if (!path.Contained()) return false;
    steps = std::move(path.steps);
    return true;
}

bool SafeRelativeComponents(const QString& name, QStringList& components) {
    components.clear();
    std::vector<std::string> steps;
    if (!SafeRelativeSteps(name, steps)) return false;
    for (const std::string& step : steps)
        components.append(QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size())));
    return true;
}

}  // namespace pellora
