// SPDX-License-Identifier: MIT
// Passes: runs of records received close together in time, as a ground
// station hears the satellite once per overflight.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ardune {

// Records whose reception times are at most this many minutes apart belong
// to one pass (PASS_GAP_MIN in conf.ini, --pass-gap).
inline constexpr double kDefaultPassGapMinutes = 20;

// The minutes of a pass gap written as a decimal number greater than 0 with
// '.' as the separator whatever the locale ("20", "7.5"); nothing for any
// other text (no sign, exponent, comma, nan or inf).
std::optional<double> ParsePassGapMinutes(std::string_view text);

// Splits a sequence of records into passes, fed record by record in the
// order of the sequence.
class PassSplitter {
public:
    explicit PassSplitter(double gapMinutes = kDefaultPassGapMinutes);

    // Feeds the next record by its reception time text (RxTime); returns
    // whether it starts a new pass. The first record fed starts one; a later
    // record with a readable time starts one when it lies more than the gap
    // from the last readable time fed before it (either way in time). A
    // record without a readable time, or with no readable time before it,
    // stays in the pass of the record before it.
    bool StartsPass(std::string_view rxTime);
    // Forgets every record fed: the next one starts a pass.
    void Reset();

    double gapMinutes() const { return gapMinutes_; }

private:
    double gapSeconds_;
    double gapMinutes_;
    bool fedAny_ = false;
    std::optional<std::int64_t> lastSeconds_; // the last readable time fed
};

} // namespace ardune
