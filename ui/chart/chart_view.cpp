// SPDX-License-Identifier: MIT
#include "ui/chart/chart_view.h"

#include "core/channel_table.h"
#include "core/utc_time.h"
#include "core/utf8_text.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ardune {
namespace {

constexpr double kNoKey = std::numeric_limits<double>::quiet_NaN();

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string ValueText(const ChartSeries& series, double value, char separator)
{
    if (series.channel < 0 || series.channel >= kChannelCount) {
        if (!series.format)
            return GeneralNumberText(value, separator);
        std::string text = DisplayText(*series.format, value, separator);
        if (!series.unit.empty())
            text.append(" ").append(series.unit);
        return text;
    }
    const ChannelDef& def = ChannelTable[static_cast<std::size_t>(series.channel)];
    std::string text = DisplayText(def.format, value, separator);
    if (!def.unit.empty())
        text.append(" ").append(def.unit);
    return text;
}

std::string SeriesHeading(const ChartSeries& series)
{
    std::string text(TrimRight(series.legend));
    if (series.channel >= 0 && series.channel < kChannelCount) {
        const std::string_view unit = ChannelTable[static_cast<std::size_t>(series.channel)].unit;
        if (!unit.empty())
            text.append(" (").append(unit).append(")");
    } else if (!series.unit.empty()) {
        text.append(" (").append(series.unit).append(")");
    }
    return text;
}

const std::string& RowTime(const ChartDescription& chart, int row)
{
    static const std::string kNone;
    const auto i = static_cast<std::size_t>(row - 1);
    return i < chart.rowTimes.size() ? chart.rowTimes[i] : kNone;
}

// Appends a station's or file's text as UTF-8: as it is when it is valid
// UTF-8, else read as ISO 8859-1; control characters (C0, DEL, C1) as "?".
void AppendSourceText(std::string& out, std::string_view text)
{
    const bool utf8 = IsUtf8(text);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8 ? Utf8SequenceLength(text, i) : 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto c1 =
            utf8 ? lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0 : lead >= 0x80 && lead < 0xA0;
        if (lead < 0x20 || lead == 0x7F || c1)
            out.push_back('?');
        else if (utf8)
            out.append(text.substr(i, length));
        else
            out += Latin1ToUtf8(text.substr(i, 1));
        i += length;
    }
}

// A station's name, a file's name without its folders ("standard input" for
// ""), or a server's host:port.
void AppendReceptionName(std::string& out, const Reception& reception)
{
    const std::string_view source = reception.source;
    if (reception.kind != SourceKind::File) {
        AppendSourceText(out, source);
    } else if (source.empty()) {
        out.append("standard input");
    } else {
        const auto slash = source.rfind('/');
        AppendSourceText(out, slash == std::string_view::npos ? source : source.substr(slash + 1));
    }
}

// Appends the names of the stations among `receptions`, or of the others,
// ", " between them.
void AppendNames(std::string& out, const std::vector<Reception>& receptions, bool stations)
{
    bool first = true;
    for (const Reception& r : receptions) {
        if ((r.kind == SourceKind::Station) != stations)
            continue;
        if (!first)
            out.append(", ");
        first = false;
        AppendReceptionName(out, r);
    }
}

const RowReceptions* ReceptionsOf(const ChartDescription& chart, int row)
{
    const auto& rows = chart.receptionRows;
    const auto it =
        std::lower_bound(rows.begin(), rows.end(), row, [](const RowReceptions& r, int n) { return r.row < n; });
    return it != rows.end() && it->row == row ? &*it : nullptr;
}

} // namespace

std::optional<std::int64_t> ParseReceptionTime(std::string_view text)
{
    return UtcSeconds(text.substr(0, kUtcTextLength), LeapSecond::NextMinute);
}

std::vector<double> RecordKeys(int rows)
{
    std::vector<double> keys(static_cast<std::size_t>(std::max(0, rows)));
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<double>(i + 1);
    return keys;
}

std::vector<double> TimeKeys(const ChartDescription& chart)
{
    std::vector<double> keys(static_cast<std::size_t>(std::max(0, chart.rows)), kNoKey);
    for (std::size_t i = 0; i < keys.size() && i < chart.rowTimes.size(); ++i) {
        if (const auto seconds = ParseReceptionTime(chart.rowTimes[i]))
            keys[i] = static_cast<double>(*seconds);
    }
    return keys;
}

