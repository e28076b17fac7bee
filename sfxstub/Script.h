// The script block appended to the stub ("MBSF" ... "END=") and where the cabinet begins.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorvex {

// `zipCommand` is the ZIP self-extractor's command: the program, "|", its arguments; "><"
// stands for the destination folder.
enum class RunKind : uint8_t { open = 0, openDel = 1, run = 2, runDel = 3, zipCommand = 4 };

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
    // The ZIP self-extractor's options: "AskCommand" shows the run box (else the command runs
    // without that box, still listed in the text), "AskFiles" lets the user choose the entries
    // to unpack, "NoSuccessMsg" drops the success message.
    bool askCommand = false, askFiles = false, noSuccessMessage = false;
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

// What is appended to the stub: a cabinet behind an "MBSF" script, or a ZIP archive behind an
// "MBZS" block (same grammar, the ZIP self-extractor's keys).
enum class ArchiveFlavour { cabinet, zip };

// Reads the bytes at the data offset: the bare archive (no script) or the script and where the
// archive begins after it ("M" for a cabinet, "P" for a ZIP). Nothing when the file or the
// script is invalid.
std::optional<AppendedLayout> ReadAppendedLayout(const NextByte& next,
                                                 ArchiveFlavour flavour = ArchiveFlavour::cabinet);

// "\n" (backslash, n) becomes a line break, two backslashes become one, any other backslash stays.
std::string UnescapeText(const std::string& value);

// Script text is 8-bit in the Windows code page; UTF-8 passes unchanged.
std::string ScriptTextToUtf8(const std::string& bytes);

}  // namespace dorvex
