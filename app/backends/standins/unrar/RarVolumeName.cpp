#include "RarVolumeName.h"

#include <cctype>

namespace plr_unrar {

namespace {

// Counts the digits in [first, last) up by one; a carry out of the group widens it.
void IncrementDigits(std::string& s, std::size_t first, std::size_t last) {
    for (std::size_t i = last; i > first; --i) {
        char& c = s[i - 1];
        if (c != '9') {
            ++c;
            return;
        }
        c = '0';
    }
    s.insert(first, 1, '1');
}

}  // namespace

std::string NextVolumeName(const std::string& path, bool newNaming) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = path.size();

    if (newNaming) {
        // Last digit group before the extension; without one, fall back to the old scheme.
        std::size_t end = dot;
        while (end > nameStart && !std::isdigit(static_cast<unsigned char>(path[end - 1]))) --end;
        if (end > nameStart) {
            std::size_t begin = end;
            while (begin > nameStart && std::isdigit(static_cast<unsigned char>(path[begin - 1]))) --begin;
            std::string next = path;
            IncrementDigits(next, begin, end);
            return next;
        }
    }

    std::string next = path;
    const std::string ext = dot < path.size() ? path.substr(dot + 1) : std::string();
    if (ext.size() == 3 && std::isdigit(static_cast<unsigned char>(ext[1])) &&
        std::isdigit(static_cast<unsigned char>(ext[2]))) {
        // ".r00" .. ".r99", then ".s00" and on.
        std::string digits = ext.substr(1);
        char letter = ext[0];
        if (digits == "99") {
            digits = "00";
            ++letter;
        } else {
            IncrementDigits(digits, 0, 2);
        }
        next.replace(dot + 1, 3, std::string(1, letter) + digits);
        return next;
    }
    const bool upper = !ext.empty() && std::isupper(static_cast<unsigned char>(ext[0]));
    const std::string first = upper ? "R00" : "r00";
    if (dot < path.size())
        next.replace(dot + 1, std::string::npos, first);
    else
        next += "." + first;
    return next;
}

}  // namespace plr_unrar
