// SPDX-License-Identifier: MIT
#include "ui/trend/trend_plot.h"

#include "core/channel_table.h"
#include "core/utc_time.h"
#include "text/number_text.h"
#include "ui/chart/chart_description.h"
#include "ui/chart/chart_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

namespace ardune {

namespace {

// A NaN in the line values marks a break, so the graph leaves a gap there instead of joining
// across it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Seconds(std::int64_t ms)
{
    return static_cast<double>(ms) / 1000.0;
}

// The range [fromMs, toMs] is split into `columns` equal columns, and each band becomes a box from
// the left edge of its first column to the right edge of its last. With fromMs 0, toMs 9999 and 10
// columns, the width is 10000, a band at 2500 ms falls in column 2, and edge(2) is 2.0 s. The line
// point sits at the middle of the box and carries the band's mean.
void AddBandCurves(TrendCurves& curves, const std::vector<archive::TrendBand>& bands, std::int64_t fromMs,
                   std::int64_t toMs, int columns)
{
    // The +1 counts both ends as included. The floor of 1 avoids dividing by zero when toMs is
    // before fromMs.
    const double width = static_cast<double>(std::max<std::int64_t>(toMs - fromMs + 1, 1));
    const std::int64_t n = std::max(columns, 1);
    // The clamp puts times before fromMs into column 0 and times after toMs into the last column.
    const auto column = [&](std::int64_t ms) {
        return std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor(static_cast<double>(ms - fromMs) * static_cast<double>(n) / width)), 0,
            n - 1);
    };
    const auto edge = [&](std::int64_t c) {
        return Seconds(fromMs) + static_cast<double>(c) * width / static_cast<double>(n) / 1000.0;
    };
    // The first band never adds a break, because boxes is still empty at that point.
    std::int64_t lastColumn = -2;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const archive::TrendBand& band = bands[i];
        const std::int64_t first = column(band.fromMs);
        // A band may end a little past its column; its box stops short of
        // the next band's column, so that boxes never overlap there.
        std::int64_t last = std::max(first, column(band.toMs - 1));
        if (i + 1 < bands.size())
            last = std::max(first, std::min(last, column(bands[i + 1].fromMs) - 1));
        const TrendBox box{edge(first), edge(last + 1), band.min, band.max};
        // If some column lies between the furthest column drawn so far and this box, a NaN is
        // placed midway between the previous box's end and this box's start. For example, with
        // lastColumn 3 and first 5, column 4 is empty and the line breaks there.
        if (!curves.boxes.empty() && first > lastColumn + 1) {
            curves.lineKeys.push_back((curves.boxes.back().to + box.from) / 2);
            curves.lineValues.push_back(kNaN);
        }
        curves.lineKeys.push_back((box.from + box.to) / 2);
        curves.lineValues.push_back(band.mean);
        curves.boxes.push_back(box);
        // Taking the maximum keeps a wider earlier box from being forgotten when a later one ends
        // sooner.
        lastColumn = std::max(lastColumn, last);
    }
}

// The line has one point per record. A NaN is inserted before the first record that comes after
// each key returned by LineBreaks.
void AddRecordCurve(TrendCurves& curves, const std::vector<archive::TrendRecord>& records)
{
    std::vector<double> keys;
    keys.reserve(records.size());
    for (const archive::TrendRecord& record : records)
        keys.push_back(Seconds(record.utcMs));
    // The range runs from the first key to the last, so the records are taken to be in time order.
    // With no records, the default KeyRange is used.
    const KeyRange all = keys.empty() ? KeyRange{} : KeyRange{keys.front(), keys.back()};
    const std::vector<double> breaks = LineBreaks(keys, all);
    std::size_t next = 0;
    curves.lineKeys.reserve(keys.size() + breaks.size());
    curves.lineValues.reserve(keys.size() + breaks.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (next < breaks.size() && breaks[next] < keys[i]) {
            curves.lineKeys.push_back(breaks[next++]);
            curves.lineValues.push_back(kNaN);
        }
        curves.lineKeys.push_back(keys[i]);
        curves.lineValues.push_back(records[i].value);
    }
}

