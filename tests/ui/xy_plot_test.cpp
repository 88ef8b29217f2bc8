// SPDX-License-Identifier: MIT
// The X-Y plot and the pass overlay: their points against the decoder's CSV
// of the samples (an oracle of its own: ardune-decode's output parsed here),
// the chart gestures on both axes, the record on show and the click that
// goes to a record, the passes' colours, the menus and what is remembered.
#include "core/limits.h"
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/mouse_events.h"
#include "ui/chart/chart_frame.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/plots/archive_points.h"
#include "ui/plots/overlay_window.h"
#include "ui/plots/plots_controller.h"
#include "ui/plots/xy_window.h"
#include "ui/trend/trend_window.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ardune::KeyRange;
using ardune::MainWindow;
using ardune::OverlayWindow;
using ardune::XyWindow;

// One line of ardune-decode's CSV: the reception time, then channel c's
// value text in field c + 1.
struct CsvRow {
    std::string time;
    std::vector<std::string> fields;
    double Value(int channel) const
    {
        // Read with '.' whatever the C locale Qt took from LANG.
        const std::string& text = fields.at(static_cast<std::size_t>(channel) + 1);
        // NaN stays when from_chars finds no number at the start of the text, as with an empty
        // field. NaN equals nothing, so a later EXPECT_EQ against it fails instead of passing by
        // chance.
        double value = NAN;
        // The returned error is not read: a text such as "12abc" still gives 12, and "3.3125"
        // gives 3.3125 exactly as the plot holds it.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
};

// The samples as ardune-decode writes them (";" between fields, "." the
// decimal separator), without the header line.
std::vector<CsvRow> SamplesCsv(const ardune::testing::TempDir& dir)
{
    // Both captures are given in the same order as LoadSamples opens them, so CSV row i and the
    // plot's point i describe the same record. The decoder runs in the test's own directory.
    const ardune::testing::ProgramResult result =
        ardune::testing::RunProgram(ARDUNE_DECODE,
                                    {"--csv", dir.File("samples.csv"), "--decimal-separator", ".",
                                     ARDUNE_SAMPLES "/pass1.kss", ARDUNE_SAMPLES "/pass2.kss"},
                                    dir.path().string());
    // EXPECT rather than ASSERT, because this function returns a value. A failed run still returns
    // whatever rows could be read, possibly none, and the callers' size assertions catch that; the
    // message carries the program's stderr.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Binary mode lets "\r\n" line ends through unchanged on every platform; the loop trims the
    // '\r' itself.
    std::ifstream in(dir.File("samples.csv"), std::ios::binary);
    std::vector<CsvRow> rows;
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        CsvRow row;
        // Splitting on ';' with getline drops a trailing empty field: "t;1;" yields two fields,
        // not three.
        std::stringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ';'))
            row.fields.push_back(field);
        // at(0) throws on a line that split into no fields at all, which only an empty line does.
        row.time = row.fields.at(0);
        rows.push_back(row);
    }
    return rows;
}

// Seconds since 1970 of "YYYY-MM-DD HH:MM:SS", read by Qt rather than by the
// program's own time rule.
double CsvSeconds(const std::string& text)
{
    // fromString reads the text as local time. setTimeZone keeps the same date and clock fields
    // and only relabels them as UTC, so the CSV's UTC text maps to its true epoch second whatever
    // the machine's zone.
    QDateTime time = QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    time.setTimeZone(QTimeZone::utc());
    // A double, so it compares directly with XyPoint::seconds and with differences of other times.
    return static_cast<double>(time.toSecsSinceEpoch());
}

// Each test gets a fresh temporary directory and a shown main window rooted there. The viewer
// settings file outlives single tests, because the runner points XDG_CONFIG_HOME at one directory
// for the whole run.
class Plots : public ::testing::Test {
protected:
    Plots()
    {
        // The plot windows as never opened before: no channels, no size.
        const std::unique_ptr<QSettings> settings = ardune::OpenViewerSettings();
        // An earlier test may have left chosen slots and a window size under these groups;
        // removing them makes the defaults checked below hold in any test order.
        settings->remove(QStringLiteral("xy"));
        settings->remove(QStringLiteral("overlay"));
        // Writes the removal to the file now, so any settings object opened on the same file
        // afterwards, such as the window built next, reads it without the groups.
        settings->sync();
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        window->show();
    }
    // Closes any plot windows the test opened, as well as the main one, before the unique_ptr
    // member destroys the main window.
    ~Plots() override { QApplication::closeAllWindows(); }

