/*
 * Converts between seconds since 1970 and the packed DOS date-time through the C library's
 * local-time calls.
 */
#include "ZuvFormat.h"

#include <ctime>

namespace zuv {

std::uint32_t UnixToDos(std::int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv {};
    if (!localtime_r(&tt, &tmv) || tmv.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00
    // tm_year counts from 1900, so the seven-bit year field spans 80 to 207, and earlier years get
    // the fixed fallback above. Seconds are stored halved: 59 comes back as 58.
    if (tmv.tm_year > 207) tmv.tm_year = 207;
    std::uint32_t date = ((tmv.tm_year - 80) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday;
    std::uint32_t time = (tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2);
    return (date << 16) | time;
}

std::int64_t DosToUnix(std::uint32_t dos) {
    struct tm tmv {};
    tmv.tm_year = ((dos >> 25) & 0x7F) + 80;
    tmv.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    tmv.tm_mday = (dos >> 16) & 0x1F;
    tmv.tm_hour = (dos >> 11) & 0x1F;
    tmv.tm_min = (dos >> 5) & 0x3F;
    tmv.tm_sec = (dos & 0x1F) * 2;
    tmv.tm_isdst = -1;
    if (tmv.tm_mon < 0 || tmv.tm_mon > 11 || tmv.tm_mday == 0) return 0;
    return static_cast<std::int64_t>(mktime(&tmv));
}

}  // namespace zuv