// The unit of a channel of the list; "" for one it does not have.
std::string_view UnitOf(int channel, const ChannelList& list)
{
    // Telemetry units come from the fixed table; other units come from the list. An index the list
    // does not have gives an empty view.
    if (channel >= 0 && channel < kChannelCount)
        return ChannelTable[channel].unit;
    const ListedChannel* listed = list.ByIndex(channel);
    return listed ? std::string_view(listed->unit) : std::string_view();
}

std::string WithUnit(std::string text, int channel, const ChannelList& list)
{
    const std::string_view unit = UnitOf(channel, list);
    if (!unit.empty()) {
        text += ' ';
        text += unit;
    }
    return text;
}

std::string ValueText(int channel, double value, char separator, const ChannelList& list)
{
    // Derived channels use the list's format. Anything else uses the table's format with the index
    // clamped, so an index at or above kChannelCount that the list lacks takes the last table
    // entry's format.
    const ListedChannel* listed = channel >= kChannelCount ? list.ByIndex(channel) : nullptr;
    const DisplayFormat format =
        listed ? listed->format : ChannelTable[std::clamp(channel, 0, kChannelCount - 1)].format;
    return WithUnit(DisplayText(format, value, separator), channel, list);
}

} // namespace

// A derived channel the list lacks is named by its 1-based place after the telemetry channels:
// index kChannelCount gives "d1". Trailing spaces are trimmed from table captions.
std::string TrendCaption(int channel, const ChannelList& list)
{
    if (channel >= kChannelCount) {
        // A derived channel's name as 8-bit text where it can be one.
        const ListedChannel* listed = list.ByIndex(channel);
        if (!listed)
            return "d" + std::to_string(channel - kChannelCount + 1);
        return listed->captionLatin1.empty() ? listed->caption : listed->captionLatin1;
    }
    std::string caption(ChannelTable[channel].caption);
    while (!caption.empty() && caption.back() == ' ')
        caption.pop_back();
    return caption;
}

// After the line is built, a lone point is a drawn value whose neighbours on both sides are
// missing or NaN, so the line cannot join it. Values {1, NaN, 2, NaN} make indices 0 and 2 lone.
TrendCurves TrendCurvesOf(const archive::TrendAnswer& answer, std::int64_t fromMs, std::int64_t toMs, int columns)
{
    TrendCurves curves;
    curves.eachRecord = answer.eachRecord;
    if (answer.eachRecord) {
        AddRecordCurve(curves, answer.records);
    } else {
        AddBandCurves(curves, answer.bands, fromMs, toMs, columns);
    }
    const std::vector<double>& values = curves.lineValues;
    // drawn is false past the end, so checking i + 1 at the last index stays within bounds.
    const auto drawn = [&values](std::size_t i) { return i < values.size() && !std::isnan(values[i]); };
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (drawn(i) && (i == 0 || !drawn(i - 1)) && !drawn(i + 1)) {
            curves.loneKeys.push_back(curves.lineKeys[i]);
            curves.loneValues.push_back(values[i]);
        }
    }
    return curves;
}

// Each box's [low, high] is intersected with each limit band, so one box can give several parts,
// one per band it overlaps. The loop goes box by box, so the parts stay in the boxes' key order.
std::vector<TrendLimitBox> TrendLimitBoxes(const std::vector<TrendBox>& boxes, const limits::ChannelLimits& limits)
{
    const std::vector<LimitBand> bands = LimitBands(limits);
    std::vector<TrendLimitBox> parts;
    for (const TrendBox& box : boxes) {
        for (const LimitBand& band : bands) {
            const double low = std::max(box.low, band.lower);
            const double high = std::min(box.high, band.upper);
            // A single value on the limit is inside or beyond it as the
            // limits classify it.
            const bool beyond =
                low < high ||
                (low == high && static_cast<int>(limits::SeverityOf(limits::Classify(limits, low))) == band.severity);
            if (beyond)
                parts.push_back({{box.from, box.to, low, high}, band.severity});
        }
    }
    return parts;
}

