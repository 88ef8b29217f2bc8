// SPDX-License-Identifier: MIT
// The pass reports of a run (--report DIR). Their pages are drawn with Qt's
// window libraries and QCustomPlot, which a run without --report should not
// load: ardune-decode hands such a run to ardune-decode-report, the same
// program with the pages linked in (report_write.cpp), found beside it or in
// the installed libexec folder (report_exec.cpp).
#pragma once

#include "core/decoder_state.h"
#include "core/limits.h"
#include "tools/ardune-decode/options.h"

#include <optional>
#include <vector>

namespace ardune::decode {

// Makes ready to draw reports: ardune-decode runs the helper in its place
// (the exit status when that cannot be done); the helper makes its
// application, on the offscreen platform when there is no display. Nothing
// when the run goes on.
std::optional<int> PrepareReports(int argc, char** argv);

// Writes the reports of the passes of `records` (in output order) into
// options.reportDir, one line per report on standard output; the exit
// status (0, or kOutputFailed when a report could not be written).
int WriteRunReports(const Options& options, const std::vector<TelemetryRecord>& records,
                    const limits::LimitTable* table);
// Ends what PrepareReports made (the helper's application, and with it the
// font configuration its pages loaded), before the program's statics go.
void EndReports();

} // namespace ardune::decode
