// SPDX-License-Identifier: MIT
#include "ui/record_search.h"

#include "core/utc_time.h"
#include "ui/chart/chart_view.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace ardune {
namespace {

constexpr std::int64_t kDay = 86400;

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A whole number of digits only; nothing for any other text or one too long.
std::optional<int> Number(std::string_view text)
{
    int value = 0;
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<std::int64_t> ReceptionSeconds(const DecoderState& state, int record)
{
    return ParseReceptionTime(state.Records[static_cast<std::size_t>(record)].RxTime);
}

// The record received nearest at or after `moment`; 0 when none.
int FirstRecordFrom(const DecoderState& state, std::int64_t moment)
{
    int found = 0;
    std::int64_t foundSeconds = 0;
    for (int n = 1; n <= state.Count(); ++n) {
        const auto seconds = ReceptionSeconds(state, n);
        if (seconds && *seconds >= moment && (found == 0 || *seconds < foundSeconds)) {
            found = n;
            foundSeconds = *seconds;
        }
    }
    return found;
}

// Where a time of day is counted from: the shown record's reception time,
// or the earliest one of the store when the shown record has none.
std::optional<std::int64_t> TimeOfDayBase(const DecoderState& state, int shownRecord)
{
    if (shownRecord >= 1 && shownRecord <= state.Count()) {
        if (const auto seconds = ReceptionSeconds(state, shownRecord))
            return seconds;
    }
    std::optional<std::int64_t> earliest;
    for (int n = 1; n <= state.Count(); ++n) {
        const auto seconds = ReceptionSeconds(state, n);
        if (seconds && (!earliest || *seconds < *earliest))
            earliest = seconds;
    }
    return earliest;
}

// The next moment at or after `base` whose time of day is `timeOfDay`.
std::int64_t NextOccurrence(std::int64_t base, int timeOfDay)
{
    const std::int64_t midnight = base - ((base % kDay) + kDay) % kDay;
    const std::int64_t moment = midnight + timeOfDay;
    return moment >= base ? moment : moment + kDay;
}

RecordSearch FindTimeOfDay(const DecoderState& state, std::string_view text, int timeOfDay, int shownRecord)
{
    const auto base = TimeOfDayBase(state, shownRecord);
    if (!base)
        return {0, "no record has a reception time", {}};
    const std::int64_t moment = NextOccurrence(*base, timeOfDay);
    std::string takenAs = UtcText(moment);
    if (const int n = FirstRecordFrom(state, moment))
        return {n, {}, std::move(takenAs)};
    return {0, "no record at or after " + std::string(text) + " (" + takenAs + ")", takenAs};
}

// Seconds since 1970 of a date and time "YYYY-MM-DD hh:mm:ss" or, the
// seconds left out, "YYYY-MM-DD hh:mm" (a "T" may stand for the blank).
std::optional<std::int64_t> ParseDateTime(std::string_view text)
{
    constexpr std::size_t kWithoutSeconds = kUtcTextLength - 3;
    if (text.size() == kWithoutSeconds) { // made whole in place (GCC 12 misreads string + ":00" here)
        std::array<char, kUtcTextLength> whole{};
        std::copy(text.begin(), text.end(), whole.begin());
        std::copy_n(":00", 3, whole.begin() + kWithoutSeconds);
        return ParseReceptionTime(std::string_view(whole.data(), whole.size()));
    }
    if (text.size() == kUtcTextLength)
        return ParseReceptionTime(text);
    return std::nullopt;
}

} // namespace

std::optional<int> ParseTimeOfDay(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2)
        return std::nullopt;
    const auto hour = Number(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (rest.size() != 2 && (rest.size() != 5 || rest[2] != ':'))
        return std::nullopt;
    const auto minute = Number(rest.substr(0, 2));
    const auto second = rest.size() == 5 ? Number(rest.substr(3, 2)) : std::optional<int>(0);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    return *hour * 3600 + *minute * 60 + *second;
}

RecordSearch FindRecord(const DecoderState& state, std::string_view text, int shownRecord)
{
    text = Trim(text);
    const int count = state.Count();
    if (count == 0)
        return {0, "no records loaded", {}};
    std::string_view number = text;
    if (!number.empty() && number.front() == '#')
        number = Trim(number.substr(1));
    if (const auto n = Number(number)) {
        if (*n >= 1 && *n <= count)
            return {*n, {}, {}};
        return {0, "no record " + std::string(number) + ": the records are 1 to " + std::to_string(count), {}};
    }
    if (const auto time = ParseTimeOfDay(text))
        return FindTimeOfDay(state, text, *time, shownRecord);
    if (const auto moment = ParseDateTime(text)) {
        if (const int n = FirstRecordFrom(state, *moment))
            return {n, {}, {}};
        return {0, "no record at or after " + std::string(text), {}};
    }
    return {0, "not a record number or a time: " + std::string(text), {}};
}

} // namespace ardune