// Points are only produced for per-record curves; band curves get TrendLimitBoxes instead. The
// result holds severity 1 and then severity 2, each only if it has points, and NaN breaks are
// skipped.
std::vector<TrendLimitPoints> TrendLimitPointsOf(const TrendCurves& curves, const limits::ChannelLimits& limits)
{
    std::vector<TrendLimitPoints> points;
    if (!curves.eachRecord)
        return points;
    for (const int severity : {1, 2}) {
        TrendLimitPoints these{severity, {}, {}};
        for (std::size_t i = 0; i < curves.lineValues.size(); ++i) {
            const double value = curves.lineValues[i];
            if (std::isnan(value) || static_cast<int>(limits::SeverityOf(limits::Classify(limits, value))) != severity)
                continue;
            these.keys.push_back(curves.lineKeys[i]);
            these.values.push_back(value);
        }
        if (!these.keys.empty())
            points.push_back(std::move(these));
    }
    return points;
}

// The low and high values are taken over line values and box edges, ignoring NaN. If nothing is
// found, low stays +inf above high at -inf, and the result is nullopt. The margin is 5% of the
// span. A flat series gets 5% of its magnitude, but at least 1: all 200 gives 190 to 210, and all
// 0 gives -1 to 1.
std::optional<TrendValueRange> FitTrendValues(const std::vector<TrendCurves>& curves)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    const auto take = [&low, &high](std::span<const double> values) {
        for (const double v : values) {
            if (std::isnan(v))
                continue;
            low = std::min(low, v);
            high = std::max(high, v);
        }
    };
    for (const TrendCurves& c : curves) {
        take(c.lineValues);
        for (const TrendBox& box : c.boxes) {
            const double both[] = {box.low, box.high};
            take(both);
        }
    }
    if (low > high)
        return std::nullopt;
    const double margin = high > low ? (high - low) * 0.05 : std::max(std::abs(low) * 0.05, 1.0);
    return TrendValueRange{low - margin, high + margin};
}

// The milliseconds left over after FloorSeconds are appended as three digits, so 1500 ms ends in
// ".500".
std::string TrendTimeText(std::int64_t utcMs)
{
    const std::int64_t seconds = FloorSeconds(utcMs);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(utcMs - seconds * 1000));
    return UtcText(seconds) + millis;
}

std::string TrendShortTimeText(std::int64_t utcMs)
{
    // Whole seconds are shown without a fraction; otherwise the milliseconds are kept.
    return utcMs % 1000 == 0 ? UtcText(FloorSeconds(utcMs)) : TrendTimeText(utcMs);
}

std::string TrendSpanText(std::int64_t fromMs, std::int64_t toMs)
{
    const std::string from = TrendShortTimeText(fromMs);
    const std::string to = TrendShortTimeText(toMs);
    // "YYYY-MM-DD " is 11 characters.
    const bool sameDay = from.size() > 11 && to.size() > 11 && from.compare(0, 11, to, 0, 11) == 0;
    return from + " to " + (sameDay ? to.substr(11) : to);
}

// Spans over 14 days show dates only, spans over 2 hours add minutes, and shorter spans add
// seconds.
const char* TrendAxisFormat(double spanSeconds)
{
    constexpr double kHour = 3600;
    if (spanSeconds > 14 * 24 * kHour)
        return "yyyy-MM-dd";
    if (spanSeconds > 2 * kHour)
        return "yyyy-MM-dd\nHH:mm";
    return "yyyy-MM-dd\nHH:mm:ss";
}

