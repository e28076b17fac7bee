/*
 * Turns the archive's entries into numbered lines for the terminal and parses the typed answer
 * into one flag per entry. ShownEntryName converts the name to UTF-8 and escapes control bytes.
 * Both the listed line and the pattern matching use that shown form, so patterns match what the
 * user reads. ParseFileChoice splits the answer into blank-separated words and treats each as a
 * number, a range or an fnmatch pattern. It fails on the first word that picks nothing.
 */
#include "FileChoice.h"

#include <fnmatch.h>

#include <cstdio>

#include "CabDirectory.h"
#include "Format.h"
#include "SafeTarget.h"
#include "Texts.h"

namespace dorvex {

namespace {

// Splits on spaces, tabs, CR and LF; runs of blanks give no empty words, so "  3   5 " yields "3"
// and "5".
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!current.empty()) words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(current);
    return words;
}

// A number of at most 18 digits (larger ones name no entry anyway).
std::optional<size_t> Number(const std::string& text) {
    // "007" gives 7, while "", "3a" and "+3" give nothing, which sends the word on to pattern
    // matching.
    if (text.empty() || text.size() > 18) return std::nullopt;
    size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + size_t(c - '0');
    }
    return n;
}

}  // namespace

std::string ShownEntryName(const ListedEntry& entry) {
    std::string name = EntryNameToUtf8(entry.name, entry.attribs & kAttribUtf8Name);
    std::string out;
    for (unsigned char c : name) {
        // Bytes below 0x20 and DEL become \xNN, so a name cannot move the cursor or clear the
        // line; a tab shows as \x09.
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string EntryListLine(size_t number, const ListedEntry& entry) {
    // The number is right-aligned in six columns and folders get no size, so number 3 for a
    // 12-byte "a.txt" gives "     3  a.txt  (12 bytes)".
    if (entry.attribs & kAttribDirectory) return Format("%6zu  %s", number, ShownEntryName(entry).c_str());
    return Format("%6zu  %s  (%llu bytes)", number, ShownEntryName(entry).c_str(),
                  static_cast<unsigned long long>(entry.size));
}

std::optional<std::vector<bool>> ParseFileChoice(const std::string& answer, const std::vector<ListedEntry>& entries,
                                                 std::string& problem) {
    // Cleared first so that a successful parse leaves `problem` empty.
    problem.clear();
    const std::vector<std::string> words = Words(answer);
    if (words.empty()) return std::vector<bool>(entries.size(), true);
    std::vector<bool> chosen(entries.size(), false);
    for (const std::string& w : words) {
        size_t dash = w.find('-');
        auto first = Number(w.substr(0, dash));
        // A word without '-' is one number used as both ends; "-3", "3-" and "a-b" leave an end
        // unparsed and fall through to pattern matching.
        auto last = dash == std::string::npos ? first : Number(w.substr(dash + 1));
        if (first && last) {
            // Ranges are 1-based and inclusive: with 5 entries "2-4" sets flags 1 to 3, while "0",
            // "4-2" and "6" are refused.
            if (*first < 1 || *last < *first || *last > entries.size()) {
                problem = Format(texts::kNoSuchEntryNumber, w.c_str());
                return std::nullopt;
            }
            for (size_t i = *first; i <= *last; ++i) chosen[i - 1] = true;
            continue;
        }
        bool any = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string name = ShownEntryName(entries[i]);
            std::string bare = name;
            while (!bare.empty() && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
            // Trying the name both as shown and with trailing slashes stripped lets "docs" choose
            // the entry "docs/". fnmatch gets no flags, so "*" also crosses "/" and "*.txt"
            // matches "a/b.txt".
            if (fnmatch(w.c_str(), name.c_str(), 0) == 0 || fnmatch(w.c_str(), bare.c_str(), 0) == 0) {
                chosen[i] = true;
                any = true;
            }
        }
        // A pattern that matches nothing fails the whole answer rather than being ignored.
        if (!any) {
            problem = Format(texts::kNothingMatches, w.c_str());
            return std::nullopt;
        }
    }
    return chosen;
}

}  // namespace dorvex
