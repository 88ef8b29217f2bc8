// SPDX-License-Identifier: MIT
#pragma once

#include "core/limits.h"

#include <array>
#include <span>
#include <vector>

namespace ardune {

// Which red events of a live stream call for the operator: a channel that
// turns red alerts once; it alerts again only after it was nominal, or
// after the operator acknowledged it. The events come from the limit event
// log as the records arrive.
class RedLimitAlerts {
public:
    // Starts over (a new connection): every channel nominal, nothing acknowledged.
    void Reset();
    // Follows the events of the next record; the red ones among them that alert.
    std::vector<limits::Event> Follow(std::span<const limits::Event> events);
    // The operator has seen `channel`'s red state: its next red event alerts.
    void Acknowledge(int channel);
    bool acknowledged(int channel) const { return acknowledged_[static_cast<std::size_t>(channel)]; }

private:
    std::array<bool, kAllChannelCount> alerted_{};
    std::array<bool, kAllChannelCount> acknowledged_{};
};

} // namespace ardune
