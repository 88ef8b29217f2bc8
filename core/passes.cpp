// SPDX-License-Identifier: MIT
#include "core/passes.h"

#include "core/utc_time.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace ardune {

std::optional<double> ParsePassGapMinutes(std::string_view text)
{
    // Digits with at most one '.', a digit on at least one side of it.
    bool digit = false;
    bool point = false;
    // This scan refuses signs, "nan" and "inf" before from_chars sees the text, since from_chars
    // would take them.
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    double minutes = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), minutes, std::chars_format::fixed);
    // "0" and "0.0" fail the test minutes <= 0; the end check refuses any text from_chars left
    // unread.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(minutes) || minutes <= 0)
        return std::nullopt;
    return minutes;
}

// gapMinutes() gives back the value as given, while times are compared in seconds: 7.5 minutes is
// 450 seconds.
PassSplitter::PassSplitter(double gapMinutes) : gapSeconds_(gapMinutes * 60), gapMinutes_(gapMinutes) {}

bool PassSplitter::StartsPass(std::string_view rxTime)
{
    const std::optional<std::int64_t> seconds = UtcSeconds(rxTime);
    // fedAny_ is set for every record, readable or not, so only the very first record fed starts a
    // pass without a readable time.
    const bool first = !fedAny_;
    fedAny_ = true;
    if (!seconds)
        return first;
    // The difference is taken either way, so a jump back in time beyond the gap also starts a
    // pass; with no earlier readable time there is no gap.
    const bool gap = lastSeconds_ && std::abs(static_cast<double>(*seconds - *lastSeconds_)) > gapSeconds_;
    // Only a readable time becomes the reference for the records after it.
    lastSeconds_ = seconds;
    return first || gap;
}

void PassSplitter::Reset()
{
    fedAny_ = false;
    lastSeconds_.reset();
}

} // namespace ardune
