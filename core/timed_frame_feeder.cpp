// SPDX-License-Identifier: MIT
#include "core/timed_frame_feeder.h"

#include <algorithm>

namespace ardune {

// frame_ holds kMaxFrameLen bytes so that payload() leaves kMaxPayload bytes of room after the
// command byte at index 0.
TimedFrameFeeder::TimedFrameFeeder(DecoderState& state, WindowHooks& hooks, KissStreamDecoder::FrameObserver observer)
    : state_(state), hooks_(hooks), observer_(std::move(observer)), frame_(kMaxFrameLen, 0)
{
    timestamp_.reserve(32); // command byte and "YYYY-MM-DD HH:MM:SS"
}

void TimedFrameFeeder::Feed(std::uint64_t offset, std::string_view time, std::size_t length)
{
    // The time text is cut to kMaxPayload bytes, so the timestamp frame fits the same length limit
    // as a data frame.
    if (!time.empty()) {
        timestamp_.assign(1, kTimestampCommand);
        timestamp_.insert(timestamp_.end(), time.begin(), time.begin() + std::min(time.size(), kMaxPayload));
        Handle(offset, timestamp_);
    }
    // The command byte is set again on every call because callers write only from payload() on.
    frame_[0] = 0;
    // The length is clamped the same way, so no frame can run past the end of frame_.
    Handle(offset, std::span<const std::uint8_t>(frame_.data(), 1 + std::min(length, kMaxPayload)));
}

void TimedFrameFeeder::Handle(std::uint64_t offset, std::span<const std::uint8_t> frame)
{
    // The observer runs after HandleFrame, so it sees the state as the frame left it.
    HandleFrame(state_, hooks_, frame);
    if (observer_)
        observer_(offset, state_);
}

} // namespace ardune