// The output is tab-separated with one block per channel. The leading newline after the previous
// block's last row leaves an empty line between blocks.
std::string TrendValuesText(const std::vector<TrendChannelAnswer>& answers, char separator, const ChannelList& list)
{
    std::string text;
    for (const TrendChannelAnswer& a : answers) {
        if (!text.empty())
            text += '\n';
        text += TrendCaption(a.channel, list);
        if (const std::string_view unit = UnitOf(a.channel, list); !unit.empty()) {
            text += " (";
            text += unit;
            text += ')';
        }
        text += '\n';
        if (a.answer.eachRecord) {
            text += "Time\tValue\n";
            for (const archive::TrendRecord& r : a.answer.records) {
                text += TrendTimeText(r.utcMs) + '\t';
                AppendGeneralNumberText(text, r.value, separator);
                text += '\n';
            }
            continue;
        }
        text += "From\tTo\tCount\tMin\tMean\tMax\n";
        for (const archive::TrendBand& b : a.answer.bands) {
            text += TrendTimeText(b.fromMs) + '\t' + TrendTimeText(b.toMs) + '\t' + std::to_string(b.count);
            for (const double v : {b.min, b.mean, b.max}) {
                text += '\t';
                AppendGeneralNumberText(text, v, separator);
            }
            text += '\n';
        }
    }
    return text;
}

// The caption, the span, the record count, and then max, mean and min, each with its unit.
std::string TrendBandText(int channel, const archive::TrendBand& band, char separator, const ChannelList& list)
{
    std::string text = TrendCaption(channel, list) + '\n';
    text += TrendSpanText(band.fromMs, band.toMs) + " UTC\n";
    text += std::to_string(band.count) + (band.count == 1 ? " record\n" : " records\n");
    text += "max " + ValueText(channel, band.max, separator, list) + '\n';
    text += "mean " + ValueText(channel, band.mean, separator, list) + '\n';
    text += "min " + ValueText(channel, band.min, separator, list);
    return text;
}

std::string TrendRecordText(int channel, const archive::TrendRecord& record, char separator, const ChannelList& list)
{
    return TrendCaption(channel, list) + '\n' + TrendShortTimeText(record.utcMs) + " UTC\n" +
           ValueText(channel, record.value, separator, list);
}

// Returns the index of the nearest record or band, or -1 when there are none.
int NearestTrendItem(const archive::TrendAnswer& answer, std::int64_t utcMs)
{
    // The distance is zero inside [from, to). Past the end it counts one more than the gap, so for
    // a band from 1000 to 2000, 2000 gives 1.
    const auto distance = [utcMs](std::int64_t from, std::int64_t to) -> std::int64_t {
        if (utcMs < from)
            return from - utcMs;
        if (utcMs >= to)
            return utcMs - to + (to > from ? 1 : 0);
        return 0;
    };
    int best = -1;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    if (answer.eachRecord) {
        const auto it = std::lower_bound(answer.records.begin(), answer.records.end(), utcMs,
                                         [](const archive::TrendRecord& r, std::int64_t t) { return r.utcMs < t; });
        // Only the item found and the one before it are compared. The strict < means a tie goes to
        // the earlier one.
        for (auto c = it == answer.records.begin() ? it : it - 1; c != answer.records.end() && c <= it; ++c) {
            const std::int64_t d = std::abs(c->utcMs - utcMs);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(c - answer.records.begin());
            }
        }
        return best;
    }
    // The search finds the first band that ends after utcMs. It and the band before it are then
    // compared by distance.
    const auto it = std::lower_bound(answer.bands.begin(), answer.bands.end(), utcMs,
                                     [](const archive::TrendBand& b, std::int64_t t) { return b.toMs <= t; });
    for (auto c = it == answer.bands.begin() ? it : it - 1; c != answer.bands.end() && c <= it; ++c) {
        const std::int64_t d = distance(c->fromMs, c->toMs);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(c - answer.bands.begin());
        }
    }
    return best;
}

} // namespace ardune
