// SPDX-License-Identifier: MIT
// What the mission trend window draws and writes, as pure functions of the
// archive's answers. The window only applies them to its plot.
#pragma once

#include "archive/trend.h"
#include "core/channel_list.h"
#include "core/limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ardune {

// A band drawn as a box: the pixel columns its records lie in, from the
// lowest to the highest record (UTC seconds on the key axis).
struct TrendBox {
    double from = 0;
    double to = 0;
    double low = 0;
    double high = 0;
    bool operator==(const TrendBox&) const = default;
};

// One channel's curves on the time axis (keys in UTC seconds). A NaN point
// breaks the line where no record lies in between, so that no line is
// drawn across a stretch without records (the time between passes).
struct TrendCurves {
    bool eachRecord = false;
    // The line: through the means of the bands (at the middle of each box),
    // or through each record.
    std::vector<double> lineKeys;
    std::vector<double> lineValues;
    // A box per band; none when the line shows each record.
    std::vector<TrendBox> boxes;
    // The points of the line with no neighbour to join (a pass in a single
    // column, a lone record), which a line alone would not show.
    std::vector<double> loneKeys;
    std::vector<double> loneValues;
};

// The curves of an answer for the span [fromMs, toMs] (both ends included)
// drawn `columns` pixel columns wide, the columns split as the archive
// splits them. A box covers every column its band touches, so that boxes
// of neighbouring columns join, and the line is broken where a column
// without records lies between two bands. Records are joined unless their
// distance is more than kLineGapSteps times their usual distance, as on the
// main chart's time axis.
TrendCurves TrendCurvesOf(const archive::TrendAnswer& answer, std::int64_t fromMs, std::int64_t toMs, int columns);

// The part of a band's box beyond a limit, in its severity (1 yellow, 2
// red): drawn over the box in the severity's colour.
struct TrendLimitBox {
    TrendBox box;
    int severity = 1;
    bool operator==(const TrendLimitBox&) const = default;
};

// The parts of `boxes` beyond `limits`, in box order, each box's from low
// to high: a box that reaches past a limit has the stretch from the limit
// to its end (low or high) in that severity. A box touching a limit only
// at a value the limit still counts as inside it has no part there (a
// value equal to a yellow limit is nominal, equal to a red one yellow).
std::vector<TrendLimitBox> TrendLimitBoxes(const std::vector<TrendBox>& boxes, const limits::ChannelLimits& limits);

// Points of one severity.
struct TrendLimitPoints {
    int severity = 1;
    std::vector<double> keys;
    std::vector<double> values;
};

// The records of curves that show each record which lie beyond `limits`:
// the yellow ones, then the red ones (a severity without records left
// out). None for curves of bands, whose boxes say it.
std::vector<TrendLimitPoints> TrendLimitPointsOf(const TrendCurves& curves, const limits::ChannelLimits& limits);

struct TrendValueRange {
    double lower = 0;
    double upper = 0;
};

// The value axis for the curves: lowest to highest point (boxes and line),
// widened by 5 % each side, or by 5 % of the value (at least 1) when all are
// equal. Nothing without points.
std::optional<TrendValueRange> FitTrendValues(const std::vector<TrendCurves>& curves);

// A channel's caption without the padding some carry. 8-bit text.
std::string TrendCaption(int channel, const ChannelList& list = ChannelList::Telemetry());

// "YYYY-MM-DD HH:MM:SS.mmm" of a UTC time in milliseconds.
std::string TrendTimeText(std::int64_t utcMs);
// As the read-out and the status line say a time: "YYYY-MM-DD HH:MM:SS",
// the milliseconds only when there are any.
std::string TrendShortTimeText(std::int64_t utcMs);
// "FROM to TO" in short times, TO without its date on FROM's day.
std::string TrendSpanText(std::int64_t fromMs, std::int64_t toMs);
// The time axis' label format (a QDateTime format) for a span of
// `spanSeconds`: dates alone over weeks, date and minutes over hours,
// seconds below.
const char* TrendAxisFormat(double spanSeconds);

// One charted channel's answer, for the texts.
struct TrendChannelAnswer {
    int channel = 0;
    archive::TrendAnswer answer;
};

// The values shown, for a spreadsheet: per channel a line with its caption
// and unit, a header line, then a line per band ("From", "To", "Count",
// "Min", "Mean", "Max") or per record ("Time", "Value"), the numbers in the
// general number text with `separator`; tab-separated, each line ending
// with "\n", channels apart by an empty line. 8-bit text.
std::string TrendValuesText(const std::vector<TrendChannelAnswer>& answers, char separator,
                            const ChannelList& list = ChannelList::Telemetry());

// The read-out of a band: caption, its span, the record count and highest,
// mean and lowest value in the channel's display format with the unit.
// 8-bit text, lines joined by "\n".
std::string TrendBandText(int channel, const archive::TrendBand& band, char separator,
                          const ChannelList& list = ChannelList::Telemetry());
// The read-out of a record: caption, its time and value with the unit.
std::string TrendRecordText(int channel, const archive::TrendRecord& record, char separator,
                            const ChannelList& list = ChannelList::Telemetry());

// The band or record of an answer nearest to a time (a band containing it
// first); -1 when the answer is empty.
int NearestTrendItem(const archive::TrendAnswer& answer, std::int64_t utcMs);

} // namespace ardune
