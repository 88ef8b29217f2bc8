// SPDX-License-Identifier: MIT
#include "core/pass_overlay.h"

#include "core/utc_time.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace ardune {

// The splitter is built from minutes and keeps its own seconds for comparing times.
PassOverlayBuilder::PassOverlayBuilder(int slot, double gapMinutes) : slot_(slot), passes_(gapMinutes) {}

bool PassOverlayBuilder::Add(const TelemetryRecord& record, int number)
{
    // The splitter's first call always starts a pass, so curves_ holds a curve before back()
    // below.
    if (passes_.StartsPass(record.RxTime))
        curves_.push_back(OverlayCurve{static_cast<int>(curves_.size()), std::nullopt, {}, {}, {}});
    OverlayCurve& curve = curves_.back();
    const std::optional<std::int64_t> seconds = UtcSeconds(record.RxTime);
    if (!seconds)
        return false;
    // The start is the first readable time of the pass even when its value is not finite, so later
    // points are measured from it.
    if (!curve.start)
        curve.start = seconds;
    const double value = record.Value[static_cast<std::size_t>(slot_)];
    if (!std::isfinite(value))
        return false;
    // With a start of 1000 s, a record at 1090 s becomes a point at 90.
    curve.seconds.push_back(static_cast<double>(*seconds - *curve.start));
    curve.values.push_back(value);
    curve.records.push_back(number);
    return true;
}

void PassOverlayBuilder::Reset()
{
    passes_.Reset();
    curves_.clear();
}

std::vector<int> ChosenPasses(int passCount, int last, const std::optional<std::vector<int>>& list)
{
    std::vector<int> chosen;
    // With a list, `last` is ignored; numbers outside 1..passCount are dropped, then the rest
    // sorted and made unique: {3, 1, 3, 9} with 4 passes gives {0, 2}.
    if (list) {
        for (const int number : *list) {
            if (number >= 1 && number <= passCount)
                chosen.push_back(number - 1);
        }
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        return chosen;
    }
    // Passes 10 and last 3 choose 7, 8, 9; a negative `last` chooses none and one above passCount
    // chooses all.
    for (int pass = std::max(0, passCount - std::max(0, last)); pass < passCount; ++pass)
        chosen.push_back(pass);
    return chosen;
}

namespace {

// The whole number at the start of `text`, taken off it; nothing without digits.
std::optional<int> TakePassNumber(std::string_view& text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars fails on overflow; 0 is refused because passes count from 1.
    if (error != std::errc() || end == text.data() || number < 1)
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return number;
}

} // namespace

std::optional<std::vector<int>> ParsePassList(std::string_view text)
{
    // A range may name at most this many passes, so a typing slip cannot
    // make a list of millions.
    constexpr int kMaxRange = 100000;
    std::vector<int> passes;
    const auto skipSeparators = [&text] {
        while (!text.empty() && (text.front() == ',' || text.front() == ' '))
            text.remove_prefix(1);
    };
    skipSeparators();
    while (!text.empty()) {
        // A leading sign is refused here, since from_chars would take '-' for an int.
        if (text.front() == '-' || text.front() == '+')
            return std::nullopt;
        const std::optional<int> first = TakePassNumber(text);
        if (!first)
            return std::nullopt;
        int lastNumber = *first;
        // A '-' right after a number makes a range: "3-5" adds 3, 4 and 5.
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            const std::optional<int> second = TakePassNumber(text);
            // A reversed range or one naming kMaxRange or more passes refuses the whole list:
            // "1-100000" spans 100000 and fails.
            if (!second || *second < *first || *second - *first >= kMaxRange)
                return std::nullopt;
            lastNumber = *second;
        }
        for (int n = *first; n <= lastNumber; ++n)
            passes.push_back(n);
        // After a number or a range only a separator or the end may follow, so "3x" and "3-5-7"
        // fail.
        if (!text.empty() && text.front() != ',' && text.front() != ' ')
            return std::nullopt;
        skipSeparators();
    }
    // Empty text or separators alone give no pass and so nothing.
    if (passes.empty())
        return std::nullopt;
    return passes;
}

} // namespace ardune
