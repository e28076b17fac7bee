#include "NameText.h"

#include <iconv.h>

#include <vector>

namespace plr::ace {
namespace {

bool IsUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

}  // namespace

std::string ToUtf8(const std::string& stored) {
    if (IsUtf8(stored)) return stored;
    iconv_t cd = iconv_open("UTF-8", "CP850");
    if (cd == iconv_t(-1)) {
        std::string plain = stored;  // no converter: keep ASCII, mark the rest
        for (char& c : plain)
            if (static_cast<unsigned char>(c) >= 0x80) c = '_';
        return plain;
    }
    std::vector<char> out(stored.size() * 4 + 4);
    char* in = const_cast<char*>(stored.data());
    size_t inLeft = stored.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    return std::string(out.data(), out.size() - outLeft);
}

}  // namespace plr::ace
