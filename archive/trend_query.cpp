// SPDX-License-Identifier: MIT
#include "archive/trend_query.h"

#include "archive/stored_time.h"
#include "archive/trend_bands.h"
#include "core/frame_facts.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"

#include <algorithm>
#include <array>
#include <functional>

namespace ardune::archive {

namespace {

// Splits whole seconds [fromS, toEndS) into what summaries of `level` and
// of hours cover whole, in time order: `seconds(a, b)` for seconds [a, b)
// at the edges, `stretches(level, a, b)` for the stretches starting in
// [a, b).
void SplitSpan(int level, std::int64_t fromS, std::int64_t toEndS,
               const std::function<void(std::int64_t, std::int64_t)>& seconds,
               const std::function<void(int, std::int64_t, std::int64_t)>& stretches)
{
    // Rounds up to a stretch start: for hours, 3601 becomes 7200 and 3600 stays 3600.
    const auto ceil = [](int l, std::int64_t s) {
        return StretchStart(l, s + kStretchSeconds[static_cast<std::size_t>(l)] - 1);
    };
    // h0..h1 are the whole hours inside [fromS, toEndS). For fromS=1800 and toEndS=9000, h0=3600
    // and h1=7200, giving seconds [1800,3600), the hour 3600, and seconds [7200,9000). When no
    // whole hour fits (h0 >= h1), the whole range goes to `seconds`.
    const std::int64_t h0 = ceil(kHourLevel, fromS), h1 = StretchStart(kHourLevel, toEndS);
    if (h0 >= h1) {
        seconds(fromS, toEndS);
        return;
    }
    seconds(fromS, h0);
    // Days are used only when asked for and when at least one whole day lies within the whole
    // hours; hours then fill [h0, d0) and [d1, h1).
    const std::int64_t d0 = ceil(kDayLevel, h0), d1 = StretchStart(kDayLevel, h1);
    if (level == kDayLevel && d0 < d1) {
        stretches(kHourLevel, h0, d0);
        stretches(kDayLevel, d0, d1);
        stretches(kHourLevel, d1, h1);
    } else {
        stretches(kHourLevel, h0, h1);
    }
    seconds(h1, toEndS);
}

} // namespace

int TrendQuery::CountTimed(std::int64_t fromS, std::int64_t toS, std::int64_t& count)
{
    return statements_.countTimed.Bind(1, fromS).Bind(2, toS).RunForInt(count);
}

int TrendQuery::ForEachTimedValues(std::int64_t fromS, std::int64_t toS, const RecordValues& each)
{
    Statement& select = statements_.selectTimed;
    std::array<double, kChannelCount> values{};
    // `values` is reused from row to row, so `each` may rely on it only during its call. The time
    // passed is first_utc in whole seconds, in selectTimed's order of time, then id.
    return select.Bind(1, fromS).Bind(2, toS).ForEachRow([&] {
        const std::span<const std::uint8_t> bytes = select.Blob(1);
        // Telemetry frames have their length (the sqlite3 shell could
        // write anything).
        if (KindOfFrame(bytes) != FrameKind::Telemetry)
            return;
        DecodeChannelValues(bytes, values);
        each(select.Int(0), select.Int(2), values);
    });
}

int TrendQuery::ForEachHourPrint(std::int64_t fromS, std::int64_t toS,
                                 const std::function<void(const HourPrint&)>& each)
{
    Statement& select = statements_.hourPrints;
    // Binding toS - 1 to the BETWEEN makes the range [fromS, toS), end excluded.
    return select.Bind(1, fromS).Bind(2, toS - 1).ForEachRow([&] {
        each({select.Int(0), select.Int(1), select.Int(2), select.Int(3)});
    });
}

// Channels below kChannelCount are read from decoded frames. Beyond them the computed source is
// asked, and without one the call succeeds with no values. The decode callback it receives reads
// any seconds, so a derived value can draw on earlier records.
int TrendQuery::Values(const TrendRequest& request, std::int64_t fromS, std::int64_t toS, const RecordValue& each)
{
    if (request.channel >= kChannelCount) {
        if (!request.computed)
            return SQLITE_OK;
        return request.computed->ForEachValue(
            request.channel, fromS, toS,
            [this](std::int64_t a, std::int64_t b, const RecordValues& records) {
                return ForEachTimedValues(a, b, records);
            },
            each);
    }
    const auto c = static_cast<std::size_t>(request.channel);
    return ForEachTimedValues(
        fromS, toS, [&](std::int64_t id, std::int64_t seconds, const auto& values) { each(id, seconds, values[c]); });
}

int TrendQuery::Summaries(const TrendRequest& request, int level, std::int64_t fromS, std::int64_t toS,
                          const std::function<void(const Summary&)>& each)
{
    if (request.channel >= kChannelCount)
        return request.computed ? request.computed->ForEachSummary(level, request.channel, fromS, toS, each)
                                : SQLITE_OK;
    return summaries_.ForEach(level, request.channel, fromS, toS, each);
}

// SplitSpan takes an exclusive end, hence toS + 1. Day summaries count the whole days and frames
// count the edges. After the first error its code is kept and later parts are skipped; count then
// holds only what was added before it.
int TrendQuery::SpanCount(std::int64_t fromS, std::int64_t toS, std::int64_t& count)
{
    count = 0;
    int code = SQLITE_OK;
    SplitSpan(
        kDayLevel, fromS, toS + 1,
        [&](std::int64_t a, std::int64_t b) {
            std::int64_t part = 0;
            if (code == SQLITE_OK && a < b)
                code = CountTimed(a, b - 1, part);
            count += part;
        },
        [&](int level, std::int64_t a, std::int64_t b) {
            std::int64_t part = 0;
            if (code == SQLITE_OK && a < b)
                code = summaries_.Count(level, a, b, part);
            count += part;
        });
    return code;
}

// A summary covers seconds [start, start + length), handed to the builder in milliseconds; a
// single record spans one second.
int TrendQuery::SpanBands(int level, const TrendRequest& request, std::int64_t fromS, std::int64_t toS,
                          BandBuilder& bands)
{
    int code = SQLITE_OK;
    SplitSpan(
        level, fromS, toS + 1,
        [&](std::int64_t a, std::int64_t b) {
            if (code == SQLITE_OK && a < b)
                code = Values(request, a, b - 1, [&](std::int64_t, std::int64_t seconds, double value) {
                    bands.AddRecord(seconds * 1000, value);
                });
        },
        [&](int l, std::int64_t a, std::int64_t b) {
            const std::int64_t length = kStretchSeconds[static_cast<std::size_t>(l)];
            if (code == SQLITE_OK && a < b)
                code = Summaries(request, l, a, b, [&](const Summary& summary) {
                    bands.Add(summary.start * 1000, (summary.start + length) * 1000, summary.count, summary.min,
                              summary.max, summary.sum);
                });
        });
    return code;
}

int TrendQuery::Trend(const TrendRequest& request, TrendAnswer& answer)
{
    answer = TrendAnswer{};
    if (const int code = summaries_.Stale(answer.summariesBehind); code != SQLITE_OK)
        return code;
    if (request.toMs < request.fromMs)
        return SQLITE_OK;
    const int columns = std::max(request.columns, 1);
    // Only whole seconds inside the span count: fromMs=1500 gives fromS=2, since second 1 starts
    // before the span.
    const std::int64_t fromS = CeilSeconds(request.fromMs), toS = FloorSeconds(request.toMs);
    if (const int code = SpanCount(fromS, toS, answer.count); code != SQLITE_OK)
        return code;
    // When there are no more records than columns (800 records over 1000 columns, say), each
    // record is returned.
    answer.eachRecord = answer.count <= columns;
    if (answer.eachRecord) {
        answer.records.reserve(static_cast<std::size_t>(answer.count));
        const int code = Values(request, fromS, toS, [&](std::int64_t id, std::int64_t seconds, double value) {
            answer.records.push_back({seconds * 1000, id, value});
        });
        // The records themselves, should another writer have come between.
        answer.count = static_cast<std::int64_t>(answer.records.size());
        return code;
    }
    BandBuilder bands(request.fromMs, request.toMs, columns);
    int code = SQLITE_OK;
    // Up to kTrendDecodedRecords records are decoded and banded one by one, so every band is made
    // from its records.
    if (answer.count <= kTrendDecodedRecords) {
        std::int64_t decoded = 0;
        code = Values(request, fromS, toS, [&](std::int64_t, std::int64_t seconds, double value) {
            bands.AddRecord(seconds * 1000, value);
            ++decoded;
        });
        // A computed channel counts the records that have a value.
        answer.count = decoded;
    } else {
        // The coarsest summaries not wider than a column; hours where even
        // they are (they then stretch over a few columns).
        const std::int64_t widthMs = request.toMs - request.fromMs + 1;
        // Day summaries are used only when a column spans at least a day. With 1000 columns, three
        // years gives about 26 hours per column, so days are used; 30 days gives about 43 minutes
        // per column, so hours are used, each one a wide band.
        const int level = widthMs / columns >= kStretchSeconds[kDayLevel] * 1000 ? kDayLevel : kHourLevel;
        code = SpanBands(level, request, fromS, toS, bands);
    }
    answer.bands = bands.Take();
    return code;
}

// The record count comes from the day summaries over every second, so it is only as current as
// they are. The first and last times come from the frames directly; an empty archive leaves both
// empty.
int TrendQuery::Extent(TrendExtent& extent)
{
    extent = TrendExtent{};
    int code = summaries_.Stale(extent.summariesBehind);
    if (code == SQLITE_OK)
        code = summaries_.Count(kDayLevel, INT64_MIN, INT64_MAX, extent.records);
    if (code != SQLITE_OK)
        return code;
    Statement& select = statements_.timeExtent;
    code = select.ForOneRow([&] {
        extent.firstMs = Milliseconds(select.OptionalInt(0));
        extent.lastMs = Milliseconds(select.OptionalInt(1));
    });
    return code == SQLITE_ROW ? SQLITE_OK : code;
}

} // namespace ardune::archive