    void LoadSamples()
    {
        window->OpenFiles({QStringLiteral(ARDUNE_SAMPLES "/pass1.kss"), QStringLiteral(ARDUNE_SAMPLES "/pass2.kss")});
    }
    // `passes` passes of `each` records, an hour apart; Magn X n, Magn Y
    // 2n + 1, channel 1 the record's second in its pass.
    void Fill(int passes, int each)
    {
        // Records are written straight into the window's store, with no file or decoder involved.
        // The tests below expect the first record after ClearRecords to get number 1, so its Magn
        // X is 1 and its Magn Y is 3.
        auto& state = window->state();
        state.ClearRecords();
        for (int p = 0; p < passes; ++p) {
            for (int i = 0; i < each; ++i) {
                // AddRecord's optional is taken unchecked, so Fill needs room in the store for
                // passes × each records.
                const int n = *state.AddRecord();
                auto& r = state.Records[static_cast<std::size_t>(n)];
                const QDateTime at =
                    QDateTime(QDate(2026, 3, 1), QTime(0, 0), QTimeZone::utc()).addSecs(p * 3600 + i * 10);
                // The same "yyyy-MM-dd HH:mm:ss" text as the decoder's CSV, so the plot reads both
                // kinds of record alike.
                r.RxTime = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
                r.Value[97] = n;
                r.Value[98] = 2 * n + 1;
                r.Value[1] = i * 10;
            }
        }
    }
    void Trigger(const char* name)
    {
        auto* action = window->findChild<QAction*>(QLatin1String(name));
        // An ASSERT in a void helper only returns from the helper; the calling test goes on, with
        // this failure recorded.
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        // Lets queued work triggered by the action, such as a window opening, run before the
        // caller looks for its result.
        QApplication::processEvents();
    }
    XyWindow* OpenXy()
    {
        Trigger("MnuXyPlot");
        XyWindow* xy = window->plots()->xyWindow();
        EXPECT_NE(xy, nullptr);
        if (xy) {
            // Magn X against Magn Y; the fixed size that follows keeps the pixel tolerances of the
            // gesture tests the same on every machine.
            xy->setSlots(97, 98);
            xy->resize(1000, 700);
            // Lets the resize reach the layout, so ResetView fits the ranges to the final axis
            // rectangle rather than the initial one.
            QApplication::processEvents();
            xy->ResetView();
        }
        return xy;
    }
    // The pixel of a point.
    static QPoint PixelOf(const XyWindow* xy, double x, double y)
    {
        // coordToPixel gives a fractional pixel; rounding puts a synthetic mouse event within half
        // a pixel of the point.
        return QPoint(qRound(xy->plot()->xAxis->coordToPixel(x)), qRound(xy->plot()->yAxis->coordToPixel(y)));
    }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Plots, XyPointsAreTheRecordsValuesOfTheDecodersCsv)
{
    LoadSamples();
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    const std::vector<CsvRow> csv = SamplesCsv(dir);
    // One CSV row per record of the two sample captures.
    ASSERT_EQ(csv.size(), 120u);
    struct Pair {
        int x, y;
    };
    // The magnetometer's whole numbers, then two channels of fractions
    // (CPU Power against RF Amp Temp), which the CSV writes in 15 digits.
    for (const Pair pair : {Pair{97, 98}, Pair{2, 14}}) {
        xy->setSlots(pair.x, pair.y);
        ASSERT_EQ(xy->points().size(), csv.size());
        for (std::size_t i = 0; i < csv.size(); ++i) {
            const ardune::XyPoint& p = xy->points()[i];
            // Point i is CSV row i, and record numbers start at 1.
            EXPECT_EQ(p.record, static_cast<int>(i) + 1);
            EXPECT_EQ(p.seconds, CsvSeconds(csv[i].time)) << i;
            if (pair.x == 97) {
                EXPECT_EQ(p.x, csv[i].Value(pair.x)) << i;
                EXPECT_EQ(p.y, csv[i].Value(pair.y)) << i;
            } else {
                // A relative tolerance of 1e-12 covers the CSV's 15 significant digits: a value
                // near 5 may differ by up to 5e-12.
                EXPECT_NEAR(p.x, csv[i].Value(pair.x), 1e-12 * std::abs(p.x)) << i;
                EXPECT_NEAR(p.y, csv[i].Value(pair.y), 1e-12 * std::abs(p.y)) << i;
            }
            // A pass starts after a gap of more than 20 minutes.
            const bool starts = i > 0 && CsvSeconds(csv[i].time) - CsvSeconds(csv[i - 1].time) > 20 * 60;
            if (i > 0) {
                // The pass index rises by exactly one at each gap over 20 minutes and stays the
                // same otherwise, so passes are counted in record order.
                EXPECT_EQ(p.pass - xy->points()[i - 1].pass, starts ? 1 : 0) << i;
            }
        }
    }
    // Passes are counted from 0, so the last point of the second pass carries 1.
    EXPECT_EQ(xy->points().back().pass, 1); // the samples' two passes
    // The magnetometer's points of the last channels: some share a pixel.
    xy->setSlots(97, 98);
    // The status counts drawn points, not records, so it reads fewer than 120 when points fall on
    // the same pixel.
    EXPECT_EQ(xy->status()->text().toStdString(), std::to_string(xy->drawnPoints().size()) + " of 120 records shown");
}

