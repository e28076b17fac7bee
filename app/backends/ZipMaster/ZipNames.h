#pragma once
#include <string>
#include <string_view>
#include <vector>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pellora {

// Stored ZIP names are bytes; these turn them into text and compare them with user specs.

// CP437 as ZIP defines it for names without the UTF-8 flag.
QString DecodeCp437(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The text of a stored name or comment: UTF-8 when flagged or when the bytes are valid UTF-8
// (Unix tools store UTF-8 without setting the flag), else CP437.
QString DecodeZipText(std::string_view bytes, bool utf8Flag);

// A name with every backslash turned into a slash and leading slashes removed, so that
// "\a.txt", "/a.txt" and "a.txt" all mean the same entry.
QString NormalizeEntryName(const QString& name);

// File-name part of a stored name (text after the last slash or backslash).
QString EntryFileNamePart(const QString& name);

// Folder part including its trailing separator; empty for a top-level name.
QString EntryFolderPart(const QString& name);

// Wildcard match of a normalised name against a spec with * and ?; "*.*" and "*" match all.
bool MatchesSpec(const QString& normalizedName, const QString& spec);

// True when specs select every entry (empty, "*", or "*.*").
bool SpecsSelectAll(const QStringList& specs);

// A set of specs prepared once: exact names in a hash, wildcards tried one by one.
class TSpecMatcher {
public:
    // `literal`: every spec is an exact name, even one holding '*' or '?'.
    explicit TSpecMatcher(const QStringList& specs, bool literal = false);
    bool All() const { return all_; }
    bool Matches(const QString& normalizedName) const;

private:
    bool all_ = false;
    QSet<QString> exact_;
    QStringList wildcards_;
};

// Splits a stored name into the relative path to write below the base folder, as the safe
// writer's steps (UTF-8). Returns false for names that would leave it: absolute paths, drive
// letters, ".." steps, zero bytes, or nothing left to name.
bool SafeRelativeSteps(const QString& name, std::vector<std::string>& steps);
// The same as text.
bool SafeRelativeComponents(const QString& name, QStringList& components);

}  // namespace pellora
