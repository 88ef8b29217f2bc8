// SPDX-License-Identifier: MIT
#pragma once

#include "core/timed_frame_feeder.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ardune {

// The reception time of a SatNOGS station's frame file from its name,
// "data_<observation>_<YYYY-MM-DDTHH-MM-SS>" with an optional "_<N>" after it:
// "YYYY-MM-DD HH:MM:SS". Nothing when the name has another form or names no
// real instant. `fileName` is the name alone, without folders.
std::optional<std::string> StationFrameTime(std::string_view fileName);

// Reads one station frame file, fed in chunks: the whole file is one raw
// AX.25 frame. Finish hands it on as a timestamp frame with `time` (none when
// empty) and a data frame of command byte 0 and the file's bytes
// (TimedFrameFeeder). An empty file gives nothing; a file of more than
// TimedFrameFeeder::kMaxPayload bytes is skipped as a bad line ("frame too
// long"). Memory stays bounded whatever the file's size.
class StationFrameDecoder {
public:
    StationFrameDecoder(DecoderState& state, WindowHooks& hooks, std::string time,
                        KissStreamDecoder::FrameObserver observer = {});

    void Feed(std::span<const std::uint8_t> chunk);
    void Finish();

    std::int64_t badLines() const { return badLines_; }
    // The debug line of a file that was too long; empty otherwise.
    const std::string& firstBadLine() const { return firstBadLine_; }

private:
    WindowHooks& hooks_;
    TimedFrameFeeder feeder_;
    std::string time_;
    std::size_t length_ = 0; // bytes fed; counting stops past the limit
    std::int64_t badLines_ = 0;
    std::string firstBadLine_;
};

} // namespace ardune
