// SPDX-License-Identifier: MIT
#include "core/frame_facts.h"

#include "core/utc_time.h"

#include <algorithm>

namespace ardune {
namespace {

constexpr std::size_t kBinaryTimestampSize = 9;
constexpr std::size_t kShortestTextTimestampSize = 20;
constexpr std::size_t kAddressSize = 7;
constexpr std::size_t kFewestAddresses = 2;
constexpr std::size_t kMostAddresses = 10;

// The AX.25 address field at the start of `bytes`: it ends with the first
// address whose last byte has bit 0 set.
bool StartsWithAddressField(std::span<const std::uint8_t> bytes)
{
    for (std::size_t count = 1; count <= kMostAddresses; ++count) {
        if (bytes.size() < count * kAddressSize)
            return false;
        const std::span<const std::uint8_t> address = bytes.subspan((count - 1) * kAddressSize, kAddressSize);
        for (std::size_t i = 0; i + 1 < kAddressSize; ++i)
            if (address[i] & 1)
                return false;
        if (address[kAddressSize - 1] & 1)
            return count >= kFewestAddresses;
    }
    return false;
}

// Whether a timestamp frame names a time this program reads: a binary one
// in its years, or a text whose first kRxTimeLength characters UtcSeconds
// reads. A length alone lets about 15 pieces of every megabyte of random
// bytes pass.
bool IsReadableTimestamp(std::span<const std::uint8_t> frame)
{
    if (frame.size() == kBinaryTimestampSize)
        return BinaryTimestampText(frame).has_value();
    if (frame.size() < kShortestTextTimestampSize)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(frame.data()) + 1, kRxTimeLength);
    return UtcSeconds(text).has_value();
}

} // namespace

FrameKind KindOfFrame(std::uint8_t command, std::size_t length)
{
    if (command == kTimestampCommand)
        return FrameKind::Timestamp;
    return length == static_cast<std::size_t>(kTelemetryFrameLen) ? FrameKind::Telemetry : FrameKind::Data;
}

FrameKind KindOfFrame(std::span<const std::uint8_t> frame)
{
    return frame.empty() ? FrameKind::Data : KindOfFrame(frame[0], frame.size());
}

bool IsValidFrame(std::span<const std::uint8_t> frame)
{
    if (frame.empty())
        return false;
    if (KindOfFrame(frame) == FrameKind::Timestamp)
        return IsReadableTimestamp(frame);
    if ((frame[0] & 0x0F) != 0)
        return false;
    return StartsWithAddressField(frame.subspan(1));
}

FrameFacts FactsOf(std::span<const std::uint8_t> frame)
{
    return {KindOfFrame(frame), IsValidFrame(frame)};
}

void AssignTimestampText(std::span<const std::uint8_t> frame, std::string& text)
{
    if (std::optional<std::string> binary = BinaryTimestampText(frame)) {
        text = std::move(*binary);
        return;
    }
    const std::size_t available = std::min<std::size_t>(frame.empty() ? 0 : frame.size() - 1, kRxTimeLength);
    text.assign(reinterpret_cast<const char*>(frame.data()) + (frame.empty() ? 0 : 1), available);
}

} // namespace ardune
