// SPDX-License-Identifier: MIT
// Exploring a chart of 1000 records under the offscreen platform, each step
// with the replot and repaint it causes: a pointer move with its read-out,
// one wheel notch of zoom, and one step of a drag that pans. Argument 0 is a
// single channel as bars, 1 the magnetometer triple as lines.
#include "ui/chart/chart_frame.h"
#include "ui/main_window.h"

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

namespace {

struct Chart {
    std::unique_ptr<ardune::MainWindow> window;
    QCustomPlot* plot = nullptr;
    int replots = 0;
};

// A shown window with 1000 records charted; values vary from record to record.
std::unique_ptr<Chart> MakeChart(bool triple)
{
    auto chart = std::make_unique<Chart>();
    chart->window = std::make_unique<ardune::MainWindow>(QStringLiteral("/nonexistent"));
    ardune::DecoderState& state = chart->window->state();
    state.ClearRecords();
    for (int n = 1; n <= 1000; ++n) {
        auto& r = state.Records[static_cast<std::size_t>(*state.AddRecord())];
        r.RxTime = "2026-03-01 14:" + std::to_string(10 + n / 60 % 50) + ":" + std::to_string(10 + n % 50);
        for (int ch = 0; ch < ardune::kChannelCount; ++ch)
            r.Value[static_cast<std::size_t>(ch)] = std::sin(n * 0.01 + ch) * 1000;
    }
    chart->window->show();
    if (triple) {
        chart->window->chartFrame()->barCheck()->setChecked(false);
        chart->window->Option1_Click(97); // lines first, then the triple keeps them
        QTest::keyPress(chart->window.get(), Qt::Key_Shift);
        chart->window->Option1_Click(98);
        QTest::keyRelease(chart->window.get(), Qt::Key_Shift);
    } else {
        chart->window->Option1_Click(3);
    }
    chart->window->HScroll1_Change();
    chart->plot = chart->window->chartFrame()->plot();
    QObject::connect(chart->plot, &QCustomPlot::afterReplot, [c = chart.get()] { ++c->replots; });
    QCoreApplication::processEvents();
    return chart;
}

// Runs what the step queued: the replot, then the repaint.
void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QPoint PlotPoint(QCustomPlot* plot, double fraction)
{
    const QRect area = plot->axisRect()->rect();
    return {area.left() + static_cast<int>(fraction * area.width()), area.center().y()};
}

void SendMove(QCustomPlot* plot, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, pos, plot->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
}

void BM_HoverMove(benchmark::State& st)
{
    auto chart = MakeChart(st.range(0) != 0);
    int i = 0;
    for (auto _ : st) {
        SendMove(chart->plot, PlotPoint(chart->plot, (i++ % 97) / 97.0), Qt::NoButton);
        Settle();
    }
    st.counters["replots"] = benchmark::Counter(chart->replots, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HoverMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_WheelZoomStep(benchmark::State& st)
{
    auto chart = MakeChart(st.range(0) != 0);
    const QPoint pos = PlotPoint(chart->plot, 0.3);
    int i = 0;
    for (auto _ : st) {
        // In for four notches, out for four: views of 1000 down to 410 rows.
        const int angle = i++ % 8 < 4 ? 120 : -120;
        QWheelEvent wheel(pos, chart->plot->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->plot, &wheel);
        Settle();
    }
    chart->replots -= 1; // the first chart's own
    st.counters["replots"] = benchmark::Counter(chart->replots, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WheelZoomStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PanStep(benchmark::State& st)
{
    auto chart = MakeChart(st.range(0) != 0);
    QCustomPlot* plot = chart->plot;
    const QPoint start = PlotPoint(plot, 0.5);
    // Zoomed to about half the records, then one long drag back and forth.
    QWheelEvent wheel(start, plot->mapToGlobal(start), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    QTest::mousePress(plot, Qt::LeftButton, {}, start);
    Settle();
    int i = 0;
    for (auto _ : st) {
        const int step = i++ % 40;
        const int offset = step < 20 ? step * 10 : (40 - step) * 10;
        SendMove(plot, start + QPoint(-offset, 0), Qt::LeftButton);
        Settle();
    }
    QTest::mouseRelease(plot, Qt::LeftButton, {}, start);
}
BENCHMARK(BM_PanStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings and mission archive stay out of the user's folders.
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
