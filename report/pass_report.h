// SPDX-License-Identifier: MIT
// The report of a pass: what a team reads and posts after the satellite went
// over. The passes of a sequence of records, the facts of each (times,
// frames, sources, gaps, the statistics of every channel of the one channel
// list, the limit events) and the bytes of its CSV table. Plain C++: the
// HTML and PDF pages are drawn from this by report/report_pages.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardune::report {

// A run of records of one pass: [begin, end) of the sequence split.
struct PassSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

// The passes of `records` in their order, by PassSplitter's rule with a gap
// of `gapMinutes`. No records, no passes.
std::vector<PassSpan> SplitPasses(std::span<const TelemetryRecord* const> records, double gapMinutes);

// One channel over the records of a pass.
struct ChannelStats {
    int slot = 0;                                           // the channel's slot in TelemetryRecord::Value
    std::size_t records = 0;                                // records with a value (a finite one)
    double min = 0, max = 0, mean = 0, first = 0, last = 0; // of those records; 0 when there is none
    std::size_t yellow = 0;                                 // records whose value is in a yellow state
    std::size_t red = 0;                                    // in a red state
    std::string firstOut;       // reception time of the first record out of limits ("" none, or no time)
    bool firstOutFound = false; // a record was out of limits (its time may be "")
};

// A spacing between two records of a pass larger than twice the median.
struct SpacingGap {
    std::string from; // reception time before the gap
    std::string to;   // after it
    std::int64_t seconds = 0;
};

// A limit event of the pass, with the time of the record that started it.
struct PassEvent {
    std::string time;
    limits::Event event;
};

struct PassReport {
    int number = 1;        // 1-based, in the order of the passes split
    std::string satellite; // the source call of the records (the first one given; 6 characters at most)
    std::string firstTime; // the first readable reception time ("" none)
    std::string lastTime;  // the last readable one
    std::optional<std::int64_t> durationSeconds;
    std::size_t records = 0;
    std::int64_t frames = 0;       // frames heard: every reception of every record
    std::int64_t mergedCopies = 0; // frames merged into a record heard before
    // Where the frames came from (stations, files, servers), in the order first
    // heard; a file read from standard input is "standard input".
    std::vector<std::string> sources;
    std::optional<double> medianSpacingSeconds; // between readable times, in time order
    std::vector<SpacingGap> gaps;
    std::vector<ChannelStats> channels; // in list order
    std::vector<int> yellowChannels;    // slots with a record in yellow but none in red, list order
    std::vector<int> redChannels;       // slots with a record in red, list order
    std::vector<PassEvent> events;
};

// The report of one pass: `records` are its records in order, `list` the
// channels (the 100 and the derived ones in use), `table` the limits (none:
// nothing is out of limits).
PassReport BuildPassReport(std::span<const TelemetryRecord* const> records, const ChannelList& list,
                           const limits::LimitTable* table, int number = 1);

// "pass_2026-03-01_14-05-09" for a pass whose first readable time is
// 2026-03-01 14:05:09 UTC; "pass_unknown-time-N" (N its number) without one.
std::string ReportBaseName(const PassReport& pass);

// The three files of a report.
struct ReportFiles {
    std::string html, pdf, csv;
};
// Takes the files of the report named `base` in `folder`: the plain name
// when no file of any of the three names exists, else the first of "-2",
// "-3", ... for which none does, so that all three share one name. The three
// are made empty here, each only if its name is free at that moment, so that
// another writer choosing at the same time (a live pass's report beside a
// hand-made one, two stations writing into one folder) takes the next name
// instead of writing over them. False with `error` set (the system's reason)
// when the folder does not take them.
bool ReserveReportFiles(const std::string& folder, const std::string& base, ReportFiles& files, std::string& error);
// Removes the reserved files that are still empty (a report that failed
// half-way leaves nothing of its own behind).
void ReleaseReportFiles(const ReportFiles& files);

// The CSV table of a pass: the line
// "channel;name;unit;records;min;max;mean;first;last;yellow;red;first_out"
// then one line per channel of `list`; ISO 8859-1, CR LF, no ';' after the
// last field; numbers in the general number text with `separator`, empty
// fields for the values of a channel without any in the pass.
std::string ReportCsv(const PassReport& pass, const ChannelList& list, char separator);

// A duration as people say it: "45 s", "12 min 5 s", "3 h 4 min", "2 d 5 h".
std::string DurationText(std::int64_t seconds);

// The default channels of the charts: the batteries' voltages and currents
// (45, 46, 49, 50), the rails' voltages (CPU 1, payload 3v3 4 and 5v0 7, bus
// 3v3 15), the temperatures (3, 10, 14, 18, the panels' 28 to 44) and the
// magnetometer (97 to 99).
inline constexpr std::string_view kDefaultReportChannels = "45,46,49,50,1,4,7,15,3,10,14,18,28,32,36,40,44,97,98,99";

// The chart channels of a list text ("45,46,d2"): each a channel number or
// dK as `list` finds it; `unknown` gets the ones it has not (left out).
// Blanks around an item are allowed; empty items are skipped.
std::vector<int> ParseReportChannels(std::string_view text, const ChannelList& list, std::vector<std::string>& unknown);

} // namespace ardune::report