TEST_F(Plots, OverlaySecondsAreSinceEachPassFirstTimeInTheCsv)
{
    LoadSamples();
    Trigger("MnuOverlayPasses");
    OverlayWindow* overlay = window->plots()->overlayWindow();
    ASSERT_NE(overlay, nullptr);
    overlay->setSlot(15);
    const std::vector<CsvRow> csv = SamplesCsv(dir);
    // One curve for each pass, in record order.
    ASSERT_EQ(overlay->curves().size(), 2u);
    EXPECT_EQ(overlay->drawnPasses(), (std::vector<int>{0, 1}));
    // The row counter runs on across the curves, so the second curve must start at the CSV row
    // after the first curve's last.
    std::size_t row = 0;
    for (const ardune::OverlayCurve& curve : overlay->curves()) {
        // Each curve's time origin is the first record of its own pass, so every curve's first
        // second is 0.
        const double first = CsvSeconds(csv[row].time);
        for (std::size_t i = 0; i < curve.seconds.size(); ++i, ++row) {
            EXPECT_EQ(curve.records[i], static_cast<int>(row) + 1);
            EXPECT_EQ(curve.seconds[i], CsvSeconds(csv[row].time) - first) << row;
            // The voltage is about 3.3, so an absolute 1e-12 is as tight as the CSV's 15 digits
            // allow.
            EXPECT_NEAR(curve.values[i], csv[row].Value(15), 1e-12) << row;
        }
    }
    // Every CSV row belongs to exactly one curve.
    EXPECT_EQ(row, csv.size());
    // The channel's limits as the main chart draws them: a dashed line at
    // each limit, and a label at the edge for each beyond the view.
    const auto limitMarks = [overlay] {
        std::vector<std::string> marks;
        for (int i = 0; i < overlay->plot()->itemCount(); ++i) {
            QCPAbstractItem* item = overlay->plot()->item(i);
            if (const auto* line = dynamic_cast<QCPItemStraightLine*>(item))
                marks.push_back("line " + QString::number(line->point1->value()).toStdString());
            else if (const auto* text = dynamic_cast<QCPItemText*>(item); text && text->visible())
                marks.push_back(text->text().toStdString());
        }
        std::sort(marks.begin(), marks.end());
        return marks;
    };
    // No limits have been set yet, so there are neither lines nor labels.
    EXPECT_TRUE(limitMarks().empty());
    overlay->setLimits(ardune::limits::ParseLimits("15 3.00 3.15 3.45 3.60\n"));
    // Every record's Bus 3v3 Voltage is 3.3125: the view of 2.3125 to 4.3125
    // holds the four limits.
    EXPECT_EQ(limitMarks(), (std::vector<std::string>{"line 3", "line 3.15", "line 3.45", "line 3.6"}));
    // Here only the two upper limits are given, and both lie above the view of 2.3125 to 4.3125.
    // Each still gets a dashed line, plus an arrow label at the edge.
    overlay->setLimits(ardune::limits::ParseLimits("15 - - 5 6\n"));
    EXPECT_EQ(limitMarks(),
              (std::vector<std::string>{"line 5", "line 6", "red high 6.00 V \u2191", "yellow high 5.00 V \u2191"}));
    overlay->setLastPasses(1);
    // Only the newest pass remains, and it has index 1.
    EXPECT_EQ(overlay->drawnPasses(), (std::vector<int>{1}));
    overlay->setPassList(QStringLiteral("1"));
    // The pass list counts from 1 while drawnPasses counts from 0, so "1" draws pass 0.
    EXPECT_EQ(overlay->drawnPasses(), (std::vector<int>{0}));
}

