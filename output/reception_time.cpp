// SPDX-License-Identifier: MIT
#include "reception_time.h"

#include <chrono>

namespace ardune {
namespace {

constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

// The number of `width` digits at `p`, or -1.
int Digits(std::string_view text, std::size_t p, std::size_t width)
{
    int n = 0;
    for (std::size_t i = p; i < p + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

} // namespace

std::optional<std::int64_t> ReceptionSeconds(std::string_view t)
{
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || (t[10] != ' ' && t[10] != 'T') || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    const int year = Digits(t, 0, 4);
    const int month = Digits(t, 5, 2);
    const int day = Digits(t, 8, 2);
    const int hour = Digits(t, 11, 2);
    const int minute = Digits(t, 14, 2);
    const int second = Digits(t, 17, 2);
    if (year < kFirstYear || year > kLastYear || month < 1 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return std::nullopt;
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<std::string> ReceptionIsoText(std::string_view rxTime)
{
    if (!ReceptionSeconds(rxTime))
        return std::nullopt;
    std::string iso(rxTime);
    iso[10] = 'T';
    iso += 'Z';
    return iso;
}

} // namespace ardune
