// SPDX-License-Identifier: MIT
#include "core/utc_time.h"

#include <chrono>

namespace ardune {
namespace {

// A calendar date whose year can be negative or beyond 9999; formatting it is left to the caller.
struct CivilDate {
    std::int64_t year;
    unsigned month; // 1..12
    unsigned day;   // 1..31
};

// The proleptic Gregorian date of a day count since 1970-01-01
// (eras of 400 years, counted from March so that leap days come last).
CivilDate DateOfDays(std::int64_t days)
{
    // This shifts the count to start at 0000-03-01, and 146097 is the number of days in 400
    // Gregorian years. Trace for days = 0: the sum is 719468, era 4 and dayOfEra 135080. That
    // gives yearOfEra 369, dayOfYear 306 and shiftedMonth 10, so day 1, month 1 and year 369 +
    // 1600 + 1 = 1970.
    days += 719468;
    // Subtracting 146096 makes the division round down for counts before 0000-03-01, so dayOfEra
    // stays in 0..146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February belong to the March-based year before, so they add one to the year.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// This writes the lowest `width` decimal digits, zero-padded, into out[0..width), starting from
// the rightmost. Higher digits are dropped.
void PutDigits(char* out, std::int64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// The number of `width` digits at text[at], or -1 when one is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t width)
{
    // The caller must ensure that at + width <= text.size(). UtcSeconds checks the total length
    // first.
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string UtcText(std::int64_t unixSeconds)
{
    constexpr std::int64_t kDay = 86400;
    std::int64_t days = unixSeconds / kDay;
    std::int64_t second = unixSeconds % kDay;
    // Division truncates toward zero, so a negative time is moved into the previous day. For
    // example, -1 becomes day -1 at second 86399, which is "1969-12-31 23:59:59".
    if (second < 0) {
        second += kDay;
        --days;
    }
    const CivilDate date = DateOfDays(days);
    std::string text = "0000-00-00 00:00:00";
    PutDigits(text.data(), date.year, 4);
    PutDigits(text.data() + 5, date.month, 2);
    PutDigits(text.data() + 8, date.day, 2);
    PutDigits(text.data() + 11, second / 3600, 2);
    PutDigits(text.data() + 14, second / 60 % 60, 2);
    PutDigits(text.data() + 17, second % 60, 2);
    return text;
}

std::optional<std::int64_t> UtcSeconds(std::string_view text, LeapSecond leapSecond)
{
    if (text.size() != kUtcTextLength || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    // With NextMinute, second 60 passes the check and simply adds 60. So "2016-12-31 23:59:60"
    // gives the same count as "2017-01-01 00:00:00".
    const int lastSecond = leapSecond == LeapSecond::NextMinute ? 60 : 59;
    // Digits returns -1 for a non-digit field, so these range checks also reject non-digits.
    // Months above 12 and days beyond the month's length are caught by date.ok().
    if (year < 0 || month < 1 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > lastSecond)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok())
        return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool IsUtcText(std::string_view text)
{
    // UtcSeconds runs first, so text[10] is read only after the length has been found to be 19.
    // The default Reject mode also refuses second 60 here, and the check on text[10] refuses the
    // 'T' form.
    return UtcSeconds(text) && text[10] == ' ';
}

std::optional<std::string> BinaryTimestampText(std::span<const std::uint8_t> frame)
{
    constexpr std::size_t kBinaryTimestampLength = 9;
    if (frame.size() != kBinaryTimestampLength)
        return std::nullopt;
    std::uint64_t ms = 0;
    // Bytes 1 to 8 are read big-endian. The command byte at index 0 is not checked here.
    for (std::size_t i = 1; i < kBinaryTimestampLength; ++i)
        ms = ms << 8 | frame[i];
    // Keeping the instant within 2000 to 2099 also keeps UtcText within four-digit years. For
    // example, 946684800000 ms gives "2000-01-01 00:00:00".
    if (ms < kBinaryTimeFirstMs || ms >= kBinaryTimeEndMs)
        return std::nullopt;
    return UtcText(static_cast<std::int64_t>(ms / 1000));
}

} // namespace ardune
