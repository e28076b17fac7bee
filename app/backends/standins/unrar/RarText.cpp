/*
 * Converts between byte and wide text for archive names and comments, and between time formats.
 * Utf8Encode and Utf8Decode are a strict UTF-8 pair that the other text functions build on:
 * WideFromBytes decodes the name codec's UTF-8 output, and NarrowComment re-encodes UTF-16 comment
 * units with Utf8Encode. DecodeRar4UnicodeName expands the old compact name encoding against the
 * plain name bytes, then joins surrogate pairs into single characters. The two time helpers stand
 * apart from the text code.
 */
#include "RarText.h"

#include "platform/namecodec/NameCodec.h"

namespace plr_unrar {

std::string Utf8Encode(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        // Each wchar_t is taken as one code point; values from 0x110000 up match no branch and are
        // left out of the output.
        auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes for 0x80 to 0x7FF: e.g. U+00E9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate is no character
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool Utf8Decode(const std::string& bytes, std::wstring& out) {
    // Decoding goes into a local string so that `out` is assigned only once the whole input has
    // passed.
    std::wstring result;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        std::uint32_t c;
        int more;
        // The lead byte sets how many continuation bytes follow (0 to 3); a lead of 0xF8 or above,
        // or a stray continuation byte, fails.
        if (b < 0x80) {
            c = b;
            more = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            more = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            more = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            more = 3;
        } else
            return false;
        // A sequence cut off by the end of the input fails: its last continuation byte sits at i +
        // more, which must lie inside the string.
        if (i + more >= bytes.size() && more > 0) return false;
        for (int k = 1; k <= more; ++k) {
            auto n = static_cast<std::uint8_t>(bytes[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        // Overlong forms and surrogates are not valid UTF-8.
        if ((more == 1 && c < 0x80) || (more == 2 && c < 0x800) || (more == 3 && c < 0x10000) || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        result += static_cast<wchar_t>(c);
        i += more + 1;
    }
    out = result;
    return true;
}

std::wstring WideFromBytes(const std::string& bytes) {
    // The name codec decides: UTF-8 when valid, else each byte as its own code point.
    std::wstring wide;
    // The return value is ignored: if the codec's output is not valid UTF-8, the result is empty.
    Utf8Decode(pellora::namecodec::ArchiveNameToUtf8(bytes, pellora::namecodec::CodePage::Latin1), wide);
    return wide;
}

// Expects zeroAt < size. After the zero byte come a high byte, used by mode 1 and by corrected
// runs, then groups of four two-bit modes, each group led by a flags byte read from its high bits:
// 0 is one byte as the character, 1 one byte plus the high byte, 2 a little-endian 16-bit unit, 3
// a run taken from the plain part.
std::wstring DecodeRar4UnicodeName(const std::uint8_t* data, std::size_t size, std::size_t zeroAt) {
    const std::uint8_t* plain = data;
    const std::size_t plainSize = zeroAt;
    const std::uint8_t* enc = data + zeroAt + 1;
    const std::size_t encSize = size - zeroAt - 1;
    // Output stops at 1024 units, even in the middle of a run.
    const std::size_t maxLen = 1024;
    std::wstring out;
    if (encSize == 0) return out;
    std::size_t pos = 0;
    const std::uint32_t high = enc[pos++];
    std::uint8_t flags = 0;
    int flagBits = 0;
    while (pos < encSize && out.size() < maxLen) {
        if (flagBits == 0) {
            flags = enc[pos++];
            flagBits = 8;
        }
        switch (flags >> 6) {
            case 0:
                if (pos >= encSize) return out;
                out += static_cast<wchar_t>(enc[pos++]);
                break;
            case 1:
                if (pos >= encSize) return out;
                out += static_cast<wchar_t>(enc[pos++] + (high << 8));
                break;
            case 2:
                if (pos + 1 >= encSize) return out;
                out += static_cast<wchar_t>(enc[pos] + (enc[pos + 1] << 8));
                pos += 2;
                break;
            default: {
                if (pos >= encSize) return out;
                // A length byte without the top bit copies len + 2 plain bytes at the same
                // positions as the output, zero past the plain part; e.g. 0x03 copies five. With
                // the top bit, a correction byte follows, and each copied byte gets it added
                // modulo 256 plus the high byte on top; e.g. 0x81 with correction 1 and high byte
                // 0 turns plain 'a' into 'b', three times.
                int len = enc[pos++];
                if (len & 0x80) {
                    if (pos >= encSize) return out;
                    const std::uint8_t correction = enc[pos++];
                    for (len = (len & 0x7F) + 2; len > 0 && out.size() < maxLen; --len) {
                        const std::size_t at = out.size();
                        const std::uint8_t base = at < plainSize ? plain[at] : 0;
                        out += static_cast<wchar_t>(((base + correction) & 0xFF) + (high << 8));
                    }
                } else {
                    for (len += 2; len > 0 && out.size() < maxLen; --len) {
                        const std::size_t at = out.size();
                        out += static_cast<wchar_t>(at < plainSize ? plain[at] : 0);
                    }
                }
                break;
            }
        }
        flags = static_cast<std::uint8_t>(flags << 2);
        flagBits -= 2;
    }
    // The stored units are UTF-16: a character beyond the first plane comes as a surrogate pair,
    // which is one character here (wchar_t holds any code point on this platform).
    std::wstring joined;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(out[i]);
        const auto next = i + 1 < out.size() ? static_cast<std::uint32_t>(out[i + 1]) : 0u;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // E.g. 0xD83D then 0xDE00 join to 0x1F600; an unpaired surrogate is kept as it is.
            joined += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            joined += out[i];
        }
    }
    return joined;
}

std::string NarrowComment(const std::string& stored) {
    std::string text = stored;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // Trailing zeros are removed before the inner-zero test, so narrow text padded with zeros
    // stays narrow; the even-size test uses the stored size. E.g. "A\0B\0" is even-sized and has a
    // zero inside "A\0B", so it decodes to "AB".
    if (stored.size() < 2 || stored.size() % 2 != 0 || text.find('\0') == std::string::npos) return text;
    std::wstring wide;
    for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
        std::uint32_t unit = static_cast<std::uint8_t>(stored[i]) | (static_cast<std::uint8_t>(stored[i + 1]) << 8);
        // A high surrogate joins the following unit only when that unit is a low surrogate;
        // otherwise it stays alone.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < stored.size()) {
            const std::uint32_t low =
                static_cast<std::uint8_t>(stored[i + 2]) | (static_cast<std::uint8_t>(stored[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A zero unit ends the comment.
        if (unit == 0) break;
        wide += static_cast<wchar_t>(unit);
    }
    return Utf8Encode(wide);
}

std::uint32_t DosTimeFromUnix(std::time_t moment) {
    std::tm t{};
    // A failed conversion or a year before 1980 gives (1 << 21) | (1 << 16): year offset 0, month
    // 1, day 1, time zero.
    if (!localtime_r(&moment, &t) || t.tm_year < 80) return (1u << 21) | (1u << 16);
    // The year field holds offsets 0 to 127 in seven bits, so later years clamp to tm_year 207.
    if (t.tm_year > 207) t.tm_year = 207;
    // Fields from high to low: year minus 1980 (7 bits), month (4), day (5), hour (5), minute (6),
    // seconds halved (5), so odd seconds round down.
    return (static_cast<std::uint32_t>(t.tm_year - 80) << 25) | (static_cast<std::uint32_t>(t.tm_mon + 1) << 21) |
           (static_cast<std::uint32_t>(t.tm_mday) << 16) | (static_cast<std::uint32_t>(t.tm_hour) << 11) |
           (static_cast<std::uint32_t>(t.tm_min) << 5) | static_cast<std::uint32_t>(t.tm_sec / 2);
}

std::time_t UnixFromFileTime(std::uint64_t fileTime) {
    // The count of 100 ns intervals between the two epochs; file times before the Unix epoch give
    // 0, and the rest is whole seconds, rounded down.
    const std::uint64_t epochDiff = 116444736000000000ULL;
    if (fileTime < epochDiff) return 0;
    return static_cast<std::time_t>((fileTime - epochDiff) / 10000000ULL);
}

}  // namespace plr_unrar
