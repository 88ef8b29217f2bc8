// SPDX-License-Identifier: MIT
#include "archive/trend_summaries.h"

#include <algorithm>
#include <vector>

namespace ardune::archive {

int TrendSummaries::Prepare(sqlite3* db)
{
    const std::pair<Statement*, const char*> all[] = {
        {&firstStale_, "SELECT start FROM trend_stale ORDER BY start LIMIT 1"},
        {&staleOfDay_, "SELECT start FROM trend_stale WHERE start>=?1 AND start<?2 ORDER BY start"},
        {&removeStale_, "DELETE FROM trend_stale WHERE start>=?1 AND start<?2"},
        {&anyStale_, "SELECT EXISTS(SELECT 1 FROM trend_stale)"},
        {&countStale_, "SELECT count(*) FROM trend_stale"},
        {&put_, "INSERT OR REPLACE INTO trend_summary(level, channel, start, count, min, max, sum) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&remove_, "DELETE FROM trend_summary WHERE level=?1 AND channel=?2 AND start=?3"},
        {&select_, "SELECT start, count, min, max, sum FROM trend_summary "
                   "WHERE level=?1 AND channel=?2 AND start>=?3 AND start<?4 ORDER BY start"},
        {&count_, "SELECT coalesce(sum(count), 0) FROM trend_summary "
                  "WHERE level=?1 AND channel=0 AND start>=?2 AND start<?3"},
        {&sumDay_, "SELECT sum(count), min(min), max(max), sum(sum) FROM trend_summary "
                   "WHERE level=0 AND channel=?1 AND start>=?2 AND start<?3"},
    };
    for (const auto& [statement, sql] : all) {
        if (const int code = statement->Prepare(db, sql); code != SQLITE_OK)
            return code;
    }
    return SQLITE_OK;
}

void TrendSummaries::Finalize()
{
    for (Statement* statement : {&firstStale_, &staleOfDay_, &removeStale_, &anyStale_, &countStale_, &put_, &remove_,
                                 &select_, &count_, &sumDay_})
        statement->Finalize();
}

// EXISTS yields 0 or 1, so `stale` is true only when at least one row of trend_stale remains.
int TrendSummaries::Stale(bool& stale)
{
    std::int64_t any = 0;
    const int code = anyStale_.RunForInt(any);
    stale = any != 0;
    return code;
}

int TrendSummaries::StaleHours(std::int64_t& hours)
{
    return countStale_.RunForInt(hours);
}

// A summary of count 0 deletes the row instead of storing it, so a stretch whose records all went
// leaves no row behind; otherwise INSERT OR REPLACE replaces any row it conflicts with.
int TrendSummaries::Put(int level, int channel, std::int64_t start, const Summary& summary)
{
    int code;
    if (summary.count == 0) {
        code = remove_.Bind(1, level).Bind(2, channel).Bind(3, start).Run();
    } else {
        put_.Bind(1, level).Bind(2, channel).Bind(3, start).Bind(4, summary.count);
        code = put_.Bind(5, summary.min).Bind(6, summary.max).Bind(7, summary.sum).Run();
    }
    // Run finishes with SQLITE_DONE, which is turned into SQLITE_OK because callers compare with
    // SQLITE_OK.
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Decodes the records of the hour's seconds [hour, hour + hour stretch - 1] and folds every
// channel's values into min, max and sum; every channel gets the same count, one per record.
int TrendSummaries::MakeHour(std::int64_t hour, const DecodeRecords& decode)
{
    std::array<Summary, kChannelCount> summaries{};
    std::int64_t count = 0;
    const int code = decode(hour, hour + kStretchSeconds[kHourLevel] - 1,
                            [&](std::int64_t, std::int64_t, const std::array<double, kChannelCount>& values) {
                                // The first record seeds min and max, so they are never compared
                                // with the zeroed summary; e.g. values 5, 3, 8 give min 3, max 8,
                                // sum 16, count 3.
                                if (count++ == 0) {
                                    for (std::size_t c = 0; c < values.size(); ++c)
                                        summaries[c].min = summaries[c].max = values[c];
                                }
                                for (std::size_t c = 0; c < values.size(); ++c) {
                                    Summary& summary = summaries[c];
                                    summary.min = std::min(summary.min, values[c]);
                                    summary.max = std::max(summary.max, values[c]);
                                    summary.sum += values[c];
                                }
                            });
    // A failed decode writes no summary of the hour.
    if (code != SQLITE_OK)
        return code;
    // An hour left with no records puts count 0, which Put turns into a deletion.
    for (int c = 0; c < kChannelCount; ++c) {
        Summary& summary = summaries[static_cast<std::size_t>(c)];
        summary.count = count;
        if (const int put = Put(kHourLevel, c, hour, summary); put != SQLITE_OK)
            return put;
    }
    return SQLITE_OK;
}

int SumDayOfHours(Statement& sumDay, int channel, std::int64_t day, Summary& summary)
{
    // Reset first, so a day without hour rows comes back with count 0.
    summary = Summary{};
    return sumDay.Bind(1, channel).Bind(2, day).Bind(3, day + kStretchSeconds[kDayLevel]).ForOneRow([&] {
        // With no matching rows the aggregate still returns one row, of NULLs, so the summary
        // stays empty.
        if (sumDay.IsNull(0))
            return;
        summary.count = sumDay.Int(0);
        summary.min = sumDay.Real(1);
        summary.max = sumDay.Real(2);
        summary.sum = sumDay.Real(3);
    });
}

// Must run after the day's hours are made, since it sums their rows; a day with no hours left
// deletes its own row.
int TrendSummaries::MakeDay(std::int64_t day)
{
    for (int c = 0; c < kChannelCount; ++c) {
        Summary summary;
        // The aggregate always yields a row, so anything but SQLITE_ROW is an error.
        if (const int code = SumDayOfHours(sumDay_, c, day, summary); code != SQLITE_ROW)
            return code;
        if (const int put = Put(kDayLevel, c, day, summary); put != SQLITE_OK)
            return put;
    }
    return SQLITE_OK;
}

int TrendSummaries::UpdateFirstStaleDay(const DecodeRecords& decode, std::int64_t& hours)
{
    hours = 0;
    std::int64_t first = 0;
    // No stale row at all gives SQLITE_DONE: nothing to do, and `hours` stays 0.
    int code = firstStale_.ForOneRow([&] { first = firstStale_.Int(0); });
    if (code == SQLITE_DONE)
        return SQLITE_OK;
    if (code != SQLITE_ROW)
        return code;
    // Every stale start of the earliest stale day is handled in this call, so the day summary is
    // made once for all of them.
    const std::int64_t day = StretchStart(kDayLevel, first), dayEnd = day + kStretchSeconds[kDayLevel];
    std::vector<std::int64_t> stale;
    // The starts are collected first, so staleOfDay_ has finished stepping before MakeHour and Put
    // write.
    code = staleOfDay_.Bind(1, day).Bind(2, dayEnd).ForEachRow([&] { stale.push_back(staleOfDay_.Int(0)); });
    if (code != SQLITE_OK)
        return code;
    for (const std::int64_t hour : stale) {
        // A start that is not an hour's (written by hand) makes its hour.
        if ((code = MakeHour(StretchStart(kHourLevel, hour), decode)) != SQLITE_OK)
            return code;
    }
    if ((code = MakeDay(day)) != SQLITE_OK)
        return code;
    // Counts stale rows; two starts within one hour count twice though the hour is made twice too.
    hours = static_cast<std::int64_t>(stale.size());
    // The stale rows go only after every hour and the day were made; an earlier error returns and
    // leaves them listed.
    code = removeStale_.Bind(1, day).Bind(2, dayEnd).Run();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

int TrendSummaries::ForEach(int level, int channel, std::int64_t fromS, std::int64_t toS,
                            const std::function<void(const Summary&)>& each)
{
    // `toS` is exclusive here, unlike the closed record spans.
    return select_.Bind(1, level).Bind(2, channel).Bind(3, fromS).Bind(4, toS).ForEachRow([&] {
        each({select_.Int(0), select_.Int(1), select_.Real(2), select_.Real(3), select_.Real(4)});
    });
}

// Reads channel 0 only: every channel of a stretch carries the same count; coalesce gives 0 when
// no row matches.
int TrendSummaries::Count(int level, std::int64_t fromS, std::int64_t toS, std::int64_t& count)
{
    return count_.Bind(1, level).Bind(2, fromS).Bind(3, toS).RunForInt(count);
}

} // namespace ardune::archive
