#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pellora {

// Limits that keep a damaged or hostile language file from stalling start-up. A real file has
// a few hundred lines; a look-up never reaches beyond the first thousand lines plus the lines
// that earlier look-ups removed, so everything past these limits can never be used.
constexpr qsizetype kLanguageFileMaxBytes = 4 * 1024 * 1024;
constexpr qsizetype kLanguageTextMaxLines = 4096;
// An entry longer than this is taken for damage and ignored (its text stays English).
constexpr qsizetype kLanguageEntryMaxChars = 2048;

// The text of a language file: UTF-16 LE (FF FE), UTF-16 BE (FE FF), UTF-8 (EF BB BF), else
// Windows-1252. The byte-order mark is not part of the text. Lines end at CR LF, LF or CR.
QStringList DecodeLanguageBytes(const QByteArray& bytes);

// Reads and decodes a language file; nothing when it cannot be read. At most
// kLanguageFileMaxBytes are read, cut back to the last whole line.
std::optional<QStringList> ReadLanguageFile(const QString& path);

// An entry line: at least 4 characters, a two-character key, "=" in the third column and the
// text from the fourth column on.
struct LanguageEntry {
    QString key;
    QString text;
};
std::optional<LanguageEntry> ParseLanguageEntry(const QString& line);

// The loaded language text, held for the whole run. Look-ups that consume remove the line they
// matched, so later searches see a shorter text.
class LanguageText {
public:
    LanguageText() = default;
    explicit LanguageText(QStringList lines) : lines_(std::move(lines)) {}

    // Only the first lines count: a section header at this index or later is not found.
    static constexpr int kSectionSearchLimit = 989;

    // Index of the line after the header line "name" (for example "[Mainform]"), or -1.
    int FindSection(const QString& header) const;

    // Looks at most `span` lines from `start` on (a following section header does not stop the
    // search) for the first entry with `key`; removes that line when `consume`.
    std::optional<QString> Lookup(int start, const QString& key, int span, bool consume);

    const QStringList& Lines() const { return lines_; }
    bool IsEmpty() const { return lines_.isEmpty(); }

private:
    QStringList lines_;
};

}  // namespace pellora
