// SPDX-License-Identifier: MIT
#include "ui/limit_event_log.h"

#include <algorithm>
#include <vector>

namespace ardune {

void LimitEventLog::Reset(const limits::LimitTable* table)
{
    // The tracker starts again with every channel nominal, and positions count from zero again.
    tracker_.Reset(table);
    events_.clear();
    dropped_ = 0;
}

void LimitEventLog::Rebuild(const limits::LimitTable* table, const std::vector<const TelemetryRecord*>& records)
{
    Reset(table);
    // Each pointer must be non-null; the records are fed in the given order, which sets their
    // Event::record positions.
    for (const TelemetryRecord* record : records)
        tracker_.Feed(*record, events_);
}

std::size_t LimitEventLog::Feed(const TelemetryRecord& record)
{
    const std::size_t before = events_.size();
    tracker_.Feed(record, events_);
    // The count of events added is the growth of events_, because the tracker only appends.
    return events_.size() - before;
}

void LimitEventLog::DropOlderThan(int storeCount)
{
    const std::size_t fed = tracker_.Fed();
    const auto kept = static_cast<std::size_t>(std::max(0, storeCount));
    // Example: 1200 records fed and a store of 1000 give dropped_ = 200, so events of records 0 to
    // 199 go. A negative count keeps nothing, and a store holding all records fed drops none.
    dropped_ = fed > kept ? fed - kept : 0;
    std::erase_if(events_, [this](const limits::Event& e) { return e.record < dropped_; });
}

} // namespace ardune