int KeylessRows(const std::vector<double>& keys)
{
    return static_cast<int>(std::count_if(keys.begin(), keys.end(), [](double k) { return std::isnan(k); }));
}

double TypicalStep(const std::vector<double>& keys)
{
    std::vector<double> sorted;
    sorted.reserve(keys.size());
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(sorted), [](double k) { return !std::isnan(k); });
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> gaps;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] > sorted[i - 1])
            gaps.push_back(sorted[i] - sorted[i - 1]);
    }
    if (gaps.empty())
        return 1;
    const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), middle, gaps.end());
    return *middle;
}

std::vector<double> LineBreaks(const std::vector<double>& keys, KeyRange range)
{
    std::vector<double> sorted;
    std::vector<double> inView;
    for (const double k : keys) {
        if (std::isnan(k))
            continue;
        sorted.push_back(k);
        if (range.contains(k))
            inView.push_back(k);
    }
    std::sort(sorted.begin(), sorted.end());
    const double limit = kLineGapSteps * TypicalStep(inView.size() >= 2 ? inView : sorted);
    std::vector<double> breaks;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i] - sorted[i - 1] > limit)
            breaks.push_back((sorted[i] + sorted[i - 1]) / 2);
    }
    return breaks;
}

KeyRange WholeRange(const std::vector<double>& keys)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (double k : keys) {
        if (std::isnan(k))
            continue;
        low = std::min(low, k);
        high = std::max(high, k);
    }
    if (low > high)
        return {};
    const double half = TypicalStep(keys) / 2;
    return {low - half, high + half};
}

KeyRange FitRange(KeyRange range, KeyRange whole, double minSize)
{
    if (!(range.size() < whole.size()))
        return whole;
    const double size = std::max(range.size(), std::min(minSize, whole.size()));
    const double centre = (range.lower + range.upper) / 2;
    KeyRange fitted{centre - size / 2, centre + size / 2};
    if (range.size() >= minSize)
        fitted = range; // keep the edges exactly where they were asked for
    if (fitted.lower < whole.lower)
        fitted = {whole.lower, whole.lower + size};
    if (fitted.upper > whole.upper)
        fitted = {whole.upper - size, whole.upper};
    return fitted;
}

KeyRange ZoomRange(KeyRange range, double anchor, double factor, KeyRange whole, double minSize)
{
    return FitRange({anchor - (anchor - range.lower) * factor, anchor + (range.upper - anchor) * factor}, whole,
                    minSize);
}

KeyRange PanRange(KeyRange range, double delta, KeyRange whole)
{
    return FitRange({range.lower + delta, range.upper + delta}, whole, 0);
}

RowSpan VisibleRows(KeyRange range, int rows)
{
    return {std::max(1, static_cast<int>(std::ceil(range.lower))),
            std::min(rows, static_cast<int>(std::floor(range.upper)))};
}

std::vector<int> LabelledRows(const ChartDescription& chart, RowSpan visible)
{
    const int count = visible.count();
    int step = AxisLabelSpacing(count, chart.spacingLimit, chart.spacingDivisor);
    if (step <= 0) // automatic: every row while they fit, else every n-th
        step = std::max(1, (count + kMaxAutoLabels - 1) / kMaxAutoLabels);
    std::vector<int> rows;
    if (count == 0)
        return rows;
    const int first = visible.first + (step - (visible.first - 1) % step) % step;
    for (int row = first; row <= visible.last; row += step)
        rows.push_back(row);
    return rows;
}

std::optional<ValueRange> FitValueRange(const ChartDescription& chart, const std::vector<double>& keys, KeyRange range,
                                        bool zeroBase)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!range.contains(keys[i])) // NaN is never contained
            continue;
        for (const ChartSeries& s : chart.series) {
            const double v = i < s.values.size() ? s.values[i] : kNoKey;
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    if (low > high)
        return std::nullopt;
    if (zeroBase) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    const double size = high - low;
    const double margin = size > 0 ? size * 0.05 : std::max(1.0, std::abs(low) * 0.05);
    return ValueRange{low - margin, high + margin};
}

int NearestRow(const std::vector<double>& keys, double key)
{
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double distance = std::abs(keys[i] - key);
        if (distance < bestDistance) { // NaN compares false
            bestDistance = distance;
            best = static_cast<int>(i + 1);
        }
    }
    return best;
}

