// SPDX-License-Identifier: MIT
// The part of a chart that is in view, and the texts made from it: pure
// functions of a chart description. The widget layer applies them; a view of
// all rows gives the chart exactly as the description draws it.
#pragma once

#include "ui/chart/chart_description.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardune {

// A stretch of the key axis. On the record axis row n sits at key n, on the
// time axis at its reception time in seconds.
struct KeyRange {
    double lower = 0;
    double upper = 0;
    double size() const { return upper - lower; }
    bool contains(double key) const { return key >= lower && key <= upper; }
    bool operator==(const KeyRange&) const = default;
};

// Rows first to last, counted from 1; empty when last < first.
struct RowSpan {
    int first = 1;
    int last = 0;
    int count() const { return last >= first ? last - first + 1 : 0; }
    bool operator==(const RowSpan&) const = default;
};

struct ValueRange {
    double lower = 0;
    double upper = 0;
};

// With automatic spacing at most this many row labels are shown.
inline constexpr int kMaxAutoLabels = 50;
// The narrowest view, in rows (or typical row distances on the time axis).
inline constexpr double kMinViewRows = 5;

// Seconds since 1970-01-01 00:00:00 of a reception time
// "YYYY-MM-DD HH:MM:SS" (a "T" may stand for the blank; second 60 counts as
// the next minute's first; anything after the 19th character is ignored).
// Nothing for any other text.
std::optional<std::int64_t> ParseReceptionTime(std::string_view text);

// The key of every row on the record axis: 1, 2, ..., rows.
std::vector<double> RecordKeys(int rows);
// The key of every row on the time axis: its reception time in seconds, NaN
// where the time cannot be read.
std::vector<double> TimeKeys(const ChartDescription& chart);
// Rows whose key is NaN (left out of the view).
int KeylessRows(const std::vector<double>& keys);

// The usual key distance of neighbouring rows: the median of the positive
// gaps between the sorted keys; 1 when there is no gap.
double TypicalStep(const std::vector<double>& keys);
// On the time axis a line is not drawn across a gap between neighbouring
// records wider than this many times the median spacing of the records in
// view: it would read as measured values.
inline constexpr double kLineGapSteps = 5;
// The keys at which a line on the time axis breaks: the middle of every gap
// between neighbouring keys (in key order, NaN left out) wider than
// kLineGapSteps times the TypicalStep of the keys in `range` (of all keys
// when fewer than two lie in it). Ascending.
std::vector<double> LineBreaks(const std::vector<double>& keys, KeyRange range);
// The view of every row: half a typical step before the lowest key to half
// a step after the highest (0.5 to rows + 0.5 on the record axis). An empty
// range when no row has a key.
KeyRange WholeRange(const std::vector<double>& keys);

// `range` fitted into `whole`: no wider than it, inside it, and at least
// `minSize` wide where `whole` allows.
KeyRange FitRange(KeyRange range, KeyRange whole, double minSize);
// `range` scaled by `factor` (below 1 zooms in) with `anchor` kept at its
// place, then fitted.
KeyRange ZoomRange(KeyRange range, double anchor, double factor, KeyRange whole, double minSize);
// `range` moved by `delta`, then fitted.
KeyRange PanRange(KeyRange range, double delta, KeyRange whole);

// The rows of the record axis whose key lies in `range`.
RowSpan VisibleRows(KeyRange range, int rows);
// The labelled rows of a record-axis view: a label every S rows, S being
// the chart's spacing rule applied to the visible row count (automatic
// spacing: every row while at most kMaxAutoLabels fit, else every n-th),
// counted from row 1 so that labels keep their rows while panning. A view
// of all rows gives the description's own labels.
std::vector<int> LabelledRows(const ChartDescription& chart, RowSpan visible);

// The date of a reception time ("2026-03-01" of "2026-03-01 14:05:09");
// empty for a time that does not start with one.
std::string RowDate(std::string_view rxTime);

// Whether the rows' reception times fall on more than one date.
bool SpansDays(const ChartDescription& chart);

// Axis labels in order, each with the date of its tick: the date goes
// before the time of the first label and of each label whose date differs
// from the one before ("2026-03-02 00:00:09"), the axis's labels standing
// on end; labels without a date stay as they are.
void AddDates(std::vector<std::string>& labels, const std::vector<std::string>& dates);

// The dates of the rows whose key lies in `range`: "2026-03-01", or
// "2026-03-01 to 2026-03-03"; empty when none of them has a date.
std::string DateSpanText(const ChartDescription& chart, const std::vector<double>& keys, KeyRange range);

// The value axis for the rows whose key lies in `range`: lowest to highest
// value of every series (zero included when `zeroBase`, as bars stand on
// it), widened by 5 % each side, or by 5 % of the value (at least 1) when
// all values are equal. Nothing when no row is in view.
std::optional<ValueRange> FitValueRange(const ChartDescription& chart, const std::vector<double>& keys, KeyRange range,
                                        bool zeroBase);

// The row whose key is nearest to `key`; 0 when no row has a key.
int NearestRow(const std::vector<double>& keys, double key);

// The read-out of one row: "#n  <reception time>", then per series its
// caption (trailing blanks dropped), ": ", the value in the channel's display
// format and the unit. With `leftOut` > 0 a last line says how many records
// have no readable time. 8-bit text, lines joined by "\n".
std::string ReadoutText(const ChartDescription& chart, int row, char separator, int leftOut = 0);

// The line of a record received more than once, UTF-8: "heard by 3
// stations: A, B, C" when every listed reception is a station, "received 3
// times (a.kss, b.kss, c.kss)" when none is (files without their folders,
// "standard input" for "", servers as host:port), and "received 3 times:
// stations A, B; a.kss" for both. The list ends with "…" when `count` is more
// than the receptions listed. Station and file texts are taken as UTF-8 where
// they are valid UTF-8, else as ISO 8859-1; control characters show as "?".
// One station's reception alone is "heard by station A"; empty for a single
// reception of another kind.
std::string ReceptionsLine(const std::vector<Reception>& receptions, std::int64_t count);

// The read-out of ReadoutText as UTF-8 text, with the row's ReceptionsLine
// after the first line when it has one.
std::string ReadoutUtf8(const ChartDescription& chart, int row, char separator, int leftOut = 0);

// The rows in view for a spreadsheet: a header line "Record", "Reception
// time" and each series caption with its unit, then per row its number,
// reception time and values in the general number text; tab-separated,
// each line ending with "\n". 8-bit text.
std::string ValuesText(const ChartDescription& chart, const std::vector<double>& keys, KeyRange range, char separator);

} // namespace ardune