enum class XyGesture { WheelUp, Drag, CtrlDrag, DoubleClick };

TEST_F(Plots, GesturesMoveBothAxes)
{
    Fill(2, 30);
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    QCustomPlot* plot = xy->plot();
    const QRect area = plot->axisRect()->rect();
    // The press and release points differ on both axes, so every gesture has to move both axes,
    // not just one.
    const QPoint at(area.left() + area.width() * 2 / 5, area.top() + area.height() * 3 / 5);
    const QPoint to(area.left() + area.width() / 5, area.top() + area.height() * 4 / 5);
    struct Case {
        const char* name;
        XyGesture gesture;
    };
    const Case cases[] = {{"WheelUp", XyGesture::WheelUp},
                          {"Drag", XyGesture::Drag},
                          {"CtrlDrag", XyGesture::CtrlDrag},
                          {"DoubleClick", XyGesture::DoubleClick}};
    for (const Case& c : cases) {
        // Each case starts from the fitted view, so one gesture's zoom does not carry into the
        // next case.
        xy->ResetView();
        const QCPRange x0 = plot->xAxis->range();
        const QCPRange y0 = plot->yAxis->range();
        // The coordinates under the press are read before the gesture, to check the gesture
        // against them afterwards.
        const double keyAt = plot->xAxis->pixelToCoord(at.x());
        const double valueAt = plot->yAxis->pixelToCoord(at.y());
        switch (c.gesture) {
        case XyGesture::WheelUp:
            ardune::testing::Wheel(plot, at, 1);
            // One wheel step makes both ranges 0.8 times their size, while the point under the
            // pointer stays within 1% of a range.
            EXPECT_NEAR(plot->xAxis->range().size(), x0.size() * 0.8, 1e-9 * x0.size()) << c.name;
            EXPECT_NEAR(plot->yAxis->range().size(), y0.size() * 0.8, 1e-9 * y0.size()) << c.name;
            EXPECT_NEAR(plot->xAxis->pixelToCoord(at.x()), keyAt, 0.01 * x0.size()) << c.name;
            EXPECT_NEAR(plot->yAxis->pixelToCoord(at.y()), valueAt, 0.01 * y0.size()) << c.name;
            break;
        case XyGesture::Drag:
            ardune::testing::Drag(plot, at, to);
            EXPECT_NEAR(plot->xAxis->range().size(), x0.size(), 1e-9 * x0.size()) << c.name;
            // The point under the press follows the pointer.
            EXPECT_NEAR(plot->xAxis->pixelToCoord(to.x()), keyAt, 0.01 * x0.size()) << c.name;
            EXPECT_NEAR(plot->yAxis->pixelToCoord(to.y()), valueAt, 0.01 * y0.size()) << c.name;
            break;
        case XyGesture::CtrlDrag: {
            // The band from the press to the release: both axes zoomed to it.
            const double keyTo = plot->xAxis->pixelToCoord(to.x());
            const double valueTo = plot->yAxis->pixelToCoord(to.y());
            ardune::testing::Drag(plot, at, to, Qt::ControlModifier);
            // min and max, because the band may be drawn in either direction.
            EXPECT_NEAR(plot->xAxis->range().lower, std::min(keyAt, keyTo), 1e-9 * x0.size()) << c.name;
            EXPECT_NEAR(plot->xAxis->range().upper, std::max(keyAt, keyTo), 1e-9 * x0.size()) << c.name;
            EXPECT_NEAR(plot->yAxis->range().lower, std::min(valueAt, valueTo), 1e-9 * y0.size()) << c.name;
            EXPECT_NEAR(plot->yAxis->range().upper, std::max(valueAt, valueTo), 1e-9 * y0.size()) << c.name;
            break;
        }
        case XyGesture::DoubleClick:
            ardune::testing::Wheel(plot, at, 3);
            ardune::testing::Send(plot, QEvent::MouseButtonDblClick, at);
            // Exact equality: after three wheel steps, a double-click restores exactly the range
            // that ResetView fitted.
            EXPECT_EQ(plot->xAxis->range(), x0) << c.name;
            EXPECT_EQ(plot->yAxis->range(), y0) << c.name;
            break;
        }
    }
}

