// SPDX-License-Identifier: MIT
// The derived values of a sequence of records, and the channel list a
// derived-channels file makes.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/passes.h"
#include "derived/derived_file.h"
#include "derived/derived_values.h"

#include <array>
#include <span>

namespace ardune {

// The channel list of `file`: the 100 of the table and the file's channels,
// each with its name, unit and display format, its expression as tooltip.
ChannelList ChannelListOf(const DerivedFile& file);

// Computes the derived slots of records fed in the order of their sequence
// (a batch in its order, the archive in time order, a live stream as it
// comes): passes split by reception time, pN read from the record fed
// before within the pass. One stream is used by one thread at a time.
class DerivedStream {
public:
    explicit DerivedStream(const DerivedFile& file, double passGapMinutes = kDefaultPassGapMinutes);

    // Sets Value[kChannelCount + K - 1] of `record`, the next record of the
    // sequence, to dK's value (NaN where it has none).
    void Feed(TelemetryRecord& record);
    // Takes `record` as the record before the next one fed without setting
    // its values: the one before a part of a sequence whose values are
    // computed (a span of the archive read from the middle of a pass).
    void Follow(const TelemetryRecord& record);
    // Starts the sequence over: the next record fed starts a pass.
    void Reset();

private:
    // The record fed or followed last is the record before the next.
    void keep(std::span<const double, kChannelCount> telemetry);

    DerivedEvaluator evaluator_;
    PassSplitter passes_;
    bool keepPrevious_;
    bool hasPrevious_ = false;
    std::array<double, kChannelCount> previous_{};
};

} // namespace ardune