std::string ReadoutText(const ChartDescription& chart, int row, char separator, int leftOut)
{
    std::string text = "#" + std::to_string(row) + "  " + RowTime(chart, row);
    const auto i = static_cast<std::size_t>(row - 1);
    for (const ChartSeries& s : chart.series) {
        if (i >= s.values.size())
            continue;
        text.append("\n").append(TrimRight(s.legend)).append(": ").append(ValueText(s, s.values[i], separator));
    }
    if (leftOut > 0)
        text.append("\n").append(std::to_string(leftOut)).append(" records without a readable time left out");
    return text;
}

std::string ReceptionsLine(const std::vector<Reception>& receptions, std::int64_t count)
{
    const auto listed = static_cast<std::int64_t>(receptions.size());
    count = std::max(count, listed);
    if (count == 1 && listed == 1 && receptions.front().kind == SourceKind::Station) {
        std::string text = "heard by station ";
        AppendReceptionName(text, receptions.front());
        return text;
    }
    if (count < 2)
        return {};
    const auto stations = std::count_if(receptions.begin(), receptions.end(),
                                        [](const Reception& r) { return r.kind == SourceKind::Station; });
    const std::string more = count <= listed ? "" : listed > 0 ? ", \u2026" : "\u2026";
    std::string text;
    if (listed > 0 && stations == listed) {
        text = "heard by " + std::to_string(count) + " stations: ";
        AppendNames(text, receptions, true);
        return text + more;
    }
    text = "received " + std::to_string(count) + " times";
    if (stations == 0) {
        text.append(" (");
        AppendNames(text, receptions, false);
        return text + more + ")";
    }
    text.append(": stations ");
    AppendNames(text, receptions, true);
    text.append("; ");
    AppendNames(text, receptions, false);
    return text + more;
}

std::string ReadoutUtf8(const ChartDescription& chart, int row, char separator, int leftOut)
{
    std::string text;
    text += Latin1ToUtf8(ReadoutText(chart, row, separator, leftOut));
    const RowReceptions* heard = ReceptionsOf(chart, row);
    const std::string line = heard ? ReceptionsLine(heard->receptions, heard->count) : std::string();
    if (!line.empty())
        text.insert(std::min(text.find('\n'), text.size()), "\n" + line);
    return text;
}

std::string RowDate(std::string_view rxTime)
{
    constexpr std::size_t kDateLength = 10; // "2026-03-01"
    if (rxTime.size() < kDateLength || rxTime[4] != '-' || rxTime[7] != '-')
        return {};
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (rxTime[i] < '0' || rxTime[i] > '9')
            return {};
    return std::string(rxTime.substr(0, kDateLength));
}

bool SpansDays(const ChartDescription& chart)
{
    std::string first;
    for (const std::string& time : chart.rowTimes) {
        const std::string date = RowDate(time);
        if (date.empty())
            continue;
        if (first.empty())
            first = date;
        else if (date != first)
            return true;
    }
    return false;
}

void AddDates(std::vector<std::string>& labels, const std::vector<std::string>& dates)
{
    std::string last;
    for (std::size_t i = 0; i < labels.size() && i < dates.size(); ++i) {
        if (dates[i].empty())
            continue;
        if (dates[i] != last)
            labels[i] = dates[i] + " " + labels[i];
        last = dates[i];
    }
}

std::string DateSpanText(const ChartDescription& chart, const std::vector<double>& keys, KeyRange range)
{
    std::string first;
    std::string last;
    for (std::size_t i = 0; i < keys.size() && i < chart.rowTimes.size(); ++i) {
        if (!range.contains(keys[i]))
            continue;
        const std::string date = RowDate(chart.rowTimes[i]);
        if (date.empty())
            continue;
        if (first.empty() || date < first)
            first = date;
        if (date > last)
            last = date;
    }
    return first == last ? first : first + " to " + last;
}

std::string ValuesText(const ChartDescription& chart, const std::vector<double>& keys, KeyRange range, char separator)
{
    std::string text = "Record\tReception time";
    for (const ChartSeries& s : chart.series)
        text.append("\t").append(SeriesHeading(s));
    text.append("\n");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!range.contains(keys[i]))
            continue;
        const int row = static_cast<int>(i + 1);
        text.append(std::to_string(row)).append("\t").append(RowTime(chart, row));
        for (const ChartSeries& s : chart.series) {
            text.append("\t");
            if (i < s.values.size())
                AppendGeneralNumberText(text, s.values[i], separator);
        }
        text.append("\n");
    }
    return text;
}

} // namespace ardune