TEST_F(Plots, EqualAxesKeepOneUnitAsLongOnBothAxes)
{
    Fill(1, 40); // y = 2x + 1: twice as tall as wide
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    QCustomPlot* plot = xy->plot();
    // Pixels per unit on x divided by pixels per unit on y; 1 means a unit is equally long on both
    // axes.
    const auto ratio = [plot] {
        const double x = plot->axisRect()->width() / plot->xAxis->range().size();
        const double y = plot->axisRect()->height() / plot->yAxis->range().size();
        return x / y;
    };
    xy->findChild<QCheckBox*>(QStringLiteral("XyEqualAxes"))->setChecked(true);
    // The view is refitted with the checkbox on. Since y spans about twice what x spans, the x
    // range must widen rather than the y range shrink, which the loop below checks.
    xy->ResetView();
    EXPECT_NEAR(ratio(), 1.0, 1e-6);
    // Every point still in view.
    for (const ardune::XyPoint& p : xy->points()) {
        EXPECT_TRUE(plot->xAxis->range().contains(p.x)) << p.record;
        EXPECT_TRUE(plot->yAxis->range().contains(p.y)) << p.record;
    }
    const QRect area = plot->axisRect()->rect();
    ardune::testing::Wheel(plot, area.center(), 2);
    EXPECT_NEAR(ratio(), 1.0, 1e-6);
    ardune::testing::Drag(plot, area.center(), area.center() + QPoint(30, 50));
    EXPECT_NEAR(ratio(), 1.0, 1e-6);
    xy->resize(900, 500);
    QApplication::processEvents();
    // Each of wheel, drag and resize must keep the ratio at 1 on its own.
    EXPECT_NEAR(ratio(), 1.0, 1e-6);
}

