// SPDX-License-Identifier: MIT
#include "ui/chart/chart_description.h"

#include <cmath>

namespace ardune {
namespace {

// Rows, row labels and the data of `channels`, shared by both charts.
ChartDescription DescribeRows(const DecoderState& state, const std::vector<int>& channels)
{
    ChartDescription chart;
    chart.rows = static_cast<std::int16_t>(state.Count());
    chart.series.resize(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i)
        chart.series[i].channel = channels[i];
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
        if (record.ReceptionCount > 1)
            chart.heardMoreThanOnce.push_back({row, record.Receptions, record.ReceptionCount});
        for (std::size_t i = 0; i < channels.size(); ++i)
            chart.series[i].values.push_back(record.Value[static_cast<std::size_t>(channels[i])]);
    }
    return chart;
}

} // namespace

int AxisLabelSpacing(int rows, int limit, int divisor)
{
    if (rows <= limit)
        return 0;
    return static_cast<int>(std::nearbyint(static_cast<double>(rows) / divisor)); // ties to even
}

std::string RowLabel(const std::string& rxTime)
{
    return rxTime.size() > 11 ? rxTime.substr(11, 8) : std::string();
}

ChartDescription DescribeChannelChart(const DecoderState& state, int channel, std::string_view caption, bool bars)
{
    ChartDescription chart = DescribeRows(state, {channel});
    chart.series[0].legend = std::string(caption);
    chart.labelSpacing = AxisLabelSpacing(chart.rows, chart.spacingLimit, chart.spacingDivisor);
    chart.type = bars ? ChartType::Bars : ChartType::Lines;
    chart.drawingValue = bars ? 1.0F : 30.0F;
    if (chart.hasData()) {
        chart.timeSpan = "time span: " + state.Records[1].RxTime + " -> " +
                         state.Records[static_cast<std::size_t>(chart.rows)].RxTime;
    }
    return chart;
}

ChartDescription DescribeXyzChart(const DecoderState& state, const std::array<int, 3>& channels,
                                  const std::array<std::string_view, 3>& captions)
{
    ChartDescription chart = DescribeRows(state, {channels[0], channels[1], channels[2]});
    chart.spacingLimit = 40;
    chart.spacingDivisor = 40;
    chart.labelSpacing = AxisLabelSpacing(chart.rows, chart.spacingLimit, chart.spacingDivisor);
    for (std::size_t i = 0; i < 3; ++i) {
        chart.series[i].legend = std::string(captions[i]);
        chart.series[i].colour = kXyzColours[i];
    }
    return chart;
}

} // namespace ardune
