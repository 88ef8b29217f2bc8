// SPDX-License-Identifier: MIT
// The chart gestures on both charts that have them, the main window's chart
// and the mission trend: each gesture made with real mouse events on the
// real plot, and what each chart does with it.
#include "archive/archive.h"
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/mouse_events.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_view.h"
#include "ui/main_window.h"
#include "ui/trend/trend_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

using ardune::KeyRange;
using ardune::testing::Drag;
using ardune::testing::Send;
using ardune::testing::Wheel;

enum class Gesture { WheelUp, WheelDown, Drag, CtrlDrag, DoubleClick, Click, CtrlClick, DragOnTheAxis };

// What a gesture does to the view.
enum class ViewChange {
    ZoomedIn,  // to 0.8 of its width, the key under the pointer kept
    ZoomedOut, // to 1 / 0.8 of its width, the key under the pointer kept
    Panned,    // by the drag's pixels, its width kept
    ToBand,    // to the keys under the band's ends
    Whole,     // everything
    Kept,
};

// What a gesture does to the trend's marked span (one is marked before).
enum class Mark { Kept, ToBand, Cleared };

struct GestureCase {
    const char* name;
    Gesture gesture;
    ViewChange mainView;
    bool mainSelects; // the main chart selects the record under the press
    ViewChange trendView;
    Mark trendMark;
};

// Each gesture starts at 40 % of the plot area's width; a drag and a band
// end at 20 %.
const GestureCase kCases[] = {
    {"WheelUp", Gesture::WheelUp, ViewChange::ZoomedIn, false, ViewChange::ZoomedIn, Mark::Kept},
    {"WheelDown", Gesture::WheelDown, ViewChange::ZoomedOut, false, ViewChange::ZoomedOut, Mark::Kept},
    {"Drag", Gesture::Drag, ViewChange::Panned, false, ViewChange::Panned, Mark::Kept},
    {"CtrlDrag", Gesture::CtrlDrag, ViewChange::ToBand, false, ViewChange::Kept, Mark::ToBand},
    // The first click of the two selects a record on the main chart.
    {"DoubleClick", Gesture::DoubleClick, ViewChange::Whole, true, ViewChange::Whole, Mark::Kept},
    {"Click", Gesture::Click, ViewChange::Kept, true, ViewChange::Kept, Mark::Kept},
    // A band too narrow to be one: a click with Ctrl.
    {"CtrlClick", Gesture::CtrlClick, ViewChange::Kept, true, ViewChange::Kept, Mark::Cleared},
    // Gestures start in the plot area only: a drag on the time axis' labels
    // is nothing.
    {"DragOnTheAxis", Gesture::DragOnTheAxis, ViewChange::Kept, false, ViewChange::Kept, Mark::Kept},
};

