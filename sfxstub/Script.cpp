/*
 * Parses the script block appended after the stub into an SfxScript, plus the offset where the
 * archive itself begins. Bytes arrive one at a time through a NextByte callback. KeyOf maps each
 * key name to a Key for the chosen flavour, and the switch in ReadAppendedLayout stores the value.
 * Text values pass through ScriptTextToUtf8, which checks them with IsValidUtf8 and otherwise
 * rebuilds them with AppendUtf8. An unknown key, an over-long key or value, an empty value, too
 * many entries or an early end of the data rejects the whole block.
 */
#include "Script.h"

#include <cstring>

namespace dorvex {

namespace {

bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = uint8_t(s[i]);
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        // extra counts the continuation bytes the lead byte announces, and 9 marks a byte that
        // cannot start a sequence. For 0xC3 followed by 0xA9 in a 2-byte string, extra is 1 and i
        // + 1 = 1 is below 2, so the length check passes. The added 1 for ASCII keeps that case
        // from ever failing on length. 0xC0 and 0xC1 are refused as lead bytes.
        if (extra == 9 || (extra == 1 && c < 0xC2) || i + extra >= s.size() + (extra ? 0 : 1)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Windows-1252 characters 0x80..0x9F; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, so it covers code points below 0x10000; each value passed in this
// file is a byte, a table entry or 0xFFFD.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

enum class Key {
    title,
    text,
    prompt,
    idok,
    path,
    open,
    openDel,
    run,
    runDel,
    waitDel,
    runText,
    over,
    overText,
    off,
    end,
    // The ZIP self-extractor's own keys.
    command,
    autoRun,
    askCommand,
    askFiles,
    noSuccessMessage
};

// Matching is exact and case-sensitive, and each flavour has its own table. Under zip, a cabinet
// key such as "Prompt" is unknown, so the reader rejects the script.
std::optional<Key> KeyOf(const std::string& k, ArchiveFlavour flavour) {
    if (flavour == ArchiveFlavour::zip) {
        // Only what the ZIP converter writes.
        static const struct {
            const char* name;
            Key key;
        } zipTable[] = {
            {"Title", Key::title},       {"Text", Key::text},
            {"Path", Key::path},         {"Command", Key::command},
            {"AutoRun", Key::autoRun},   {"AskCommand", Key::askCommand},
            {"AskFiles", Key::askFiles}, {"NoSuccessMsg", Key::noSuccessMessage},
            {"END", Key::end},
        };
        for (const auto& row : zipTable)
            if (k == row.name) return row.key;
        return std::nullopt;
    }
    static const struct {
        const char* name;
        Key key;
    } table[] = {
        {"Title", Key::title},       {"Text", Key::text},       {"Prompt", Key::prompt},   {"IDOK", Key::idok},
        {"Path", Key::path},         {"Open", Key::open},       {"OpenDel", Key::openDel}, {"Run", Key::run},
        {"RunDel", Key::runDel},     {"WaitDel", Key::waitDel}, {"RunText", Key::runText}, {"Over", Key::over},
        {"OverText", Key::overText}, {"Off", Key::off},         {"END", Key::end},
    };
    for (const auto& row : table)
        if (k == row.name) return row.key;
    return std::nullopt;
}

// A ninth entry (kMaxRunEntries is 8) makes the caller reject the whole script rather than drop
// that entry. The text is converted to UTF-8 but not unescaped.
bool AddRun(SfxScript& s, RunKind kind, const std::string& value) {
    if (s.runs.size() >= kMaxRunEntries) return false;
    s.runs.push_back({kind, ScriptTextToUtf8(value)});
    return true;
}

}  // namespace

// True for any WaitDel line or any OpenDel or RunDel command; Open, Run and the ZIP command alone
// do not count.
bool SfxScript::DeleteAfter() const {
    if (!waits.empty()) return true;
    for (const RunEntry& r : runs)
        if (r.kind == RunKind::openDel || r.kind == RunKind::runDel) return true;
    return false;
}

std::string ScriptTextToUtf8(const std::string& bytes) {
    // The whole string is kept when it is valid UTF-8. One invalid sequence makes every byte be
    // read as Windows-1252, so a mixed string is never half converted.
    if (IsValidUtf8(bytes)) return bytes;
    std::string out;
    for (char ch : bytes) {
        auto c = uint8_t(ch);
        // Only 0x80..0x9F go through the table, at index c - 0x80, and its empty slots become
        // U+FFFD. Every other byte is its own code point, so 0xE9 becomes C3 A9.
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string UnescapeText(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // The backslash pair is consumed as a unit. Backslash, backslash, n therefore gives a
        // backslash and a plain n, not a line break.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::optional<AppendedLayout> ReadAppendedLayout(const NextByte& next, ArchiveFlavour flavour) {
    const bool zip = flavour == ArchiveFlavour::zip;
    // bare is the archive's own signature. Meeting it means there is no script and the archive
    // starts at offset 0.
    const char* bare = zip ? "PK\x03\x04" : "MSCF";
    const char* scripted = zip ? "MBZS" : "MBSF";
    const uint8_t archiveStart = zip ? 'P' : 'M';
    char magic[4];
    for (char& c : magic) {
        auto b = next();
        if (!b) return std::nullopt;
        c = char(*b);
    }
    AppendedLayout layout;
    if (std::memcmp(magic, bare, 4) == 0) {
        if (zip) layout.script.askCommand = true;
        return layout;
    }
    if (std::memcmp(magic, scripted, 4) != 0) return std::nullopt;

    // consumed counts every byte read since the data offset, magic included, so at END it equals
    // the archive's offset.
    uint64_t consumed = 4;
    SfxScript& s = layout.script;
    for (;;) {
        // Optional white space, then the key up to "=".
        std::optional<uint8_t> b;
        for (;;) {
            b = next();
            if (!b) return std::nullopt;
            ++consumed;
            // A CR or LF that ended the previous value is skipped here, so both CRLF and LF line
            // ends work.
            if (*b != ' ' && *b != '\t' && *b != '\r' && *b != '\n') break;
        }
        std::string key;
        // The first non-blank byte is already in b. If that byte is "=", the key stays empty and
        // KeyOf refuses it.
        while (*b != '=') {
            key.push_back(char(*b));
            if (key.size() > kMaxKeyOrValue) return std::nullopt;
            b = next();
            if (!b) return std::nullopt;
            ++consumed;
        }
        auto k = KeyOf(key, flavour);
        if (!k) return std::nullopt;
        if (*k == Key::end) {
            // The archive begins at the first "M" (cabinet) or "P" (ZIP) after "END=".
            for (;;) {
                b = next();
                if (!b) return std::nullopt;
                if (*b == archiveStart) break;
                ++consumed;
            }
            layout.cabinetOffset = consumed;
            // The run box of a ZIP script stays hidden unless AskCommand=1 was read before END.
            if (zip && !s.askCommand) s.hideRun = true;
            return layout;
        }
        std::string value;
        // The value runs to the line end; spaces after "=" are kept and nothing is trimmed.
        for (;;) {
            b = next();
            if (!b) return std::nullopt;
            ++consumed;
            if (*b == '\r' || *b == '\n') break;
            value.push_back(char(*b));
            if (value.size() > kMaxKeyOrValue) return std::nullopt;
        }
        // An empty value such as "Title=" invalidates the script; the flag cases below rely on
        // value[0] existing.
        if (value.empty()) return std::nullopt;
        // A repeated key overwrites the earlier text or flag, while run and WaitDel lines
        // accumulate in file order.
        switch (*k) {
            case Key::title:
                s.title = ScriptTextToUtf8(value);
                break;
            case Key::text:
                s.text = UnescapeText(ScriptTextToUtf8(value));
                break;
            case Key::prompt:
                s.prompt = ScriptTextToUtf8(value);
                break;
            case Key::idok:
                s.idok = ScriptTextToUtf8(value);
                break;
            case Key::path:
                s.path = ScriptTextToUtf8(value);
                break;
            case Key::runText:
                s.runText = ScriptTextToUtf8(value);
                break;
            case Key::overText:
                s.overText = ScriptTextToUtf8(value);
                break;
            case Key::over:
                // Only a first character of "1" ticks the box; "yes" or " 1" leave it off.
                s.overPreset = value[0] == '1';
                break;
            case Key::off:
                // These are substring tests, so "PathRun" hides both of those boxes. Each Off line
                // resets all three flags, so only the last Off line counts.
                s.hidePath = value.find("Path") != std::string::npos;
                s.hideRun = value.find("Run") != std::string::npos;
                s.hideOver = value.find("Over") != std::string::npos;
                break;
            case Key::open:
                if (!AddRun(s, RunKind::open, value)) return std::nullopt;
                break;
            case Key::openDel:
                if (!AddRun(s, RunKind::openDel, value)) return std::nullopt;
                break;
            case Key::run:
                if (!AddRun(s, RunKind::run, value)) return std::nullopt;
                break;
            case Key::runDel:
                if (!AddRun(s, RunKind::runDel, value)) return std::nullopt;
                break;
            case Key::waitDel:
                if (s.waits.size() >= kMaxWaitEntries) return std::nullopt;
                s.waits.push_back(ScriptTextToUtf8(value));
                break;
            case Key::command:
                if (!AddRun(s, RunKind::zipCommand, value)) return std::nullopt;
                break;
            case Key::autoRun:
                // Unpacks into the default folder without asking for one; the message and the
                // command are still shown before anything happens.
                if (value[0] == '1') s.hidePath = s.hideOver = true;
                break;
            case Key::askCommand:
                s.askCommand = value[0] == '1';
                break;
            case Key::askFiles:
                s.askFiles = value[0] == '1';
                break;
            case Key::noSuccessMessage:
                s.noSuccessMessage = value[0] == '1';
                break;
            case Key::end:
                break;
        }
    }
}

}  // namespace dorvex