TEST_F(Plots, WhileLiveThePointsGrowAndTheRingStaysOnTheNewestRecord)
{
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    ardune::testing::KissTestServer server;
    // The connect dialog is replaced, so the menu action connects to the local test server without
    // asking anyone.
    window->setConnectDialog([&server](QWidget*, const ardune::live::HostPort&) {
        return ardune::live::HostPort{QStringLiteral("127.0.0.1"), server.port()};
    });
    Trigger("MnuConnectKiss");
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    // Builds one capture holding records from..to and sends it in one piece; Magn X = 100·n makes
    // each record's point distinct.
    const auto send = [peer](int from, int to) {
        ardune::capture::CaptureWriter capture;
        for (int n = from; n <= to; ++n) {
            ardune::capture::TelemetryFields fields;
            fields.raw[97] = 100 * n; // Magn X grows record by record
            fields.raw[98] = 7;
            capture.Telemetry(fields);
        }
        ardune::testing::KissTestServer::Send(peer, capture.bytes());
    };
    const auto ringX = [xy]() -> std::optional<double> {
        for (int i = 0; i < xy->plot()->plottableCount(); ++i) {
            auto* ring = qobject_cast<QCPCurve*>(xy->plot()->plottable(i));
            if (ring && ring->objectName() == QLatin1String("XyCurrent") && ring->data()->size() == 1)
                return ring->data()->begin()->key;
        }
        return std::nullopt;
    };
    // Two rounds, records 1–3 and then 4–8, so the second batch must be added to the points that
    // are already there.
    for (const int last : {3, 8}) {
        send(last == 3 ? 1 : 4, last);
        ASSERT_TRUE(
            QTest::qWaitFor([this, last] { return window->liveSession()->client().recordCount() >= last; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([xy, last] { return static_cast<int>(xy->points().size()) == last; }, 5000));
        const double newest = xy->points().back().x;
        // ringX() is empty until the ring has exactly one point, and an empty optional never
        // equals a double, so the wait keeps going.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ringX() == newest; }, 5000))
            << "records " << last << ": ring at " << ringX().value_or(NAN) << ", newest at " << newest;
        EXPECT_TRUE(xy->plot()->xAxis->range().contains(newest));
    }
}

TEST_F(Plots, AClickGoesToItsRecordAndTheRingFollowsTheScrollBar)
{
    Fill(2, 30);
    window->HScroll1_Change();
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    auto* scroll = window->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    // Record 37 is pass p = 1 with i = 6, received at 01:01:00 with Magn X 37, as the readout
    // expects.
    const ardune::XyPoint p = xy->points().at(36); // record 37
    // The pointer is two pixels to the right and one up from the point, so picking it has to allow
    // a small miss.
    ardune::testing::Send(xy->plot(), QEvent::MouseMove, PixelOf(xy, p.x, p.y) + QPoint(2, -1), Qt::NoButton);
    EXPECT_TRUE(xy->readout()->text().startsWith(QStringLiteral("#37  2026-03-01 01:01:00  pass 2 of 2\n")))
        << xy->readout()->text().toStdString();
    EXPECT_TRUE(xy->readout()->text().contains(QStringLiteral("Magn X: 37 nT"))) << xy->readout()->text().toStdString();
    ardune::testing::Send(xy->plot(), QEvent::MouseButtonPress, PixelOf(xy, p.x, p.y) + QPoint(2, -1));
    ardune::testing::Send(xy->plot(), QEvent::MouseButtonRelease, PixelOf(xy, p.x, p.y) + QPoint(2, -1));
    // A click sets the main window's scroll bar to the record's number.
    EXPECT_EQ(scroll->value(), 37);

    // Record 12 has Magn X 12 and Magn Y 2·12 + 1 = 25, where the ring must move.
    scroll->setValue(12);
    QApplication::processEvents();
    QCPCurve* ring = nullptr;
    // The ring is found by its object name; if several plottables matched, the last one would win.
    for (int i = 0; i < xy->plot()->plottableCount(); ++i) {
        if (xy->plot()->plottable(i)->objectName() == QLatin1String("XyCurrent"))
            ring = qobject_cast<QCPCurve*>(xy->plot()->plottable(i));
    }
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->data()->size(), 1);
    EXPECT_EQ(ring->data()->begin()->key, 12);
    EXPECT_EQ(ring->data()->begin()->value, 25);
}

TEST_F(Plots, TheNewestTenPassesInColourTheOthersGreyUnderOneEntry)
{
    // 14 passes of 5 records each, 70 records in all.
    Fill(14, 5);
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    QStringList legend;
    for (int i = 0; i < xy->plot()->legend->itemCount(); ++i) {
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(xy->plot()->legend->item(i)))
            legend << item->plottable()->name();
    }
    // The ten newest passes get their own entries, newest first; passes 1 to 4 share the single
    // grey entry.
    EXPECT_EQ(legend, (QStringList{"Pass 14", "Pass 13", "Pass 12", "Pass 11", "Pass 10", "Pass 9", "Pass 8", "Pass 7",
                                   "Pass 6", "Pass 5", "4 earlier passes"}));
    EXPECT_EQ(xy->status()->text().toStdString(), "70 of 70 records shown");
    // The store grows (as while live): the plot follows.
    auto& state = window->state();
    auto& r = state.Records[static_cast<std::size_t>(*state.AddRecord())];
    // Pass 14 starts at 13:00:00, so this record joins it.
    r.RxTime = "2026-03-01 13:00:15";
    r.Value[97] = 500;
    r.Value[98] = -3;
    // The plot reads the store only when refreshed, and does not notice records added directly to
    // the store until then.
    window->plots()->Refresh();
    EXPECT_EQ(xy->points().size(), 71u);
    EXPECT_EQ(xy->points().back().y, -3);
    // The view follows the new record until a gesture moves it.
    QCustomPlot* plot = xy->plot();
    EXPECT_TRUE(plot->xAxis->range().contains(500));
    EXPECT_TRUE(plot->yAxis->range().contains(-3));
    // A gesture stops the view from following new records; the range after it must survive the
    // next refresh.
    ardune::testing::Wheel(plot, plot->axisRect()->rect().center(), 3);
    const QCPRange zoomed = plot->xAxis->range();
    auto& next = state.Records[static_cast<std::size_t>(*state.AddRecord())];
    next.RxTime = "2026-03-01 13:00:20";
    next.Value[97] = 5000;
    next.Value[98] = -30;
    window->plots()->Refresh();
    EXPECT_EQ(plot->xAxis->range(), zoomed);
    xy->ResetView();
    // ResetView fits every point again, taking in the record at 5000.
    EXPECT_TRUE(plot->xAxis->range().contains(5000));
}

