// SPDX-License-Identifier: MIT
#include "ui/record_search.h"

#include "ui/chart/chart_view.h"

#include <algorithm>
#include <charconv>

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

// The first record whose reception time passes `reached`.
template <typename Reached> RecordSearch FirstRecord(const DecoderState& state, Reached reached, std::string_view text)
{
    for (int n = 1; n <= state.Count(); ++n) {
        const auto seconds = ParseReceptionTime(state.Records[static_cast<std::size_t>(n)].RxTime);
        if (seconds && reached(*seconds))
            return {n, {}};
    }
    return {0, "no record at or after " + std::string(text)};
}

// Midnight before the first readable reception time.
std::optional<std::int64_t> FirstDay(const DecoderState& state)
{
    for (int n = 1; n <= state.Count(); ++n) {
        if (const auto seconds = ParseReceptionTime(state.Records[static_cast<std::size_t>(n)].RxTime))
            return *seconds - ((*seconds % kDay) + kDay) % kDay;
    }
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

RecordSearch FindRecord(const DecoderState& state, std::string_view text)
{
    text = Trim(text);
    const int count = state.Count();
    if (count == 0)
        return {0, "no records loaded"};
    std::string_view number = text;
    if (!number.empty() && number.front() == '#')
        number = Trim(number.substr(1));
    if (const auto n = Number(number)) {
        if (*n >= 1 && *n <= count)
            return {*n, {}};
        return {0, "no record " + std::string(number) + ": the records are 1 to " + std::to_string(count)};
    }
    if (const auto time = ParseTimeOfDay(text)) {
        const auto start = FirstDay(state);
        if (!start)
            return {0, "no record has a reception time"};
        return FirstRecord(
            state, [t = *start + *time](std::int64_t s) { return s >= t; }, text);
    }
    if (const auto moment = ParseReceptionTime(text); moment && text.size() == 19) {
        return FirstRecord(
            state, [t = *moment](std::int64_t s) { return s >= t; }, text);
    }
    return {0, "not a record number or a time: " + std::string(text)};
}

} // namespace ardune
