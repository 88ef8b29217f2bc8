// SPDX-License-Identifier: MIT
// ardune-decode-report: ardune-decode with the report pages, run in its
// place for --report.
#include "tools/ardune-decode/report.h"
#include "tools/ardune-decode/report_run.h"

#include "core/passes.h"
#include "report/pass_report.h"
#include "ui/report/report_pages.h"

#include <QApplication>

#include <cstdio>
#include <string>

namespace ardune::decode {
namespace {

// Made once and kept to the end of main (EndReports): destroyed among the
// statics at exit, after Qt's own, it would crash.
QApplication* reportApplication = nullptr;

} // namespace

std::optional<int> PrepareReports(int argc, char** argv)
{
    // The pages are drawn, never shown: no display is needed or used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int applicationArgc = 1;
    static char* applicationArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    if (!reportApplication)
        reportApplication = new QApplication(applicationArgc, applicationArgv);
    return std::nullopt;
}

int WriteRunReports(const Options& options, const std::vector<TelemetryRecord>& records,
                    const limits::LimitTable* table)
{
    std::vector<std::string> unknown;
    const std::vector<int> charts = report::ParseReportChannels(
        options.reportChannels.value_or(std::string(report::kDefaultReportChannels)), options.channels, unknown);
    for (const std::string& name : unknown)
        Say("--report-channels: no channel " + name + " (left out)");
    if (records.empty()) {
        Say("no telemetry records: no pass report written");
        return 0;
    }
    std::vector<const TelemetryRecord*> pointers;
    pointers.reserve(records.size());
    for (const TelemetryRecord& r : records)
        pointers.push_back(&r);
    const std::vector<WrittenReport> written =
        WritePassReports(pointers, options.passGapMinutes.value_or(kDefaultPassGapMinutes), options.channels, table,
                         charts, options.decimalSeparator.value_or('.'), *options.reportDir);
    for (const WrittenReport& w : written) {
        if (!w.written) {
            Say(w.error);
            return kOutputFailed;
        }
        std::printf("%s\t%s\t%s\n", w.files.html.c_str(), w.files.pdf.c_str(), w.files.csv.c_str());
    }
    std::fflush(stdout);
    return 0;
}

void EndReports()
{
    delete reportApplication;
    reportApplication = nullptr;
}

} // namespace ardune::decode
