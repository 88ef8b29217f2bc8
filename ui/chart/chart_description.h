// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_table.h"
#include "core/decoder_state.h"
#include "core/limits.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardune {

enum class ChartType { Bars, Lines };

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline constexpr std::array<Rgb, 3> kXyzColours = {{{70, 130, 180}, {34, 139, 34}, {176, 48, 96}}};

struct ChartSeries {
    std::string legend;         // the channel caption, trailing blanks kept (8-bit text)
    std::optional<Rgb> colour;  // unset: the chart's own colour
    std::vector<double> values; // one per row
    int channel = -1;           // the charted channel: display format and unit of the read-out
    // A channel beyond the channel table (a derived one): its display format
    // and unit (8-bit text, as the legend); unset, the general number text
    // without unit.
    std::optional<DisplayFormat> format = std::nullopt;
    std::string unit = {};
};

// The rows of one series that are out of its channel's limits at one
// severity (1 yellow, 2 red): their values, NaN at every other row. Drawn
// over the series in the severity's colour, outside the legend.
struct ChartMarks {
    std::size_t series = 0;
    int severity = 1;
    std::vector<double> values; // one per row
};

// The receptions of a record received more than once, or from a station.
struct RowReceptions {
    int row = 0;
    std::vector<Reception> receptions; // the first kMaxReceptions
    std::int64_t count = 0;            // all of them
};

// Everything one chart call sets: rows are records in record order, series
// are the charted channels. Unset optionals leave the chart's setting as it
// was (the triple keeps the chart type and width of the last single chart).
struct ChartDescription {
    int rows = 0;
    std::vector<ChartSeries> series;
    std::vector<std::string> rowLabels; // time of day of each record
    std::vector<std::string> rowTimes;  // the whole reception time of each record
    // The rows received more than once or heard by a single station, in
    // row order; the many records received once from a file or a server
    // are not listed, which keeps a live redraw cheap.
    std::vector<RowReceptions> receptionRows;
    int labelSpacing = 0; // a label and a tick every N rows; 0: automatic
    // The spacing rule that gave labelSpacing (AxisLabelSpacing's limit and
    // divisor), for a view that shows only part of the rows.
    int spacingLimit = 100;
    int spacingDivisor = 50;
    std::optional<ChartType> type;
    std::optional<float> drawingValue;   // of series 1: 1 with bars, 30 with lines
    std::optional<std::string> timeSpan; // new text of the time-span label
    // The limits of a single charted channel: bands and lines behind it.
    std::optional<limits::ChannelLimits> limits;
    // Out-of-limit rows: for every series and severity once any charted
    // channel has limits (so marks of a triple line up like its series),
    // none without limits.
    std::vector<ChartMarks> marks;
    // False while the store is empty: no data is handed to the chart.
    bool hasData() const { return rows > 0; }
};

// A label and a tick every N rows once the chart has more than `limit` rows:
// N = rows / divisor rounded to the nearest whole number, an exact half to
// the even neighbour. 0 (automatic spacing) up to the limit.
int AxisLabelSpacing(int rows, int limit, int divisor);

// The row label of a record: the 8 characters of its reception time from the
// 12th on (the time of day); shorter or empty for shorter times.
std::string RowLabel(const std::string& rxTime);

// One channel over all records, as bars or as a line, with the time span;
// with `table`, the channel's limits and its out-of-limit rows.
ChartDescription DescribeChannelChart(const DecoderState& state, int channel, std::string_view caption, bool bars,
                                      const limits::LimitTable* table = nullptr);

// Three channels (an X/Y/Z triple) over all records, in the triple colours;
// with `table`, each series' out-of-limit rows (no bands).
ChartDescription DescribeXyzChart(const DecoderState& state, const std::array<int, 3>& channels,
                                  const std::array<std::string_view, 3>& captions,
                                  const limits::LimitTable* table = nullptr);

// The values of series `series` with NaN at the rows its marks draw: the
// bars of those rows are drawn once, in the mark's colour. The values
// themselves without marks.
std::vector<double> UnmarkedValues(const ChartDescription& chart, std::size_t series);

// A stretch of the value axis in one severity's colour behind the series:
// yellow between a yellow and a red limit (or beyond a yellow limit without
// red), red beyond a red limit; the open side is infinite.
struct LimitBand {
    double lower = 0;
    double upper = 0;
    int severity = 1;
    bool operator==(const LimitBand&) const = default;
};
// The bands of `limits`, low side first.
std::vector<LimitBand> LimitBands(const limits::ChannelLimits& limits);

// A limit as a line or an edge label of the chart.
struct LimitMark {
    double value = 0;
    limits::State state = limits::State::Nominal; // the state beyond it
    bool operator==(const LimitMark&) const = default;
};
// The limits that are set, red low, yellow low, yellow high, red high.
std::vector<LimitMark> LimitMarks(const limits::ChannelLimits& limits);

} // namespace ardune
