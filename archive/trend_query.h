// SPDX-License-Identifier: MIT
#pragma once

// The trend queries on one connection: they only read. Each answer says
// whether the summaries it may have used were behind the frames; bringing
// them up to date is the writer's job (Archive::UpdateTrendSummaries).

#include "archive/statement.h"
#include "archive/trend.h"
#include "archive/trend_summaries.h"

#include <cstdint>

namespace ardune::archive {

class BandBuilder;

class TrendQuery {
public:
    TrendQuery(Statements& statements, TrendSummaries& summaries) : statements_(statements), summaries_(summaries) {}

    // The trend of a channel (0 to 99) over a span (see trend.h). SQLite's code.
    int Trend(const TrendRequest& request, TrendAnswer& answer);
    int Extent(TrendExtent& extent);

    // The records of whole seconds [fromS, toS], in time order, each with its
    // channel values: how many, and each.
    int CountTimed(std::int64_t fromS, std::int64_t toS, std::int64_t& count);
    int ForEachTimedValues(std::int64_t fromS, std::int64_t toS, const RecordValues& each);
    // What makes the frames of each hour starting in [fromS, toS) that has
    // any, in time order.
    int ForEachHourPrint(std::int64_t fromS, std::int64_t toS, const std::function<void(const HourPrint&)>& each);

private:
    // The value of the request's channel of each record of whole seconds
    // [fromS, toS], and its summaries: the archive's own for the 100, the
    // computed channels' for a slot beyond them.
    int Values(const TrendRequest& request, std::int64_t fromS, std::int64_t toS, const RecordValue& each);
    int Summaries(const TrendRequest& request, int level, std::int64_t fromS, std::int64_t toS,
                  const std::function<void(const Summary&)>& each);
    // How many records [fromS, toS] holds, from the summaries where they
    // cover whole hours and days.
    int SpanCount(std::int64_t fromS, std::int64_t toS, std::int64_t& count);
    // Hands the span's channel to `bands`: summaries of `level` (or of
    // hours, at the edges of days), records at the edges of hours.
    int SpanBands(int level, const TrendRequest& request, std::int64_t fromS, std::int64_t toS, BandBuilder& bands);

    Statements& statements_;
    TrendSummaries& summaries_;
};

} // namespace ardune::archive
