// printf-style filling of the message templates.
#pragma once
#include <cstdio>
#include <string>

namespace dorvex {

// Measures the output with a first snprintf into no buffer, then formats into a string one byte
// longer for the terminator and trims it; a zero or negative length gives an empty string.
template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    int n = std::snprintf(nullptr, 0, pattern, args...);
    if (n <= 0) return std::string();
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, args...);
    out.resize(size_t(n));
    return out;
}

}  // namespace dorvex
