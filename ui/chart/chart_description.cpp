// SPDX-License-Identifier: MIT
#include "ui/chart/chart_description.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ardune {
namespace {

// Rows, row labels and the data of `channels`, shared by both charts.
ChartDescription DescribeRows(const DecoderState& state, const std::vector<int>& channels)
{
    // The row count is the store's count narrowed to 16 bits. Records are read from index 1 up to
    // rows, so index 0 is never charted.
    ChartDescription chart;
    chart.rows = static_cast<std::int16_t>(state.Count());
    chart.series.resize(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i)
        chart.series[i].channel = channels[i];
    // Without data, each series carries only its channel number and no values or labels.
    if (!chart.hasData())
        return chart;
    chart.rowLabels.reserve(static_cast<std::size_t>(chart.rows));
    chart.rowTimes.reserve(static_cast<std::size_t>(chart.rows));
    for (auto& s : chart.series)
        s.values.reserve(static_cast<std::size_t>(chart.rows));
    for (int row = 1; row <= chart.rows; ++row) {
        const TelemetryRecord& record = state.Records[static_cast<std::size_t>(row)];
        chart.rowLabels.push_back(RowLabel(record.RxTime));
        chart.rowTimes.push_back(record.RxTime);
        // A row is kept for reception details when it was heard more than once, or when its first
        // reception came from a station.
        if (record.ReceptionCount > 1 ||
            (!record.Receptions.empty() && record.Receptions.front().kind == SourceKind::Station))
            chart.receptionRows.push_back({row, record.Receptions, record.ReceptionCount});
        for (std::size_t i = 0; i < channels.size(); ++i)
            chart.series[i].values.push_back(record.Value[static_cast<std::size_t>(channels[i])]);
    }
    return chart;
}

// The out-of-limit rows of every series of `chart`, once any of them has limits.
void AddMarks(ChartDescription& chart, const limits::LimitTable* table)
{
    if (!table || !chart.hasData())
        return;
    const auto limited = [table](const ChartSeries& s) { return table->channels[static_cast<std::size_t>(s.channel)]; };
    // When no series has limits, no mark list is added at all.
    if (std::none_of(chart.series.begin(), chart.series.end(), limited))
        return;
    const double none = std::numeric_limits<double>::quiet_NaN();
    // One ChartMarks per series per severity, severity 1 first. Two series give four entries, in
    // the order (s0,1), (s1,1), (s0,2), (s1,2). Each entry holds NaN except at rows whose severity
    // equals its own.
    for (int severity = 1; severity <= 2; ++severity) {
        for (std::size_t i = 0; i < chart.series.size(); ++i) {
            const ChartSeries& s = chart.series[i];
            ChartMarks marks{i, severity, std::vector<double>(s.values.size(), none)};
            for (std::size_t row = 0; row < s.values.size(); ++row) {
                if (static_cast<int>(limits::SeverityOf(table->StateOf(s.channel, s.values[row]))) == severity)
                    marks.values[row] = s.values[row];
            }
            chart.marks.push_back(std::move(marks));
        }
    }
}

} // namespace

std::vector<double> UnmarkedValues(const ChartDescription& chart, std::size_t series)
{
    std::vector<double> values = chart.series[series].values;
    // The result is a copy of the series with NaN at every row that any mark of the same series
    // covers.
    for (const ChartMarks& m : chart.marks) {
        if (m.series != series)
            continue;
        for (std::size_t row = 0; row < values.size() && row < m.values.size(); ++row) {
            if (!std::isnan(m.values[row]))
                values[row] = std::numeric_limits<double>::quiet_NaN();
        }
    }
    return values;
}

std::vector<LimitBand> LimitBands(const limits::ChannelLimits& l)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<LimitBand> bands;
    // Each band runs from one limit to the next one outward. With redLow 0, yellowLow 5 and
    // yellowHigh 20 only, the bands are [-inf, 0] with severity 2, [0, 5] with severity 1 and [20,
    // inf] with severity 1.
    if (l.redLow)
        bands.push_back({-kInf, *l.redLow, 2});
    if (l.yellowLow)
        bands.push_back({l.redLow.value_or(-kInf), *l.yellowLow, 1});
    if (l.yellowHigh)
        bands.push_back({*l.yellowHigh, l.redHigh.value_or(kInf), 1});
    if (l.redHigh)
        bands.push_back({*l.redHigh, kInf, 2});
    return bands;
}

std::vector<LimitMark> LimitMarks(const limits::ChannelLimits& l)
{
    using limits::State;
    std::vector<LimitMark> marks;
    if (l.redLow)
        marks.push_back({*l.redLow, State::RedLow});
    if (l.yellowLow)
        marks.push_back({*l.yellowLow, State::YellowLow});
    if (l.yellowHigh)
        marks.push_back({*l.yellowHigh, State::YellowHigh});
    if (l.redHigh)
        marks.push_back({*l.redHigh, State::RedHigh});
    return marks;
}

// Zero up to `limit` rows. Past it, rows / divisor rounded to the nearest whole number in the
// default rounding mode: 70 rows over 20 give 3.5, which becomes 4, and 50 rows give 2.5, which
// becomes 2.
int AxisLabelSpacing(int rows, int limit, int divisor)
{
    if (rows <= limit)
        return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(rows) / divisor)); // ties to even
}

std::string RowLabel(const std::string& rxTime)
{
    // The eight characters from offset 11, for example "hh:mm:ss" out of "YYYY-MM-DD hh:mm:ss". A
    // text of 11 characters or fewer gives an empty label, and a shorter tail gives what remains.
    return rxTime.size() > 11 ? rxTime.substr(11, 8) : std::string();
}

ChartDescription DescribeChannelChart(const DecoderState& state, int channel, std::string_view caption, bool bars,
                                      const limits::LimitTable* table)
{
    ChartDescription chart = DescribeRows(state, {channel});
    chart.series[0].legend = std::string(caption);
    chart.labelSpacing = AxisLabelSpacing(chart.rows, chart.spacingLimit, chart.spacingDivisor);
    chart.type = bars ? ChartType::Bars : ChartType::Lines;
    chart.drawingValue = bars ? 1.0F : 30.0F;
    if (chart.hasData()) {
        // The span runs from the first record to the last one charted.
        chart.timeSpan = "time span: " + state.Records[1].RxTime + " -> " +
                         state.Records[static_cast<std::size_t>(chart.rows)].RxTime;
    }
    // Left unset without data, although AddMarks still runs and checks again.
    if (table && chart.hasData())
        chart.limits = table->channels[static_cast<std::size_t>(channel)];
    AddMarks(chart, table);
    return chart;
}

ChartDescription DescribeXyzChart(const DecoderState& state, const std::array<int, 3>& channels,
                                  const std::array<std::string_view, 3>& captions, const limits::LimitTable* table)
{
    ChartDescription chart = DescribeRows(state, {channels[0], channels[1], channels[2]});
    // The XYZ chart spaces its labels past 40 rows, one per 40: 100 rows give 2.5, which rounds to
    // 2. This chart takes no limit bands and no time span.
    chart.spacingLimit = 40;
    chart.spacingDivisor = 40;
    chart.labelSpacing = AxisLabelSpacing(chart.rows, chart.spacingLimit, chart.spacingDivisor);
    for (std::size_t i = 0; i < 3; ++i) {
        chart.series[i].legend = std::string(captions[i]);
        chart.series[i].colour = kXyzColours[i];
    }
    AddMarks(chart, table);
    return chart;
}

} // namespace ardune