void Make(QCustomPlot* plot, Gesture gesture, QPoint at, QPoint to)
{
    switch (gesture) {
    case Gesture::WheelUp:
        Wheel(plot, at, 1);
        break;
    case Gesture::WheelDown:
        Wheel(plot, at, -1);
        break;
    case Gesture::Drag:
        Drag(plot, at, to);
        break;
    case Gesture::CtrlDrag:
        Drag(plot, at, to, Qt::ControlModifier);
        break;
    case Gesture::DragOnTheAxis: {
        const QPoint down(0, plot->axisRect()->rect().bottom() + 10 - at.y());
        ASSERT_TRUE(plot->rect().contains(at + down)); // on the plot, below its plot area
        Drag(plot, at + down, to + down);
        break;
    }
    case Gesture::DoubleClick:
        Send(plot, QEvent::MouseButtonPress, at);
        Send(plot, QEvent::MouseButtonRelease, at);
        Send(plot, QEvent::MouseButtonDblClick, at);
        Send(plot, QEvent::MouseButtonRelease, at);
        break;
    case Gesture::Click:
    case Gesture::CtrlClick: {
        const Qt::KeyboardModifiers modifiers = gesture == Gesture::Click ? Qt::NoModifier : Qt::ControlModifier;
        Send(plot, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        Send(plot, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
        break;
    }
    }
}

KeyRange ViewOf(const QCustomPlot* plot)
{
    return {plot->xAxis->range().lower, plot->xAxis->range().upper};
}

double KeyAt(const QCustomPlot* plot, QPoint pos)
{
    return plot->xAxis->pixelToCoord(pos.x());
}

// Checks the view after a gesture from `at` to `to` against what was in
// view before.
void ExpectView(ViewChange expected, const QCustomPlot* plot, KeyRange before, KeyRange whole, QPoint at, QPoint to,
                double keyAt, KeyRange band)
{
    const KeyRange after = ViewOf(plot);
    const double tolerance = 1e-9 * before.size();
    switch (expected) {
    case ViewChange::ZoomedIn:
    case ViewChange::ZoomedOut:
        EXPECT_NEAR(after.size(), before.size() * (expected == ViewChange::ZoomedIn ? 0.8 : 1.25), tolerance * 10);
        EXPECT_NEAR(KeyAt(plot, at), keyAt, before.size() / plot->axisRect()->width());
        return;
    case ViewChange::Panned:
        EXPECT_NEAR(after.size(), before.size(), tolerance * 10);
        EXPECT_NEAR(after.lower - before.lower, (at.x() - to.x()) * before.size() / plot->axisRect()->width(),
                    tolerance * 10);
        return;
    case ViewChange::ToBand:
        EXPECT_NEAR(after.lower, band.lower, tolerance);
        EXPECT_NEAR(after.upper, band.upper, tolerance);
        return;
    case ViewChange::Whole:
        EXPECT_EQ(after, whole);
        return;
    case ViewChange::Kept:
        EXPECT_EQ(after, before);
        return;
    }
}

class ChartGestures : public ::testing::TestWithParam<GestureCase> {
protected:
    // The point `part` of the plot area's width in, at half its height.
    static QPoint Point(const QCustomPlot* plot, double part)
    {
        const QRect area = plot->axisRect()->rect();
        return {area.left() + static_cast<int>(area.width() * part), area.center().y()};
    }

    ardune::testing::TempDir dir;
};

// One record a row: 600 records on channel 3, its value its number.
TEST_P(ChartGestures, OnTheMainChart)
{
    const GestureCase& c = GetParam();
    ardune::MainWindow window(QString::fromStdString(dir.path().string()));
    window.show();
    auto& state = window.state();
    state.ClearRecords();
    for (int n = 1; n <= 600; ++n) {
        auto& r = state.Records[static_cast<std::size_t>(*state.AddRecord())];
        r.RxTime = ardune::UtcText(1772323200 + n * 10);
        r.Value.fill(n);
    }
    window.Option1_Click(3);
    window.HScroll1_Change();
    QCustomPlot* plot = window.chartFrame()->plot();
    auto* scroll = window.findChild<QScrollBar*>("HScroll1");
    ASSERT_TRUE(plot && scroll);
    ASSERT_EQ(scroll->value(), 1);
    const KeyRange whole = ViewOf(plot);
    Wheel(plot, Point(plot, 0.5), 3); // a part in view, so that every gesture shows
    const KeyRange before = ViewOf(plot);
    ASSERT_LT(before.size(), whole.size());

    const QPoint at = Point(plot, 0.4);
    const QPoint to = Point(plot, 0.2);
    const double keyAt = KeyAt(plot, at);
    const KeyRange band{KeyAt(plot, to), keyAt};
    Make(plot, c.gesture, at, to);

    ExpectView(c.mainView, plot, before, whole, at, to, keyAt, band);
    EXPECT_EQ(scroll->value(), c.mainSelects ? std::lround(keyAt) : 1);
    QApplication::closeAllWindows();
}

// Four passes of 60 records 10 s apart, 100 minutes between passes, on
// channel 1.
TEST_P(ChartGestures, OnTheTrend)
{
    const GestureCase& c = GetParam();
    const std::string path = dir.File("mission.ardune");
    {
        ardune::archive::Status status;
        auto archive = ardune::archive::Archive::Open(path, status);
        ASSERT_TRUE(status.ok()) << status.message;
        ardune::archive::ImportCounts counts;
        for (int pass = 0; pass < 4; ++pass) {
            for (int i = 0; i < 60; ++i) {
                ardune::capture::TelemetryFields fields;
                fields.raw[1] = 100 + i;
                fields.raw[55] = pass * 60 + i; // every frame apart
                const qint64 ms = 1772323200000LL + pass * 6000000LL + i * 10000LL;
                const ardune::archive::ReceptionIn reception{ardune::SourceKind::Station, "DL1ABC",
                                                             ardune::UtcText(ms / 1000), ms};
                ASSERT_TRUE(archive->Add(ardune::capture::EncodeTelemetryFrame(fields), reception, counts).ok());
            }
        }
        ASSERT_TRUE(archive->Flush().ok());
    }
    ardune::TrendWindow window(QString::fromStdString(path));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setChannels({1});
    QElapsedTimer clock;
    clock.start();
    while (window.shown().answers.empty() && clock.elapsed() < 10000)
        QTest::qWait(5);
    ASSERT_FALSE(window.shown().answers.empty());
    QSignalSpy shows(&window, &ardune::TrendWindow::showRecordsRequested);
    QCustomPlot* plot = window.plot();
    const KeyRange whole = ViewOf(plot);
    Wheel(plot, Point(plot, 0.5), 3);
    const KeyRange before = ViewOf(plot);
    ASSERT_LT(before.size(), whole.size());
    const ardune::TrendSpan marked{window.visibleSpan().fromMs + 1000, window.visibleSpan().fromMs + 60000};
    window.MarkSpan(marked);

    const QPoint at = Point(plot, 0.4);
    const QPoint to = Point(plot, 0.2);
    const double keyAt = KeyAt(plot, at);
    const KeyRange band{KeyAt(plot, to), keyAt};
    Make(plot, c.gesture, at, to);

    ExpectView(c.trendView, plot, before, whole, at, to, keyAt, band);
    switch (c.trendMark) {
    case Mark::Kept:
        EXPECT_EQ(window.markedSpan(), marked);
        break;
    case Mark::ToBand:
        ASSERT_TRUE(window.markedSpan());
        EXPECT_EQ(window.markedSpan()->fromMs, std::llround(band.lower * 1000));
        EXPECT_EQ(window.markedSpan()->toMs, std::llround(band.upper * 1000));
        break;
    case Mark::Cleared:
        EXPECT_FALSE(window.markedSpan());
        break;
    }
    EXPECT_EQ(shows.size(), 0); // nothing is selected or shown from here
}

INSTANTIATE_TEST_SUITE_P(EachGesture, ChartGestures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GestureCase>& test) {
                             return std::string(test.param.name);
                         });

} // namespace
