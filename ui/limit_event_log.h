// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/limits.h"

#include <cstddef>
#include <vector>

namespace ardune {

// The limit events of the records in the store, kept as the records come:
// a load gives them all at once, live reception one record at a time. The
// Limits window lists them and the red alerts follow the new ones; both
// read this one log.
class LimitEventLog {
public:
    // Starts over (a new connection): no records, every channel nominal.
    // `table` may be null (no limits).
    void Reset(const limits::LimitTable* table);
    // Starts over with the events of `records` (a load, or limits read again).
    void Rebuild(const limits::LimitTable* table, const std::vector<const TelemetryRecord*>& records);
    // Follows the next record; returns the number of events it added at the end of events().
    std::size_t Feed(const TelemetryRecord& record);
    // Forgets the events of the records the store dropped for newer ones,
    // now that it holds `storeCount` of the records fed.
    void DropOlderThan(int storeCount);

    // The events in order; Event::record counts the records fed since the
    // start, so the store's record n is at position n - 1 + firstInStore().
    const std::vector<limits::Event>& events() const { return events_; }
    // The position of the store's first record: records dropped so far.
    std::size_t firstInStore() const { return dropped_; }
    // The state of the channel's last event (Nominal before any).
    limits::State state(int channel) const { return tracker_.Confirmed(channel); }
    // The channels out of limits: those whose last event left them yellow or
    // red (what ardune-decode's check says too).
    limits::OutOfLimits outOfLimits() const { return tracker_.outOfLimits(); }

private:
    limits::EventTracker tracker_;
    std::vector<limits::Event> events_;
    std::size_t dropped_ = 0;
};

} // namespace ardune
