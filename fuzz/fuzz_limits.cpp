// SPDX-License-Identifier: MIT
// Arbitrary bytes as a limits file.
#include "core/limits.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using ardune::limits::ChannelLimits;
using ardune::limits::State;

// Limits that were accepted are in order, and each belongs to the range
// inside it.
bool Consistent(const ChannelLimits& l)
{
    // Any limit that is NaN or infinite makes the channel inconsistent.
    const std::optional<double> all[] = {l.redLow, l.yellowLow, l.yellowHigh, l.redHigh};
    for (const std::optional<double>& limit : all)
        if (limit && !std::isfinite(*limit))
            return false;
    // On each side the red limit must lie strictly beyond the yellow one, and persist must be at
    // least 1. A side whose two limits are not both present is not ordered here.
    if ((l.redLow && l.yellowLow && !(*l.redLow < *l.yellowLow)) ||
        (l.redHigh && l.yellowHigh && !(*l.yellowHigh < *l.redHigh)) || l.persist < 1)
        return false;
    // A value equal to a yellow limit must still classify as Nominal, so the yellow band begins
    // strictly beyond the limit.
    if ((l.yellowLow && Classify(l, *l.yellowLow) != State::Nominal) ||
        (l.yellowHigh && Classify(l, *l.yellowHigh) != State::Nominal))
        return false;
    // A value equal to the red low limit must fall in the next band inward: YellowLow when a
    // yellow low limit exists, otherwise Nominal.
    if (l.redLow && Classify(l, *l.redLow) != (l.yellowLow ? State::YellowLow : State::Nominal))
        return false;
    if (l.redHigh && Classify(l, *l.redHigh) != (l.yellowHigh ? State::YellowHigh : State::Nominal))
        return false;
    // A NaN reading must never raise an alarm.
    return Classify(l, std::nan("")) == State::Nominal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The bytes are used as text as they stand. They are not NUL-terminated and may contain any
    // byte value.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ardune::limits::LimitTable table = ardune::limits::ParseLimits(text);
    for (const std::optional<ChannelLimits>& channel : table.channels)
        if (channel && !Consistent(*channel))
            __builtin_trap();
    // Problem lines may repeat but must never go backwards. They start at 1 and stop at size + 1,
    // because size bytes make at most size + 1 lines; for example, "\n\n" (2 bytes) has 3 lines.
    int previous = 0;
    for (const ardune::limits::LineProblem& problem : table.problems) {
        if (problem.line < previous || problem.line < 1 || static_cast<std::size_t>(problem.line) > size + 1)
            __builtin_trap();
        previous = problem.line;
    }
    return 0;
}
