// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/kiss_reader.h"
#include "core/window_hooks.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ardune {

// Hands the frames of a source that is not KISS (a SatNOGS export line, a
// station's frame file) to HandleFrame as a KISS capture would carry them: a
// timestamp frame with the reception time, then a data frame of command byte
// 0 followed by the AX.25 bytes. So a 262-byte AX.25 frame becomes a 263-byte
// telemetry frame, and everything after HandleFrame never learns the source.
class TimedFrameFeeder {
public:
    // The most AX.25 bytes one data frame can carry (FrameLen is 16-bit).
    static constexpr std::size_t kMaxPayload = kMaxFrameLen - 1;

    TimedFrameFeeder(DecoderState& state, WindowHooks& hooks, KissStreamDecoder::FrameObserver observer = {});

    // Where the caller puts the AX.25 bytes of the next frame (kMaxPayload
    // bytes of room), before calling Feed with their count.
    std::uint8_t* payload() { return frame_.data() + 1; }

    // Handles a timestamp frame holding `time` (none when it is empty), then
    // the data frame of the first `length` (1 to kMaxPayload) payload bytes.
    // The observer sees both, with `offset`, the position of the item in its
    // source.
    void Feed(std::uint64_t offset, std::string_view time, std::size_t length);

private:
    void Handle(std::uint64_t offset, std::span<const std::uint8_t> frame);

    DecoderState& state_;
    WindowHooks& hooks_;
    KissStreamDecoder::FrameObserver observer_;
    std::vector<std::uint8_t> frame_;     // command byte 0 and the payload
    std::vector<std::uint8_t> timestamp_; // command byte 9 and the time text
};

} // namespace ardune
