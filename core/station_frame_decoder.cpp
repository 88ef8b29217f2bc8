// SPDX-License-Identifier: MIT
#include "core/station_frame_decoder.h"

#include "core/utc_time.h"

#include <algorithm>
#include <cstring>

namespace ardune {
namespace {

// Empty text counts as not all digits, so an empty observation number or a bare "_" suffix is
// rejected.
bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::string> StationFrameTime(std::string_view fileName)
{
    constexpr std::string_view kPrefix = "data_";
    if (fileName.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    fileName.remove_prefix(kPrefix.size());
    const std::size_t observationEnd = fileName.find('_');
    // The observation number runs up to the first underscore after "data_" and must be one or more
    // digits.
    if (observationEnd == std::string_view::npos || !AllDigits(fileName.substr(0, observationEnd)))
        return std::nullopt;
    fileName.remove_prefix(observationEnd + 1);
    if (fileName.size() < kUtcTextLength)
        return std::nullopt;
    const std::string_view suffix = fileName.substr(kUtcTextLength);
    // After the time text, only nothing or "_" followed by digits may remain.
    if (!suffix.empty() && (suffix[0] != '_' || !AllDigits(suffix.substr(1))))
        return std::nullopt;
    // YYYY-MM-DDTHH-MM-SS -> YYYY-MM-DD HH:MM:SS
    std::string time(fileName.substr(0, kUtcTextLength));
    // Positions 10, 13 and 16 hold the station form's separators; IsUtcText then checks the digits
    // and that the instant is real.
    if (time[10] != 'T' || time[13] != '-' || time[16] != '-')
        return std::nullopt;
    time[10] = ' ';
    time[13] = ':';
    time[16] = ':';
    if (!IsUtcText(time))
        return std::nullopt;
    return time;
}

StationFrameDecoder::StationFrameDecoder(DecoderState& state, WindowHooks& hooks, std::string time,
                                         KissStreamDecoder::FrameObserver observer)
    : hooks_(hooks), feeder_(state, hooks, std::move(observer)), time_(std::move(time))
{}

void StationFrameDecoder::Feed(std::span<const std::uint8_t> chunk)
{
    constexpr std::size_t kLimit = TimedFrameFeeder::kMaxPayload;
    if (chunk.empty())
        return;
    // Bytes go straight into the feeder's payload buffer, only up to kMaxPayload; the rest are
    // dropped.
    if (length_ < kLimit)
        std::memcpy(feeder_.payload() + length_, chunk.data(), std::min(chunk.size(), kLimit - length_));
    // Length stops at kMaxPayload + 1, which marks an overlong file: with limit L, feeding L bytes
    // and then 5 more leaves L + 1.
    length_ = std::min(length_ + chunk.size(), kLimit + 1);
}

void StationFrameDecoder::Finish()
{
    if (length_ > TimedFrameFeeder::kMaxPayload) {
        ++badLines_;
        firstBadLine_ = "frame too long";
        hooks_.AppendDebugLine(firstBadLine_);
    } else if (length_ > 0) {
        feeder_.Feed(0, time_, length_);
    }
    // Resetting makes a repeated Finish hand on nothing.
    length_ = 0;
}

} // namespace ardune