TEST_F(Plots, InTheRecordMenuAndTheChartMenuAndRememberedForTheNextTime)
{
    Fill(1, 10);
    window->Option1_Click(1);
    for (const char* name : {"MnuXyPlot", "MnuOverlayPasses", "ChartXyPlot", "ChartOverlayPasses"})
        EXPECT_NE(window->findChild<QAction*>(QLatin1String(name)), nullptr) << name;
    // Emits the chart menu's request directly, as a click on its entry would.
    window->chartFrame()->menu()->xyPlotRequested();
    XyWindow* xy = window->plots()->xyWindow();
    ASSERT_NE(xy, nullptr);
    // Magn X against Magn Y when no earlier choice is remembered, as the fixture cleared it.
    EXPECT_EQ(xy->xSlot(), 97); // Magn X against Magn Y at first
    EXPECT_EQ(xy->ySlot(), 98);
    xy->setSlots(3, 5);
    xy->resize(1100, 650);
    // Closing the window leaves its slots and size in the settings file, which the new main window
    // reads.
    xy->close();
    QApplication::processEvents();

    window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    window->ShowXyPlot();
    xy = window->plots()->xyWindow();
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(xy->xSlot(), 3);
    EXPECT_EQ(xy->ySlot(), 5);
    EXPECT_EQ(xy->size(), QSize(1100, 650));
}

// The samples in an archive of their own, made by ardune-decode.
std::string SamplesArchive(const ardune::testing::TempDir& dir)
{
    const std::string path = dir.File("samples.sqlite");
    const ardune::testing::ProgramResult result = ardune::testing::RunProgram(
        ARDUNE_DECODE, {"--archive", path, ARDUNE_SAMPLES "/pass1.kss", ARDUNE_SAMPLES "/pass2.kss"},
        dir.path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return path;
}

// 2026-03-01 00:00:00 to 23:59:59 UTC, the samples' day.
constexpr qint64 kSamplesDayMs = 1772323200000;
// 24 × 3600 × 1000 milliseconds.
constexpr qint64 kDayMs = 86400000;

TEST_F(Plots, ARangeOfTheArchiveGivesThePointsOfTheSameRecordsLoaded)
{
    const std::string archive = SamplesArchive(dir);
    LoadSamples();
    XyWindow* xy = OpenXy();
    ASSERT_NE(xy, nullptr);
    const std::vector<ardune::XyPoint> loaded = xy->points();
    ASSERT_EQ(loaded.size(), 120u);
    // Ends one millisecond before the next midnight, so the range is the inclusive day.
    window->plots()->ShowXyPlotOfRange(QString::fromStdString(archive), kSamplesDayMs, kSamplesDayMs + kDayMs - 1);
    // The archive is read in the background; reading() turns false once it is done, and the wait
    // allows up to 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->plots()->reading(); }, 60000));
    // Delivers the finished read to the window before its points are inspected.
    QApplication::processEvents();
    EXPECT_FALSE(xy->showsStore());
    ASSERT_EQ(xy->points().size(), loaded.size());
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        // Every field matches exactly, record numbers included, so the archive's points equal
        // those built from the loaded captures.
        EXPECT_EQ(xy->points()[i].x, loaded[i].x) << i;
        EXPECT_EQ(xy->points()[i].y, loaded[i].y) << i;
        EXPECT_EQ(xy->points()[i].seconds, loaded[i].seconds) << i;
        EXPECT_EQ(xy->points()[i].pass, loaded[i].pass) << i;
        EXPECT_EQ(xy->points()[i].record, loaded[i].record) << i;
    }
    EXPECT_EQ(xy->status()->text().toStdString(),
              std::to_string(xy->drawnPoints().size()) + " of 120 records shown (archive)");
    EXPECT_GT(xy->drawnPoints().size(), 60u);
    // A record of the archive is not the store's: a click on it goes nowhere.
    auto* scroll = window->findChild<QScrollBar*>(QStringLiteral("HScroll1"));
    scroll->setValue(3);
    xy->ResetView();
    const QPoint at = PixelOf(xy, loaded[80].x, loaded[80].y);
    ardune::testing::Send(xy->plot(), QEvent::MouseButtonPress, at);
    ardune::testing::Send(xy->plot(), QEvent::MouseButtonRelease, at);
    // The scroll bar stays at 3, because archive records are not in the store.
    EXPECT_EQ(scroll->value(), 3);

    // The overlay of the same range: the same curves as over the loaded records.
    window->ShowPassOverlay();
    OverlayWindow* overlay = window->plots()->overlayWindow();
    // A copy of the overlay over the loaded records, made before the archive range replaces the
    // curves in the same window.
    const std::vector<ardune::OverlayCurve> curves = overlay->curves();
    window->plots()->ShowPassOverlayOfRange(QString::fromStdString(archive), kSamplesDayMs, kSamplesDayMs + kDayMs - 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->plots()->reading(); }, 60000));
    QApplication::processEvents();
    ASSERT_EQ(overlay->curves().size(), curves.size());
    for (std::size_t pass = 0; pass < curves.size(); ++pass) {
        EXPECT_EQ(overlay->curves()[pass].seconds, curves[pass].seconds) << pass;
        EXPECT_EQ(overlay->curves()[pass].values, curves[pass].values) << pass;
    }
}

