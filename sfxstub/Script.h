// The script block appended to the stub ("MBSF" ... "END=") and where the cabinet begins.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvex {

enum class RunKind : uint8_t { open = 0, openDel = 1, run = 2, runDel = 3 };

struct RunEntry {
    RunKind kind;
    std::string text;
};

constexpr size_t kMaxRunEntries = 8;
constexpr size_t kMaxWaitEntries = 8;
constexpr size_t kMaxKeyOrValue = 259;

struct SfxScript {
    std::optional<std::string> title, text, prompt, idok, path, runText, overText;
    bool overPreset = false;
    bool hidePath = false, hideRun = false, hideOver = false;
    std::vector<RunEntry> runs;
    std::vector<std::string> waits;

    bool HasCommands() const { return !runs.empty(); }
    bool DeleteAfter() const;
};

// Reads one byte at a time from the appended data; nothing at the end of the file.
using NextByte = std::function<std::optional<uint8_t>()>;

struct AppendedLayout {
    SfxScript script;
    uint64_t cabinetOffset = 0;  // counted from the data offset
};

// Reads the bytes at the data offset: "MSCF" (no script) or "MBSF" and a script. Nothing when
// the file or the script is invalid.
std::optional<AppendedLayout> ReadAppendedLayout(const NextByte& next);

// "\n" (backslash, n) becomes a line break, two backslashes become one, any other backslash stays.
std::string UnescapeText(const std::string& value);

// Script text is 8-bit in the Windows code page; UTF-8 passes unchanged.
std::string ScriptTextToUtf8(const std::string& bytes);

}  // namespace dorvex
