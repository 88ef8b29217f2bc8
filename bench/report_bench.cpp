// SPDX-License-Identifier: MIT
// The report of a 1000-record pass: the model alone, the HTML page (its
// charts as SVG), the PDF, and the three files written as the viewer and
// ardune-decode --report write them (the default charts, the sample limits).
#include "bench/random_records.h"
#include "core/limits.h"
#include "report/pass_report.h"
#include "ui/report/report_pages.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using ardune::ChannelList;
using ardune::TelemetryRecord;

// Holds pointers into the static vector of RandomRecords, which stays alive until the program
// ends, so they never dangle.
struct PassFixture {
    std::vector<const TelemetryRecord*> records;
    // Members are built in declaration order, so the limits are read before the constructor body
    // passes &table.
    ardune::limits::LimitTable table = ardune::limits::ReadLimitsFile(ARDUNE_SAMPLES "/limits.conf");
    std::vector<int> charts;
    ardune::report::PassReport pass;

    PassFixture()
    {
        for (const TelemetryRecord& r : ardune::bench::RandomRecords())
            records.push_back(&r);
        std::vector<std::string> unknown;
        // Names in the default list that match no channel land in unknown, which is not looked at
        // here.
        charts = ardune::report::ParseReportChannels(ardune::report::kDefaultReportChannels, ChannelList::Telemetry(),
                                                     unknown);
        pass = ardune::report::BuildPassReport(records, ChannelList::Telemetry(), &table);
    }
    ardune::ReportPageInput Input() const
    {
        // The input only points into the fixture, so it stays valid as long as the fixture does.
        return {&pass, records, &ChannelList::Telemetry(), &table, charts, '.', "2026-03-01"};
    }
};

const PassFixture& Fixture()
{
    // Made once, on first use, and shared by all four benchmarks, so reading the limits and
    // building the model are not timed.
    static const PassFixture fixture;
    return fixture;
}

void BM_PassModel(benchmark::State& state)
{
    const PassFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ardune::report::BuildPassReport(f.records, ChannelList::Telemetry(), &f.table));
}
BENCHMARK(BM_PassModel)->Unit(benchmark::kMillisecond);

void BM_ReportHtml(benchmark::State& state)
{
    const PassFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(ardune::ReportHtml(f.Input()));
}
BENCHMARK(BM_ReportHtml)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state)
{
    const PassFixture& f = Fixture();
    // Every iteration writes the same pass.pdf; the folder and the file go away when the benchmark
    // returns.
    const QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("pass.pdf")).toStdString();
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(ardune::WriteReportPdf(f.Input(), path, error));
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);

// The whole report of the pass: model and the three files.
void BM_WholeReport(benchmark::State& state)
{
    const PassFixture& f = Fixture();
    const QTemporaryDir dir;
    for (auto _ : state) {
        const std::vector<ardune::WrittenReport> written = ardune::WritePassReports(
            f.records, 1e6, ChannelList::Telemetry(), &f.table, f.charts, '.', dir.path().toStdString());
        // A report that was not written, or more than one, marks the run as failed instead of
        // timing it.
        if (written.size() != 1 || !written[0].written)
            state.SkipWithError("the report was not written");
    }
}
BENCHMARK(BM_WholeReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Without a platform already chosen, Qt draws offscreen, so the benchmark runs with no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The variables are set before QApplication is made so that Qt picks them up; the folder lives
    // until main returns.
    const QTemporaryDir home; // fonts' caches and settings out of the user's folders
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    QApplication app(argc, argv);
    // Reads the benchmark's own command-line flags after QApplication has looked at the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
