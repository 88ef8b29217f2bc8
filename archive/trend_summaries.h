// SPDX-License-Identifier: MIT
#pragma once

// The trend summaries: for every channel, the count, lowest, highest and sum
// of the records of each hour and each day (trend_summary), so that a trend
// over months reads a few thousand rows instead of decoding millions of
// frames. Triggers on frame list the hours whose frames came, went or moved
// (trend_stale); Update makes those hours again from their frames, and the
// days they lie in from their hours.

#include "archive/statement.h"
#include "archive/trend.h"
#include "core/decoder_state.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <functional>

namespace ardune::archive {

// The summary of `channel`'s day starting at `day`, summed from its hours by
// `sumDay`: "SELECT sum(count), min(min), max(max), sum(sum) FROM ... WHERE
// level = hour AND channel = ?1 AND start >= ?2 AND start < ?3" over the
// table the summaries live in (the archive's, or a cache's). An empty
// summary when no hour has records; SQLite's code (SQLITE_ROW when read).
int SumDayOfHours(Statement& sumDay, int channel, std::int64_t day, Summary& summary);

class TrendSummaries {
public:
    int Prepare(sqlite3* db);
    void Finalize();

    // Whether any hour waits to be made again.
    int Stale(bool& stale);
    // How many hours wait.
    int StaleHours(std::int64_t& hours);

    // Inside a transaction: makes again the stale hours of the first day
    // that has any, then that day; `hours` = how many hours were made (0:
    // nothing was stale). `decode` gives the records.
    int UpdateFirstStaleDay(const DecodeRecords& decode, std::int64_t& hours);

    // The summaries of `channel` at `level` whose stretches start in
    // [fromS, toS), in time order.
    int ForEach(int level, int channel, std::int64_t fromS, std::int64_t toS,
                const std::function<void(const Summary&)>& each);
    // The records counted by the summaries of `level` starting in [fromS, toS).
    int Count(int level, std::int64_t fromS, std::int64_t toS, std::int64_t& count);

private:
    int MakeHour(std::int64_t hour, const DecodeRecords& decode);
    int MakeDay(std::int64_t day);
    int Put(int level, int channel, std::int64_t start, const Summary& summary);

    Statement firstStale_, staleOfDay_, removeStale_, anyStale_, countStale_;
    Statement put_, remove_, select_, count_, sumDay_;
};

} // namespace ardune::archive
