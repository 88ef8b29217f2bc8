// SPDX-License-Identifier: MIT
#pragma once

#include "core/limits.h"

#include <array>
#include <vector>

namespace ardune {

// Which red events of a live stream call for the operator: a channel that
// turns red alerts once; it alerts again only after it was nominal, or
// after the operator acknowledged it. Records are fed as they arrive.
class RedLimitAlerts {
public:
    // Starts over (a new connection, new limits): every channel nominal,
    // nothing acknowledged. `table` may be null (no limits).
    void Reset(const limits::LimitTable* table);
    // Follows the next record; the red events among its events that alert.
    std::vector<limits::Event> Feed(const TelemetryRecord& record);
    // The operator has seen `channel`'s red state: its next red event alerts.
    void Acknowledge(int channel);
    bool acknowledged(int channel) const { return acknowledged_[static_cast<std::size_t>(channel)]; }
    // The state of the channel's last event.
    limits::State state(int channel) const { return tracker_.Confirmed(channel); }

private:
    limits::EventTracker tracker_;
    std::array<bool, kChannelCount> alerted_{};
    std::array<bool, kChannelCount> acknowledged_{};
};

} // namespace ardune
