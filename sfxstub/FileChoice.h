// The ZIP self-extractor's choice of entries to unpack, typed on a terminal.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ZipReader.h"

namespace dorvex {

// The name as the list shows it: UTF-8, control characters made visible.
std::string ShownEntryName(const ListedEntry& entry);

// One line of the numbered list (numbers count from 1).
std::string EntryListLine(size_t number, const ListedEntry& entry);

// An answer of blank-separated words: numbers of the list ("3"), ranges ("5-9") and name
// patterns ("*.txt", "docs/*"; a folder matches with or without its trailing "/"). An empty
// answer chooses every entry. Nothing, with `problem` set, when a word names no entry.
std::optional<std::vector<bool>> ParseFileChoice(const std::string& answer, const std::vector<ListedEntry>& entries,
                                                 std::string& problem);

}  // namespace dorvex
