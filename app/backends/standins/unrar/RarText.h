#pragma once
// Name and time conversions shared by the header reader.
#include <cstdint>
#include <ctime>
#include <string>

namespace plr_unrar {

// UTF-8 text of a wide string.
std::string Utf8Encode(const std::wstring& text);

// Decodes UTF-8; false (and `out` untouched) when the bytes are not valid UTF-8.
bool Utf8Decode(const std::string& bytes, std::wstring& out);

// Wide form of stored name bytes: UTF-8 when valid, else one character per byte.
std::wstring WideFromBytes(const std::string& bytes);

// The wide name of an old-format header with the Unicode flag: the plain part, a zero byte,
// then the compact Unicode encoding that refers back to the plain part.
std::wstring DecodeRar4UnicodeName(const std::uint8_t* data, std::size_t size, std::size_t zeroAt);

// Comments of versions 2.9 to 4 may be stored as UTF-16 (little-endian); those come back
// as UTF-8, anything else unchanged. Narrow text never holds a zero byte, so an even-sized
// comment with one before its end is taken as UTF-16.
std::string NarrowComment(const std::string& stored);

// Packed DOS date-time (date high, time low) of a moment, in local time; years before
// 1980 give 1980-01-01 00:00 because the packed form cannot hold them.
std::uint32_t DosTimeFromUnix(std::time_t moment);

// Seconds since 1970 of a Windows file time (100 ns units since 1601).
std::time_t UnixFromFileTime(std::uint64_t fileTime);

}  // namespace plr_unrar
