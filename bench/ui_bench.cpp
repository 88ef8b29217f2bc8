// SPDX-License-Identifier: MIT
// The window's hot paths under the offscreen platform, 1000 records stored:
// a channel click with its replot, one scroll-bar step (each with the
// repaint that follows), the load of a
// 1000-frame capture with its refresh, and the 20th load after 19 others
// (the debug log grows with every load); that load again with a limits
// file of 20 channels, some of which the records cross.
#include "tests/support/capture_writer.h"
#include "ui/channel_pages.h"
#include "ui/limits_controller.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

const QString& CapturePath()
{
    static const QString path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "ardune-ui-bench-1000.kss").string();
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < 1000; ++i) {
            fields.raw[54] = i;
            fields.raw[97] = i * 37 % 5000 - 2500;
            capture.Timestamp("2026-03-01 14:" + std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50))
                .Telemetry(fields);
        }
        capture.Save(p);
        return QString::fromStdString(p);
    }();
    return path;
}

// A program folder whose conf.ini names a limits file of 20 channels: the
// counter (54) and a magnetometer axis (97) cross theirs, the refreshed
// channel 5 is yellow throughout, the others stay nominal.
const QString& LimitsFolder()
{
    static const QString folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / "ardune-ui-bench-limits";
        std::filesystem::create_directories(dir);
        std::ofstream limits(dir / "limits.conf");
        limits << "# ardune limits 1\n54 - - 500 800\n97 -2 -1 1 2\n5 -1 0.5 - -\n";
        for (int ch = 60; ch < 77; ++ch)
            limits << ch << " -1e6 -1e5 1e5 1e6\n";
        std::ofstream(dir / "conf.ini") << "LIMITS_PATH=" << (dir / "limits.conf").string() << "\n";
        return QString::fromStdString(dir.string());
    }();
    return folder;
}

std::unique_ptr<ardune::MainWindow> LoadedWindow(const QString& programFolder = QStringLiteral("/nonexistent"))
{
    auto window = std::make_unique<ardune::MainWindow>(programFolder);
    window->setOpenDialog([](QWidget*) {
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen, {CapturePath()}};
    });
    window->show();
    window->LoadKissFiles();
    return window;
}

void BM_Option1Click(benchmark::State& st)
{
    auto window = LoadedWindow();
    const int channels[] = {3, 60, 97, 15};
    int i = 0;
    for (auto _ : st) {
        window->Option1_Click(channels[i++ % 4]);
        QCoreApplication::processEvents(); // the repaint it causes
    }
}
BENCHMARK(BM_Option1Click)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ScrollStep(benchmark::State& st)
{
    auto window = LoadedWindow();
    window->Option1_Click(3);
    auto* scroll = window->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    int value = 1;
    for (auto _ : st) {
        value = value % 999 + 1;
        scroll->setValue(value);
        QCoreApplication::processEvents(); // the repaint it causes
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LoadKissFiles(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        auto window = LoadedWindow(); // warm: the first load is measured below
        st.ResumeTiming();
        window->LoadKissFiles();
        st.PauseTiming();
        window.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoadKissFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same load with the limits: states of the boxes, the chart's bands and
// marks, the events and the count of the status line.
void BM_LoadKissFilesWithLimits(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        auto window = LoadedWindow(LimitsFolder());
        st.ResumeTiming();
        window->LoadKissFiles();
        st.PauseTiming();
        if (window->limits()->events().empty())
            st.SkipWithError("the limits were not applied");
        window.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoadKissFilesWithLimits)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same load with the debug page as the visible tab, each load's debug
// lines painted as they come.
void BM_LoadKissFilesDebugPageShown(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        auto window = LoadedWindow();
        window->pages()->setCurrentIndex(window->pages()->debugPage());
        QCoreApplication::processEvents();
        st.ResumeTiming();
        window->LoadKissFiles();
        QCoreApplication::processEvents(); // the repaint it causes
        st.PauseTiming();
        window.reset();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_LoadKissFilesDebugPageShown)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

// Time of the 1st and of the 20th load in one window.
void BM_TwentiethLoad(benchmark::State& st)
{
    double first = 0;
    double twentieth = 0;
    for (auto _ : st) {
        auto window = std::make_unique<ardune::MainWindow>(QStringLiteral("/nonexistent"));
        window->setOpenDialog([](QWidget*) {
            return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen, {CapturePath()}};
        });
        window->show();
        for (int load = 1; load <= 20; ++load) {
            QElapsedTimer timer;
            timer.start();
            window->LoadKissFiles();
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (load == 1)
                first += ms;
            if (load == 20)
                twentieth += ms;
        }
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["first_ms"] = first / n;
    st.counters["twentieth_ms"] = twentieth / n;
    st.counters["ratio"] = twentieth / first;
}
BENCHMARK(BM_TwentiethLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The loads' mission archive, settings and limits file stay out of the
    // user's own.
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
