// SPDX-License-Identifier: MIT
#include "core/valid_frame.h"

#include <cstddef>

namespace ardune {
namespace {

constexpr std::uint8_t kTimestampCommandByte = 9;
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

} // namespace

bool IsValidFrame(std::span<const std::uint8_t> frame)
{
    if (frame.empty())
        return false;
    if (frame[0] == kTimestampCommandByte)
        return frame.size() == kBinaryTimestampSize || frame.size() >= kShortestTextTimestampSize;
    if ((frame[0] & 0x0F) != 0)
        return false;
    return StartsWithAddressField(frame.subspan(1));
}

} // namespace ardune
