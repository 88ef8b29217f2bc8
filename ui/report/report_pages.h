// SPDX-License-Identifier: MIT
// The pages of a pass report: one HTML file that needs nothing else (charts
// as inline SVG) and a PDF (charts as vectors), both from the report's model
// (report/pass_report.h), and the writing of the three files. The charts are
// QCustomPlot's, with the limit bands of the main chart, so a QApplication
// must exist.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"
#include "report/pass_report.h"

#include <span>
#include <string>
#include <vector>

namespace ardune {

// What the pages are drawn from.
struct ReportPageInput {
    const report::PassReport* pass = nullptr;
    std::span<const TelemetryRecord* const> records; // the pass's records, in order
    const ChannelList* list = nullptr;
    const limits::LimitTable* table = nullptr; // nullptr: no limits in use
    std::vector<int> chartSlots;               // one chart each
    char separator = '.';
    std::string writtenDate; // "YYYY-MM-DD" (UTC); empty: today
};

// The HTML page (UTF-8): no script, no outside reference.
std::string ReportHtml(const ReportPageInput& input);
// Writes the PDF to `path` through a ReplacingFile; false with `error` set
// when it could not be written.
bool WriteReportPdf(const ReportPageInput& input, const std::string& path, std::string& error);

// The outcome of writing a report.
struct WrittenReport {
    report::ReportFiles files; // the names taken
    bool written = false;
    std::string error; // why not, naming the file
};
// Writes the three files of the report of `input` into `folder`, named by
// the pass (ReportBaseName) with the first suffix free for all three.
// A folder that does not exist is made; nothing is written over.
WrittenReport WritePassReport(const ReportPageInput& input, const std::string& folder);

// Every pass of `records` (split by `gapMinutes`) written into `folder`, in
// order; stops at the first that fails (the last entry then says why).
std::vector<WrittenReport> WritePassReports(std::span<const TelemetryRecord* const> records, double gapMinutes,
                                            const ChannelList& list, const limits::LimitTable* table,
                                            const std::vector<int>& chartSlots, char separator,
                                            const std::string& folder);

} // namespace ardune
