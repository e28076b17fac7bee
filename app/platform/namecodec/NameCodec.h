#pragma once
// Archive names are bytes. Formats made on Unix store UTF-8; DOS tools store their console
// code page (437 for ZIP, 850 for the DOS archivers), Windows tools the ANSI page (1252).
// Valid UTF-8 is taken as UTF-8 whatever the format, since Unix tools write it without
// saying so; everything else goes through the page the format implies.
#include <cstdint>
#include <string>
#include <string_view>

namespace pellora::namecodec {

enum class CodePage {
    Cp437,   // the original DOS page: ZIP names without the UTF-8 flag
    Cp850,   // the DOS Latin-1 page: LHA, ARJ, ACE and other DOS archivers
    Cp1252,  // the Windows ANSI page; its five unassigned bytes keep their C1 code so that
             // different names never become the same
    Latin1,  // each byte is its own code point
};

bool IsAscii(std::string_view bytes);
// Well-formed UTF-8: no overlong forms, surrogates, values above U+10FFFF or cut sequences.
bool IsValidUtf8(std::string_view bytes);

// The character of one byte in `page` (all four pages lie in the Basic Multilingual Plane).
char16_t ByteToUnicode(CodePage page, unsigned char byte);
// Every byte through `page`, as UTF-8.
std::string ToUtf8(std::string_view bytes, CodePage page);
// An archive name as UTF-8: the bytes themselves when they are valid UTF-8, else through
// `fallback`.
std::string ArchiveNameToUtf8(std::string_view bytes, CodePage fallback);

// The letters that the DOS console page (850) and the Windows page (1252) both have and that
// names with German text use: Ä Ö Ü ß ä ö ü. Console archivers read and print these bytes;
// the exact pairs are kept wherever names and console lines cross between the two pages.
struct OemAnsiLetter {
    unsigned char oem;
    unsigned char ansi;
};
inline constexpr OemAnsiLetter kOemAnsiLetters[] = {
    {0x8E, 0xC4},  // Ä
    {0x99, 0xD6},  // Ö
    {0x9A, 0xDC},  // Ü
    {0xE1, 0xDF},  // ß
    {0x84, 0xE4},  // ä
    {0x94, 0xF6},  // ö
    {0x81, 0xFC},  // ü
};

// One byte across: a letter of the table becomes its counterpart, any other byte is kept.
constexpr unsigned char OemLetterToAnsi(unsigned char b) {
    for (const OemAnsiLetter& letter : kOemAnsiLetters)
        if (letter.oem == b) return letter.ansi;
    return b;
}
constexpr unsigned char AnsiLetterToOem(unsigned char b) {
    for (const OemAnsiLetter& letter : kOemAnsiLetters)
        if (letter.ansi == b) return letter.oem;
    return b;
}
// Every byte of `bytes` through OemLetterToAnsi.
std::string OemLettersToAnsi(std::string_view bytes);

}  // namespace pellora::namecodec
