// SPDX-License-Identifier: MIT
// The X-Y plot with 100,000 points under the offscreen platform: the whole
// drawing (thinning to pixel cells, the curves, the replot and repaint), and
// each step of exploring it: one wheel notch of zoom, one step of a drag
// that pans. Argument 0 draws the points alone, 1 joins them too.
#include "core/xy_points.h"
#include "ui/plots/xy_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kXyBenchPoints = 100'000;

// The magnetometer as the satellite turns: 40 passes of 2,500 records on a
// wobbling circle, with some scatter.
std::vector<ardune::XyPoint> TurningPoints()
{
    std::vector<ardune::XyPoint> points;
    points.reserve(kXyBenchPoints);
    for (int n = 0; n < kXyBenchPoints; ++n) {
        const double angle = n * 0.013;
        const double radius = 30000 + 2000 * std::sin(n * 0.0007) + (n * 7919 % 1000);
        points.push_back({radius * std::cos(angle), radius * std::sin(angle), 1.77e9 + n * 10.0, n + 1, n / 2500});
    }
    return points;
}

std::unique_ptr<ardune::XyWindow> MakePlot(bool joined)
{
    auto window = std::make_unique<ardune::XyWindow>();
    window->resize(900, 700);
    window->show();
    window->setJoined(joined);
    window->ShowPoints(TurningPoints(), 40, kXyBenchPoints, QStringLiteral("bench"));
    QCoreApplication::processEvents();
    return window;
}

void SettleXy()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_XyDrawAll(benchmark::State& st)
{
    auto window = MakePlot(st.range(0) != 0);
    for (auto _ : st) {
        window->ResetView();
        window->plot()->repaint();
        SettleXy();
    }
    st.counters["drawn"] = static_cast<double>(window->drawnPoints().size());
}
BENCHMARK(BM_XyDrawAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_XyWheelZoomStep(benchmark::State& st)
{
    auto window = MakePlot(st.range(0) != 0);
    QCustomPlot* plot = window->plot();
    const QPoint pos = plot->axisRect()->rect().center() + QPoint(40, -30);
    int i = 0;
    for (auto _ : st) {
        const int angle = i++ % 8 < 4 ? 120 : -120;
        QWheelEvent wheel(pos, plot->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
        SettleXy();
    }
}
BENCHMARK(BM_XyWheelZoomStep)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_XyPanStep(benchmark::State& st)
{
    auto window = MakePlot(st.range(0) != 0);
    QCustomPlot* plot = window->plot();
    const QPoint start = plot->axisRect()->rect().center();
    QWheelEvent wheel(start, plot->mapToGlobal(start), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    QTest::mousePress(plot, Qt::LeftButton, {}, start);
    SettleXy();
    int i = 0;
    for (auto _ : st) {
        const int step = i++ % 40;
        const int offset = step < 20 ? step * 10 : (40 - step) * 10;
        const QPoint pos = start + QPoint(-offset, offset / 2);
        QMouseEvent move(QEvent::MouseMove, pos, plot->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
        SettleXy();
    }
    QTest::mouseRelease(plot, Qt::LeftButton, {}, start);
}
BENCHMARK(BM_XyPanStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// The thinning alone, for the share of the drawing it takes.
void BM_ThinToCells(benchmark::State& st)
{
    const std::vector<ardune::XyPoint> points = TurningPoints();
    for (auto _ : st)
        benchmark::DoNotOptimize(ardune::ThinToCells(points, {-40000, 40000, -40000, 40000, 840, 600}));
}
BENCHMARK(BM_ThinToCells)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings stay out of the user's folders.
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