TEST_F(Plots, ACancelledReadOfTheArchiveStopsAndHandsNothingOver)
{
    ardune::ArchivePlotQuery query;
    query.path = SamplesArchive(dir);
    query.fromMs = kSamplesDayMs;
    query.toMs = kSamplesDayMs + kDayMs - 1;
    query.channels = {97, 98};
    {
        // The read runs synchronously here: start, read, then finish, with no thread involved.
        QPromise<ardune::ArchivePlotData> promise;
        promise.start();
        ardune::ReadArchivePlotData(promise, query);
        promise.finish();
        ASSERT_EQ(promise.future().resultCount(), 1);
        const ardune::ArchivePlotData data = promise.future().result();
        EXPECT_EQ(data.error, "");
        EXPECT_EQ(data.inRange, 120);
        EXPECT_EQ(data.records, 120);
        EXPECT_EQ(data.points.size(), 120u);
        // The progress is reported in records: its maximum and final value both equal the 120 in
        // range.
        EXPECT_EQ(promise.future().progressMaximum(), 120);
        EXPECT_EQ(promise.future().progressValue(), 120);
    }
    {
        // Cancelled: it stops at its first look, and hands nothing over.
        QPromise<ardune::ArchivePlotData> promise;
        promise.start();
        // Cancelled before the read begins, so its first check sees the cancellation.
        promise.future().cancel();
        ardune::ReadArchivePlotData(promise, query);
        promise.finish();
        EXPECT_EQ(promise.future().resultCount(), 0);
    }
    query.path = dir.File("no-such-archive.sqlite");
    QPromise<ardune::ArchivePlotData> failing;
    failing.start();
    ardune::ReadArchivePlotData(failing, query);
    failing.finish();
    // A failed open is still reported as a result, with a non-empty error text.
    EXPECT_NE(failing.future().result().error, "");
}

// The trend's "X-Y Plot…" and "Overlay Passes…" ask for the marked range,
// else the span on show.
TEST_F(Plots, TheTrendAsksForItsMarkedRangeOrTheSpanOnShow)
{
    ardune::TrendWindow trend(QString::fromStdString(SamplesArchive(dir)));
    trend.show();
    // Waits until the trend knows the archive's whole mission, before any span is requested.
    ASSERT_TRUE(QTest::qWaitFor([&trend] { return trend.wholeMission().has_value(); }, 60000));
    QSignalSpy xy(&trend, &ardune::TrendWindow::xyPlotRequested);
    QSignalSpy overlay(&trend, &ardune::TrendWindow::passOverlayRequested);
    // Nothing is marked yet, so both requests carry the span on show.
    trend.PlotTheseRecords();
    trend.OverlayThesePasses();
    const ardune::TrendSpan shown = trend.visibleSpan();
    // 14:00 to 15:00 UTC of the samples' day.
    const ardune::TrendSpan marked{kSamplesDayMs + 14 * 3600000LL, kSamplesDayMs + 15 * 3600000LL};
    trend.MarkSpan(marked);
    trend.PlotTheseRecords();
    trend.OverlayThesePasses();
    // Each signal fired twice, with the span on show first and then the marked range; arguments 0
    // and 1 are the from and to milliseconds.
    for (const QSignalSpy* spy : {&xy, &overlay}) {
        ASSERT_EQ(spy->count(), 2);
        EXPECT_EQ(spy->at(0).at(0).toLongLong(), shown.fromMs);
        EXPECT_EQ(spy->at(0).at(1).toLongLong(), shown.toMs);
        EXPECT_EQ(spy->at(1).at(0).toLongLong(), marked.fromMs);
        EXPECT_EQ(spy->at(1).at(1).toLongLong(), marked.toMs);
    }
}

} // namespace
