// SPDX-License-Identifier: MIT
// Arbitrary bytes as a derived-channels file, evaluated on a fixed record
// with and without a record before it.
#include "derived/derived_values.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Values of every kind a record holds: zero, negative, fractions, large
// counters, and a NaN.
std::array<double, ardune::kChannelCount> FuzzRecord(double shift)
{
    std::array<double, ardune::kChannelCount> values{};
    for (std::size_t ch = 0; ch < values.size(); ++ch)
        values[ch] = (static_cast<double>(ch % 7) - 3) * 0.375 * static_cast<double>(ch) + shift;
    values[60] = 4294967295.0 + shift;
    values[13] = std::nan("");
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ardune::DerivedFile file = ardune::ParseDerived(text);
    // A refused file keeps nothing; a read one at most 50 channels, each id once, with the rules' names.
    if (!file.error.empty() && (!file.channels.empty() || !file.problems.empty()))
        __builtin_trap();
    if (file.channels.size() > static_cast<std::size_t>(ardune::kMaxDerivedChannels))
        __builtin_trap();
    std::array<bool, ardune::kMaxDerivedChannels + 1> seen{};
    for (const ardune::DerivedChannel& channel : file.channels) {
        if (channel.id < 1 || channel.id > ardune::kMaxDerivedChannels || seen[channel.id] || channel.name.empty() ||
            channel.expression.empty())
            __builtin_trap();
        seen[channel.id] = true;
    }
    for (const std::string& problem : file.problems)
        if (!problem.starts_with("derived.conf: "))
            __builtin_trap();

    static const std::array<double, ardune::kChannelCount> current = FuzzRecord(1);
    static const std::array<double, ardune::kChannelCount> previous = FuzzRecord(0);
    ardune::DerivedEvaluator evaluator(file);
    std::array<double, ardune::kMaxDerivedChannels> out{};
    for (const double* before : {previous.data(), static_cast<const double*>(nullptr)}) {
        evaluator.Evaluate(current, before, out);
        for (std::size_t k = 0; k < out.size(); ++k) {
            // Every value is a finite number or no value, and only defined ids have one.
            if (std::isinf(out[k]) || (!seen[k + 1] && !std::isnan(out[k])))
                __builtin_trap();
        }
    }
    return 0;
}
