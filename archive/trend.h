// SPDX-License-Identifier: MIT
#pragma once

// A channel's trend over the archive: what the mission trend window draws.
// Over a wide span each pixel column holds many records and gets their
// lowest, highest and mean value (the lowest and highest exact, so that a
// single extreme record is never lost at any zoom); over a narrow one each
// record comes as it is. Records are the archive's telemetry records (one
// per distinct frame, at its earliest reception); frames without time are
// left out.

#include "core/decoder_state.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ardune::archive {

class ComputedChannels;

// A span of at most this many records is answered from its records, decoded
// (about a microsecond each); a longer one from the summaries of hours or
// days, with the records of the hours cut at its ends.
inline constexpr std::int64_t kTrendDecodedRecords = 20000;

// What the trend of one channel over [fromMs, toMs] is asked for.
struct TrendRequest {
    // 0 to 99, as the channel table numbers them; a slot beyond them (a
    // derived channel, kChannelCount + K - 1) with `computed`
    int channel = 0;
    std::int64_t fromMs = 0; // the span shown, UTC milliseconds, both ends included
    std::int64_t toMs = 0;
    int columns = 1000; // pixel columns across the span (at least 1)
    // Where the values and summaries of a channel beyond the 100 come from.
    ComputedChannels* computed = nullptr;
};

// The records of one stretch of time: a pixel column, or part of one.
struct TrendBand {
    std::int64_t fromMs = 0; // the stretch [fromMs, toMs) the records lie in
    std::int64_t toMs = 0;
    std::int64_t count = 0; // at least 1: stretches without records are not listed (gaps)
    double min = 0;         // exact: the value of the lowest record
    double max = 0;         // exact: the value of the highest record
    double mean = 0;
};

// One record, when the span is narrow enough to show each.
struct TrendRecord {
    std::int64_t utcMs = 0; // its earliest reception
    std::int64_t frameId = 0;
    double value = 0;
};

struct TrendAnswer {
    // True when the span holds no more records than it has columns:
    // `records` holds every record of the span, in time order, and `bands` is
    // empty. False: `bands` holds the span's records as bands in time order,
    // at most a few for each column. A band holds the records of the column
    // it starts in and may end a little past it; a summary of an hour wider
    // than a column (a span of more than kTrendDecodedRecords records whose
    // columns are shorter than an hour) is a band of its own across the
    // columns it overlaps.
    bool eachRecord = false;
    std::vector<TrendBand> bands;
    std::vector<TrendRecord> records;
    std::int64_t count = 0; // records in the span
    // Frames came, went or moved since the summaries were made: until they
    // are brought up to date, counts and bands made from them may miss those.
    bool summariesBehind = false;
};

// The telemetry records' time span across the whole archive.
struct TrendExtent {
    std::int64_t records = 0; // records with a time, as the summaries count them
    std::optional<std::int64_t> firstMs, lastMs;
    bool summariesBehind = false; // as in TrendAnswer
};

// The stretches summed up, in UTC seconds: level 0 an hour, level 1 a day.
inline constexpr std::array<std::int64_t, 2> kStretchSeconds = {3600, 86400};
inline constexpr int kHourLevel = 0, kDayLevel = 1;

// The start of the stretch of `level` that holds second `seconds`.
constexpr std::int64_t StretchStart(int level, std::int64_t seconds)
{
    const std::int64_t length = kStretchSeconds[static_cast<std::size_t>(level)];
    return seconds - ((seconds % length) + length) % length;
}

// The summary of one stretch of one channel.
struct Summary {
    std::int64_t start = 0; // UTC seconds
    std::int64_t count = 0;
    double min = 0, max = 0, sum = 0;
};

// A record's time (UTC seconds) and its channel values.
using RecordValues =
    std::function<void(std::int64_t id, std::int64_t seconds, const std::array<double, kChannelCount>& values)>;
// Hands `each` the records of whole seconds [fromS, toS] in time order;
// SQLite's code.
using DecodeRecords = std::function<int(std::int64_t fromS, std::int64_t toS, const RecordValues& each)>;
// One record's value of one channel.
using RecordValue = std::function<void(std::int64_t id, std::int64_t seconds, double value)>;

// Channels computed from the records (a team's derived channels), which
// the trend draws as it draws the 100: the values of their records, and
// the summaries of their hours and days as far as they are made. Both
// leave out the records where a channel has no finite value.
class ComputedChannels {
public:
    virtual ~ComputedChannels() = default;
    // The values of `channel` of the records of whole seconds [fromS, toS],
    // in time order; `decode` gives the records of any seconds (those before
    // fromS a value may need). SQLite's code.
    virtual int ForEachValue(int channel, std::int64_t fromS, std::int64_t toS, const DecodeRecords& decode,
                             const RecordValue& each) = 0;
    // The summaries of `channel` at `level` whose stretches start in
    // [fromS, toS), in time order. SQLite's code.
    virtual int ForEachSummary(int level, int channel, std::int64_t fromS, std::int64_t toS,
                               const std::function<void(const Summary&)>& each) = 0;
};

// What the frames of one hour are, to tell whether they changed: their
// count and the sums of their ids and times.
struct HourPrint {
    std::int64_t start = 0; // UTC seconds
    std::int64_t count = 0;
    std::int64_t ids = 0;
    std::int64_t times = 0;
    bool operator==(const HourPrint&) const = default;
};

} // namespace ardune::archive
