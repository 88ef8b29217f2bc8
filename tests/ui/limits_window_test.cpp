// SPDX-License-Identifier: MIT
// Limit monitoring in the main window.
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_limits.h"
#include "ui/chart/chart_viewport.h"
#include "ui/limit_events_window.h"
#include "ui/limit_monitor.h"
#include "ui/limit_texts.h"
#include "ui/limits_controller.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/value_box.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using ardune::MainWindow;
using ardune::testing::TempDir;

// The window's pictures with the samples loaded, as they were before the
// limits came: kept under tests/data/limits, written anew by running the
// tests with ARDUNE_WRITE_REFERENCE=1.
const QString kReferenceFolder = QStringLiteral(ARDUNE_TEST_DATA "/limits");

// A view of the loaded samples: a page and a chart on it.
struct View {
    const char* name; // the reference picture's file name, without ".png"
    // The tab index of a ChannelPages page.
    int page;
    // The channel to chart; for a triple chart, the first of three consecutive channels.
    int channel;
    // The state of the bar check box: bars when true, lines otherwise.
    bool bars;
    bool xyz;
};

// Three reference pictures cover bars, lines and a triple chart on two pages.
const View kViews[] = {
    {"comm-page-bars", ardune::ChannelPages::CommPage, 5, true, false},
    {"sysmgr-page-lines", ardune::ChannelPages::SysMgrPage, 15, false, false},
    {"comm-page-xyz", ardune::ChannelPages::CommPage, 91, true, true},
};

// Clears the remembered limits path before any window is built, since a window reads it when it
// starts. With start false, a derived fixture can write its files first and build the window
// itself.
class LimitsWindow : public ::testing::Test {
protected:
    explicit LimitsWindow(bool start = true)
    {
        ardune::RememberLimitsPath(QString());
        if (start)
            window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    }
    ~LimitsWindow() override
    {
        // Closes every top-level window, the Limits window too, before the test's window is
        // destroyed.
        QApplication::closeAllWindows();
        // A choice or a default file of one test is not the next one's.
        ardune::RememberLimitsPath(QString());
        // Removes the default limits file, which tests may create outside the temporary folder.
        QFile::remove(ardune::DefaultLimitsPath());
    }

    void LoadSamples()
    {
        // Both sample passes are opened in one call, so the store holds the records of both.
        window->OpenFiles({QStringLiteral(ARDUNE_SAMPLES "/pass1.kss"), QStringLiteral(ARDUNE_SAMPLES "/pass2.kss")});
    }

    // Shows `view` and grabs the whole window, menu bar included.
    QImage Grab(const View& view)
    {
        // Grab sets the page and the bar check box first, so the chart is drawn in the chosen
        // style.
        window->pages()->setCurrentIndex(view.page);
        window->chartFrame()->barCheck()->setChecked(view.bars);
        if (view.xyz)
            window->DrawXyzChart(view.channel, view.channel + 1, view.channel + 2);
        else
            window->Option1_Click(view.channel);
        // Handles pending paint and layout events so the grab shows the finished chart.
        QApplication::processEvents();
        // RGB32 gives the grab and the reference one pixel format, so DifferentPixels compares
        // like with like.
        return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The window's settings folder, where the tests write conf.ini and their limits files.
    TempDir dir;
    std::unique_ptr<MainWindow> window;
};

// Bus 3v3 Voltage (channel 15, 1/32 V steps) against limits 3.00 3.15 3.45 3.60.
constexpr int kBus = 15;
// A header line, then channel 15's red low, yellow low, yellow high and red high, and a trailing
// comment.
const char* const kBusLimits = "# ardune limits 1\n15  3.00  3.15  3.45  3.60  # Bus 3v3 Voltage (V)\n";
constexpr double kNominal = 3.3125; // 106 / 32
constexpr double kYellowHigh = 3.5; // 112 / 32
constexpr double kRedHigh = 3.625;  // 116 / 32, shown as "3.62"
// A value exactly on the red low limit is yellow, not red: red needs a value strictly below 3.00.
constexpr double kYellowLow = 3.0;  // equal to the red low limit
constexpr double kRedLow = 2.875;   // 92 / 32

// A window whose limits file (named in conf.ini) and capture the test writes.
class LimitsShown : public LimitsWindow {
protected:
    // No window yet: Start writes the files the window reads when it is built.
    LimitsShown() : LimitsWindow(false) {}

    void WriteText(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the text exactly as given, with no newline translation.
        std::ofstream(dir.File(name), std::ios::binary) << text;
    }
    // Starts the window with `limits` as its limits file.
    void Start(const std::string& limits)
    {
        WriteText("limits.conf", limits);
        // conf.ini in the settings folder names the limits file, so the window reads it during
        // construction.
        WriteText("conf.ini", "LIMITS_PATH=" + dir.File("limits.conf") + "\n");
        // A new window replaces any earlier one; Start may run more than once in a test.
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    }
    // Loads a capture whose records hold `values` in `channel` (every other
    // field zero).
    void Load(const std::vector<double>& values, int channel = kBus)
    {
        // Each record gets a binary timestamp 10 s after the previous one; ms is raised before its
        // first use.
        ardune::capture::CaptureWriter capture;
        std::uint64_t ms = 1772373909000ULL;
        for (const double v : values) {
            ardune::capture::TelemetryFields fields;
            // RawForValue gives the raw field that decodes to v on this channel; every other field
            // stays zero.
            fields.raw[static_cast<std::size_t>(channel)] = ardune::capture::RawForValue(channel, v);
            capture.BinaryTimestamp(ms += 10000).Telemetry(fields);
        }
        capture.Save(dir.File("pass.kss"));
        // Opening the capture replaces the records in the store, so each Load starts afresh.
        window->OpenFiles({QString::fromStdString(dir.File("pass.kss"))});
    }
    ardune::ValueBox* box(int channel) const
    {
        return static_cast<ardune::ValueBox*>(window->pages()->valueBox(channel));
    }
    // The status line is the line edit named "Text4".
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QCustomPlot* plot() const { return window->chartFrame()->plot(); }
};

// Pixels that differ between two pictures of the same size.
int DifferentPixels(const QImage& a, const QImage& b)
{
    // Reads b at a's coordinates, so callers check that the sizes match first.
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return differ;
}

TEST_F(LimitsWindow, WithoutLimitsFileTheWindowLooksAsBefore)
{
    // Showing the window and waiting until it is exposed makes the grab paint the real layout.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The status line's note of the frames that went into the archive comes
    // when the archive's thread is done, at no fixed moment: not in these
    // pictures.
    window->archive()->keeper()->setEnabled(false);
    LoadSamples();
    // With ARDUNE_WRITE_REFERENCE set, the pictures are saved instead of compared.
    const bool write = qEnvironmentVariableIsSet("ARDUNE_WRITE_REFERENCE");
    if (write)
        QDir().mkpath(kReferenceFolder);
    for (const View& view : kViews) {
        const QImage shot = Grab(view);
        const QString path = kReferenceFolder + QLatin1Char('/') + QLatin1String(view.name) + QStringLiteral(".png");
        if (write) {
            ASSERT_TRUE(shot.save(path)) << path.toStdString();
            // In writing mode there is nothing to compare against.
            continue;
        }
        const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
        // A size mismatch stops the test before DifferentPixels reads outside the reference.
        ASSERT_EQ(shot.size(), reference.size()) << view.name;
        EXPECT_EQ(DifferentPixels(shot, reference), 0) << view.name;
    }
}

// The colour of a pixel of `image`.
QColor At(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// The value box shows a channel's state in its tool tip and in a two-pixel coloured border; a
// nominal value keeps the one-pixel grey frame and no tip.
TEST_F(LimitsShown, BoxBorderAndToolTipSayTheState)
{
    struct Case {
        double value;
        QColor border; // invalid: the grey frame
        const char* toolTip;
    };
    const Case cases[] = {
        {kNominal, QColor(), ""},
        {kYellowHigh, QColor(255, 176, 0), "Yellow high: 3.50 V, above 3.45 V"},
        {kRedHigh, QColor(220, 0, 0), "Red high: 3.62 V, above 3.60 V"},
        {kYellowLow, QColor(255, 176, 0), "Yellow low: 3.00 V, below 3.15 V"},
        {kRedLow, QColor(220, 0, 0), "Red low: 2.88 V, below 3.00 V"},
    };
    // One record per case, in the case order, so record i + 1 holds case i.
    Start(kBusLimits);
    std::vector<double> values;
    for (const Case& c : cases)
        values.push_back(c.value);
    Load(values);
    window->pages()->setCurrentIndex(ardune::ChannelPages::SysMgrPage);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // ShowRecord counts records from 1.
        window->ShowRecord(static_cast<int>(i + 1));
        EXPECT_EQ(box(kBus)->toolTip(), c.toolTip) << c.value;
        const QImage image = box(kBus)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = image.width();
        const int h = image.height();
        const QColor white(255, 255, 255);
        // Nominal: one grey pixel at the edge with the background right inside it.
        if (!c.border.isValid()) {
            EXPECT_EQ(At(image, 0, h / 2), QColor(160, 160, 160)) << c.value;
            EXPECT_EQ(At(image, 1, h / 2), white) << c.value;
            continue;
        }
        // Two pixels on every side, the background inside them.
        for (const QPoint p : {QPoint(0, h / 2), QPoint(1, h / 2), QPoint(w - 1, h / 2), QPoint(w - 2, h / 2),
                               QPoint(w / 2, 0), QPoint(w / 2, 1), QPoint(w / 2, h - 1), QPoint(w / 2, h - 2)})
            EXPECT_EQ(At(image, p.x(), p.y()), c.border) << c.value << " at " << p.x() << "," << p.y();
        // The third pixel in is the background again, so the border is exactly two pixels wide.
        EXPECT_EQ(At(image, w - 3, h / 2), white) << c.value;
        EXPECT_EQ(At(image, w / 2, 2), white) << c.value;
    }
    // The text keeps its room: the eleven characters still fit.
    EXPECT_EQ(box(kBus)->textRoom(), box(kBus)->width() - 4);
}

// The pixel rows of the value axis' grid lines, which cross the bands.
std::vector<int> GridRows(QCustomPlot* plot)
{
    // Grid lines are drawn over the bands, so their rows have to be skipped when a band's colour
    // is checked.
    std::vector<int> rows;
    for (const double tick : plot->yAxis->tickVector())
        rows.push_back(static_cast<int>(std::lround(plot->yAxis->coordToPixel(tick))));
    return rows;
}

// Bands fill the rows between limit rows on the value axis, and each bar takes its record's state
// colour.
TEST_F(LimitsShown, ChartBandsLieBetweenTheLimitRowsAndBarsTakeTheStateColour)
{
    Start(kBusLimits);
    // Records 3 and 6 are yellow, 4 and 7 red, and the rest nominal.
    Load({kNominal, kNominal, kYellowHigh, kRedHigh, kNominal, kYellowLow, kRedLow, kNominal});
    window->Option1_Click(kBus);
    const QImage image = plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCPAxis* y = plot()->yAxis;
    const auto row = [y](double value) { return static_cast<int>(std::lround(y->coordToPixel(value))); };
    // Record 2 is nominal at 3.3125, below the yellow high limit, so its column above the bar
    // shows only the chart background and the bands.
    const int x = static_cast<int>(std::lround(plot()->xAxis->coordToPixel(2))); // a nominal bar below the bands
    const std::vector<int> grid = GridRows(plot());
    const auto onGrid = [&grid](int r) { return std::find(grid.begin(), grid.end(), r) != grid.end(); };
    struct Band {
        int from, to; // pixel rows, exclusive
        QColor colour;
    };
    // Pixel rows grow downwards, so row(3.60) lies above row(3.45). The yellow band runs between
    // them, and the red band runs from the top of the axis rectangle to row(3.60).
    const Band bands[] = {
        {row(3.60), row(3.45), ardune::ChartLimitItems::BandColour(1)},
        {plot()->axisRect()->top(), row(3.60), ardune::ChartLimitItems::BandColour(2)},
    };
    for (const Band& band : bands) {
        // At least three rows inside the band, so the loop checks some pixels.
        ASSERT_GT(band.to - band.from, 3);
        // The band's bounding rows hold the limit lines and are skipped.
        for (int r = band.from + 1; r < band.to; ++r) {
            if (onGrid(r))
                continue;
            EXPECT_EQ(At(image, x, r), band.colour) << "row " << r;
        }
    }
    // Two rows below the yellow high row lies nominal room, in the chart background.
    EXPECT_EQ(At(image, x, row(3.45) + 2), QColor(240, 240, 240)); // nominal room above the bar

    struct Bar {
        int record;
        QColor colour;
    };
    // The row of 1.0 lies below every value loaded, so it crosses each bar.
    const Bar bars[] = {{2, QColor(0, 94, 184)},  {3, QColor(255, 176, 0)}, {4, QColor(220, 0, 0)},
                        {6, QColor(255, 176, 0)}, {7, QColor(220, 0, 0)},   {8, QColor(0, 94, 184)}};
    for (const Bar& bar : bars) {
        const int bx = static_cast<int>(std::lround(plot()->xAxis->coordToPixel(bar.record)));
        EXPECT_EQ(At(image, bx, row(1.0)), bar.colour) << "record " << bar.record;
    }
    // The mark series stay out of the legend; only the channel is listed.
    EXPECT_EQ(plot()->legend->itemCount(), 1);

    // On the time axis every bar, the marked ones too, stands at its reception time.
    window->chartFrame()->viewport()->SetTimeAxis(true);
    const std::vector<double> times = ardune::TimeKeys(window->chartFrame()->viewport()->chart());
    // Plottable 0 holds the nominal bars, 1 the yellow marks and 2 the red marks. A missing or
    // non-bar plottable gives an empty list.
    const auto keysOf = [this](int plottable) {
        std::vector<double> keys;
        const auto* drawn = qobject_cast<QCPBars*>(plot()->plottable(plottable));
        for (int i = 0; drawn && i < drawn->dataCount(); ++i)
            keys.push_back(drawn->data()->at(i)->key);
        return keys;
    };
    EXPECT_EQ(keysOf(0), (std::vector<double>{times[0], times[1], times[4], times[7]}));
    EXPECT_EQ(keysOf(1), (std::vector<double>{times[2], times[5]})); // yellow
    EXPECT_EQ(keysOf(2), (std::vector<double>{times[3], times[6]})); // red
}

TEST_F(LimitsShown, LineChartDotsTheRecordsOutOfLimits)
{
    Start(kBusLimits);
    Load({kNominal, kRedHigh, kNominal, kYellowLow});
    // Off: the chart is drawn with lines, where out-of-limit records get dots.
    window->chartFrame()->barCheck()->setChecked(false);
    window->Option1_Click(kBus);
    const QImage image = plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto pixel = [&](int record, double value) {
        return At(image, static_cast<int>(std::lround(plot()->xAxis->coordToPixel(record))),
                  static_cast<int>(std::lround(plot()->yAxis->coordToPixel(value))));
    };
    // Record 2 holds the red value, so the red dot is drawn at its point.
    EXPECT_EQ(pixel(2, kRedHigh), QColor(220, 0, 0));
    EXPECT_EQ(pixel(4, kYellowLow), QColor(255, 176, 0));
    EXPECT_EQ(plot()->legend->itemCount(), 1);
}

// The triple chart gets state colours for each series' own records but no limit bands.
TEST_F(LimitsShown, TripleColoursEachSeriesOwnRecordsWithoutBands)
{
    constexpr int kY = 92;
    // Channel 92 is red below -1.0 and red above 1.0, with no yellow limits.
    Start("92 -1.0 - - 1.0\n");
    // Only record 2 (2.0) is above 1.0; records 1 and 3 (0.5) are nominal.
    Load({0.5, 2.0, 0.5}, kY); // the marker stands on record 1
    window->DrawXyzChart(91, 92, 93);
    // One legend item per series: the mark series stay out of the legend.
    EXPECT_EQ(plot()->legend->itemCount(), 3);
    // Bands are drawn as rectangle items, so the absence of any rectangle item means no band.
    for (int i = 0; i < plot()->itemCount(); ++i)
        EXPECT_EQ(qobject_cast<QCPItemRect*>(plot()->item(i)), nullptr); // no band
    const QImage image = plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The centre of the bar of `record` among the Y bars: the series' own or its red mark.
    const auto column = [&](int record) {
        for (const int p : {1, 7}) {
            const auto* bars = qobject_cast<QCPBars*>(plot()->plottable(p));
            for (int i = 0; bars && i < bars->dataCount(); ++i) {
                if (bars->data()->at(i)->key == record)
                    return static_cast<int>(std::lround(bars->dataPixelPosition(i).x()));
            }
        }
        return -1;
    };
    // 0.25 lies inside both the 0.5 and the 2.0 bars.
    const int r = static_cast<int>(std::lround(plot()->yAxis->coordToPixel(0.25)));
    EXPECT_EQ(At(image, column(2), r), QColor(220, 0, 0));
    EXPECT_EQ(At(image, column(3), r), QColor(34, 139, 34)); // the series' own green
}

// Limits beyond the chart's value range are shown as labels at the edge, listed from the top.
TEST_F(LimitsShown, LimitsOutsideTheValueRangeAreLabelledAtTheEdge)
{
    struct Case {
        const char* limits;
        bool bars;
        std::vector<QString> labels; // as they stand, from the top
    };
    const Case cases[] = {
        {"15 - - 5.0 6.0\n", true, {"red high 6.00 V \u2191", "yellow high 5.00 V \u2191"}},
        {"15 1.0 2.0 - -\n", false, {"yellow low 2.00 V \u2193", "red low 1.00 V \u2193"}},
        {"15 3.0 3.15 3.45 6.0\n",
         false,
         {"red high 6.00 V \u2191", "yellow low 3.15 V \u2193", "red low 3.00 V \u2193"}},
    };
    // Start builds a new window per case with that case's limits.
    for (const Case& c : cases) {
        Start(c.limits);
        Load({kNominal, kYellowHigh});
        window->chartFrame()->barCheck()->setChecked(c.bars);
        window->Option1_Click(kBus);
        std::vector<QString> shown;
        for (QCPItemText* label : window->chartFrame()->limitItems()->shownLabels())
            shown.push_back(label->text());
        EXPECT_EQ(shown, c.labels) << c.limits;
    }
}

TEST_F(LimitsShown, StatusLineCountsTheChannelsOutOfLimitsAtTheLastEvents)
{
    // Channel 45 has all four limits, and channel 3 is red below -20.
    Start(std::string(kBusLimits) + "45 6.00 6.40 8.40 8.50\n3 -20 -10 45 60\n");
    // Before any records are loaded, the status line holds the read outcome alone.
    EXPECT_EQ(status().toStdString(), "limits of 3 channels from " + dir.File("limits.conf"));
    // The bus ends red high, and channels 45 and 3 are red low at their decoded 0 and -75, which
    // makes three red channels.
    Load({kNominal, kRedHigh});
    // Fuel Gauge 1 Volt and Payload 3v3 Temp are 0 and -75 in these records.
    EXPECT_TRUE(status().endsWith("2 telemetry records; 3 channels out of limits (3 red)")) << status().toStdString();
    Load({kRedHigh, kYellowHigh});
    // The last bus value is yellow, which leaves two red channels.
    EXPECT_TRUE(status().endsWith("; 3 channels out of limits (2 red)")) << status().toStdString();
}

// The viewer and ardune-decode's check give one answer for the samples:
// the channels whose last event left them out of limits (persist applies,
// so a last record out of limits alone does not count). The status line's
// tool tip names them, and the tab of their page has a mark.
TEST_F(LimitsShown, TheSamplesAreOutOfLimitsAsTheCheckSays)
{
    // The window reads the same limits file as the decoder.
    std::ifstream conf(ARDUNE_SAMPLES "/limits.conf", std::ios::binary);
    Start(std::string(std::istreambuf_iterator<char>(conf), {}));
    // The decoder runs in the temporary folder with --check-limits over both passes.
    const ardune::testing::ProgramResult check =
        ardune::testing::RunProgram(ARDUNE_DECODE,
                                    {"--limits", ARDUNE_SAMPLES "/limits.conf", "--check-limits",
                                     ARDUNE_SAMPLES "/pass1.kss", ARDUNE_SAMPLES "/pass2.kss"},
                                    dir.path().string());
    // Only the first line of the decoder's output carries the summary compared here.
    const std::string first = check.out.substr(0, check.out.find('\n'));
    ASSERT_NE(first.find("2 channels out of limits at the end (1 red); RF Amp Temp, Payload 3v3 Temp |"),
              std::string::npos)
        << first;
    LoadSamples();
    EXPECT_TRUE(status().endsWith("; 2 channels out of limits (1 red)")) << status().toStdString();
    const QString tip = window->findChild<QLineEdit*>("Text4")->toolTip();
    EXPECT_TRUE(tip.endsWith("\nOut of limits: RF Amp Temp (Red high), Payload 3v3 Temp (Yellow high)"))
        << tip.toStdString();

    auto* tabs = window->findChild<QTabBar*>("SSTab1_tabs");
    ASSERT_NE(tabs, nullptr);
    // The tab mark is an icon whose centre is red when a red channel lies on the page.
    const QImage mark = tabs->tabIcon(ardune::ChannelPages::SysMgrPage).pixmap(12, 12).toImage();
    EXPECT_EQ(mark.pixelColor(6, 6), QColor(220, 0, 0)); // red: RF Amp Temp is
    EXPECT_EQ(tabs->tabToolTip(ardune::ChannelPages::SysMgrPage), "Out of limits: RF Amp Temp, Payload 3v3 Temp");
    // The communication page has no channel out of limits, so it has no mark and no tip.
    EXPECT_TRUE(tabs->tabIcon(ardune::ChannelPages::CommPage).isNull());
    EXPECT_TRUE(tabs->tabToolTip(ardune::ChannelPages::CommPage).isEmpty());

    // Limits that leave every channel nominal take the marks away.
    WriteText("limits.conf", "14 - - 100 200\n");
    // The file is opened again at once, without waiting for the file watcher.
    window->limits()->monitor()->Open(QString::fromStdString(dir.File("limits.conf")));
    EXPECT_TRUE(tabs->tabIcon(ardune::ChannelPages::SysMgrPage).isNull());
    EXPECT_TRUE(status().endsWith("; all channels within limits")) << status().toStdString();
    EXPECT_FALSE(window->findChild<QLineEdit*>("Text4")->toolTip().contains("Out of limits"));
}

// A path named in conf.ini wins over the path remembered from the last open.
TEST_F(LimitsShown, ConfIniNamesTheFileBeforeTheOneLastOpened)
{
    WriteText("other.conf", "45 6.00 6.40 8.40 8.50\n");
    ardune::RememberLimitsPath(QString::fromStdString(dir.File("other.conf")));
    Start(kBusLimits);
    EXPECT_EQ(window->limits()->monitor()->path().toStdString(), dir.File("limits.conf"));
    EXPECT_TRUE(window->limits()->monitor()->table().channels[kBus].has_value());
}

// The bad value is on the third line, after the header and the bus line. The whole line is
// dropped, so channel 45 gets no limits while 15 keeps its own.
TEST_F(LimitsShown, BadLinesAreNamedInTheStatusLine)
{
    Start(std::string(kBusLimits) + "45 6.00 6.40 x 8.50\n");
    EXPECT_TRUE(status().contains("line 3")) << status().toStdString();
    EXPECT_EQ(window->limits()->monitor()->table().channels[kBus].has_value(), true);
    EXPECT_EQ(window->limits()->monitor()->table().channels[45].has_value(), false);
}

// The file watcher reads the file again after each change; QTRY waits for that.
TEST_F(LimitsShown, ChangedFileIsAppliedToTheLoadedRecords)
{
    Start(kBusLimits);
    Load({kNominal, kNominal});
    window->Option1_Click(kBus);
    EXPECT_FALSE(box(kBus)->borderColour().isValid());
    EXPECT_TRUE(window->limits()->events().empty());
    // Saved as editors do: a new file renamed over the old one.
    WriteText("limits.new", "15 - - 3.20 3.30\n");
    std::filesystem::rename(dir.File("limits.new"), dir.File("limits.conf"));
    // Both records at 3.3125 are above the new red high of 3.30.
    QTRY_COMPARE(box(kBus)->borderColour(), QColor(220, 0, 0));
    ASSERT_EQ(window->limits()->events().size(), 1u);
    // Event records count from 0 here: the first record turns red, and the second, still red, adds
    // nothing.
    EXPECT_EQ(window->limits()->events()[0].record, 0u);
    EXPECT_EQ(window->limits()->events()[0].to, ardune::limits::State::RedHigh);
    // The bars plus the yellow and red mark series.
    EXPECT_EQ(plot()->plottableCount(), 3); // the chart on show drawn again, with its marks
    // Written in place.
    WriteText("limits.conf", "15 - - 3.20 3.40\n");
    // 3.3125 lies between 3.20 and 3.40, so the state is yellow.
    QTRY_COMPARE(box(kBus)->borderColour(), QColor(255, 176, 0));
    // Removed: no limits.
    std::filesystem::remove(dir.File("limits.conf"));
    QTRY_COMPARE(box(kBus)->borderColour(), QColor());
    // Without limits only the bars remain.
    EXPECT_EQ(plot()->plottableCount(), 1);
    EXPECT_EQ(status().toStdString(), "no limits: " + dir.File("limits.conf") + " is gone");
}

// The default file is watched even before it exists.
TEST_F(LimitsWindow, DefaultFileIsUsedAlsoWhenItAppearsLater)
{
    const QString path = ardune::DefaultLimitsPath();
    EXPECT_EQ(window->limits()->monitor()->path(), path);
    EXPECT_FALSE(window->limits()->monitor()->hasLimits());
    // Creates the folder the default file lives in.
    QDir().mkpath(QFileInfo(path).path());
    // Other files beside it (the viewer's settings) are no reason to read it.
    QSignalSpy read(window->limits()->monitor(), &ardune::LimitMonitor::changed);
    // Writes a viewer setting into the same folder. Three settle times pass without a read, so a
    // change to another file there does not make the monitor read the limits.
    ardune::RememberMergeKissCopies(false);
    QTest::qWait(static_cast<int>(3 * ardune::LimitMonitor::kSettleTime.count()));
    EXPECT_EQ(read.count(), 0);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of the scope, before the wait.
        file.write(kBusLimits);
    }
    QTRY_VERIFY(window->limits()->monitor()->hasLimits());
    QFile::remove(path);
    QTRY_VERIFY(!window->limits()->monitor()->hasLimits());
}

// The dialog is replaced by a function that records the path it is offered and returns the test's
// file.
TEST_F(LimitsWindow, OpenLimitsFileUsesAndRemembersTheChoice)
{
    const QString path = QString::fromStdString(dir.File("mine.conf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBusLimits);
    }
    QString offered = QStringLiteral("none");
    window->limits()->setLimitsDialog([&](QWidget*, const QString& current) {
        offered = current;
        return path;
    });
    window->findChild<QAction*>("MnuOpenLimits")->trigger();
    // With nothing remembered, the dialog is offered the default path.
    EXPECT_EQ(offered, ardune::DefaultLimitsPath());
    EXPECT_TRUE(window->limits()->monitor()->hasLimits());
    EXPECT_EQ(ardune::RememberedLimitsPath(), path);
    // The next start uses it; a cancelled dialog changes nothing.
    window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(window->limits()->monitor()->path(), path);
    // An empty path stands for a cancelled dialog and leaves the path as it was.
    window->limits()->setLimitsDialog([](QWidget*, const QString&) { return QString(); });
    window->findChild<QAction*>("MnuOpenLimits")->trigger();
    EXPECT_EQ(window->limits()->monitor()->path(), path);
}

// Records 2, 3 and 4 (numbered from 1) move the bus to yellow, to red and back to nominal, and
// each change is one row.
TEST_F(LimitsShown, LimitsWindowListsTheEventsAndGoesToTheRecord)
{
    Start(kBusLimits);
    Load({kNominal, kYellowHigh, kRedHigh, kNominal, kNominal});
    window->findChild<QAction*>("MnuLimitEvents")->trigger();
    ardune::LimitEventsWindow* events = window->limits()->eventsWindow();
    ASSERT_NE(events, nullptr);
    EXPECT_TRUE(events->isVisible());
    using State = ardune::limits::State;
    struct Row {
        int record;
        const char* time;
        const char* value;
        State from, to;
    };
    const Row expected[] = {
        {2, "2026-03-01 14:05:29", "3.50 V", State::Nominal, State::YellowHigh},
        {3, "2026-03-01 14:05:39", "3.62 V", State::YellowHigh, State::RedHigh},
        {4, "2026-03-01 14:05:49", "3.31 V", State::RedHigh, State::Nominal},
    };
    const QVector<ardune::LimitEventRow>& rows = events->rows();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(std::size(expected)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& e = expected[i];
        EXPECT_EQ(rows[i].record, e.record) << i;
        EXPECT_EQ(rows[i].time, e.time) << i;
        EXPECT_EQ(rows[i].channel, kBus) << i;
        EXPECT_EQ(rows[i].caption, "Bus 3v3 Voltage") << i;
        EXPECT_EQ(rows[i].valueWithUnit, e.value) << i;
        EXPECT_EQ(rows[i].from, e.from) << i;
        EXPECT_EQ(rows[i].to, e.to) << i;
        // The bus ends nominal, so none of its rows is still out.
        EXPECT_FALSE(rows[i].stillOut) << i; // nominal again at the end
    }

    // A double-click on the red event: its record on show, its channel charted.
    auto* table = events->findChild<QTableWidget*>("events");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(events));
    // Row 1 is the red event at record 3.
    const QRect cell = table->visualItemRect(table->item(1, 0));
    // The single click first lets the table take the mouse press, as a real double-click would.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center()); // a double-click's first click
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // The record scroll bar moves to the event's record, 3.
    EXPECT_EQ(window->findChild<QScrollBar*>("HScroll1")->value(), 3);
    EXPECT_EQ(window->selectedChannel(), kBus);
    EXPECT_EQ(window->chartFrame()->title(), "Bus 3v3 Voltage (V)");
    EXPECT_EQ(window->pages()->currentIndex(), ardune::ChannelPages::SysMgrPage);
    EXPECT_EQ(box(kBus)->borderColour(), QColor(220, 0, 0));
    EXPECT_EQ(window->findChild<QLineEdit*>("Text2")->text(), "#3 / 5");
}

TEST_F(LimitsShown, AcknowledgedChannelStaysAcknowledgedInTheList)
{
    Start(kBusLimits);
    Load({kNominal, kRedHigh});
    window->limits()->ShowEventsWindow();
    ardune::LimitEventsWindow* events = window->limits()->eventsWindow();
    ASSERT_EQ(events->rows().size(), 1);
    EXPECT_TRUE(events->rows()[0].stillOut);
    EXPECT_FALSE(events->rows()[0].acknowledged);
    auto* acknowledge = events->findChild<QPushButton*>("acknowledge");
    ASSERT_NE(acknowledge, nullptr);
    acknowledge->click();
    EXPECT_TRUE(window->limits()->alerts().acknowledged(kBus));
    EXPECT_TRUE(events->rows()[0].acknowledged);
    // The rows are made anew, but the acknowledgement stays with the channel's alerts, so it is
    // shown again.
    window->limits()->ShowEventsWindow(); // shown again: the list is made anew, still acknowledged
    EXPECT_TRUE(events->rows()[0].acknowledged);
}

// Live reception with limits on the long duration counter (channel 54).
class LimitsLive : public LimitsShown {
protected:
    struct Note {
        QString summary, body;
    };

    // conf.ini also sets RECORD_PATH to the temporary folder. The notifier collects notifications
    // into notes instead of showing them. Alerts last 300 ms, so the indicator test sees an alert
    // end within QTRY's wait.
    LimitsLive()
    {
        WriteText("limits.conf", "54 - - 5 10\n");
        WriteText("conf.ini", "LIMITS_PATH=" + dir.File("limits.conf") + "\nRECORD_PATH=" + dir.path().string() + "\n");
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        window->limits()->setNotifier([this](const QString& summary, const QString& body) {
            notes.push_back({summary, body});
        });
        window->limits()->setAlertDuration(std::chrono::milliseconds(300));
        // The connect dialog is replaced by the local test server's address.
        window->setConnectDialog([this](QWidget*, const ardune::live::HostPort&) {
            return ardune::live::HostPort{QStringLiteral("127.0.0.1"), server.port()};
        });
        window->findChild<QAction*>("MnuConnectKiss")->trigger();
        // The server side of the window's connection.
        peer = server.peer(1);
    }
    // Notification switching is remembered, so it is turned back on for the next test.
    ~LimitsLive() override { ardune::RememberRedNotifications(true); }

    // Sends records with these counter values and waits until they are handled.
    bool Send(std::initializer_list<int> values)
    {
        ardune::capture::CaptureWriter capture;
        for (const int v : values) {
            ardune::capture::TelemetryFields fields;
            fields.raw[54] = v;
            capture.Telemetry(fields);
        }
        // sent counts every record the test has sent, since the client's record count runs across
        // all Send calls.
        sent += static_cast<qint64>(values.size());
        ardune::testing::KissTestServer::Send(peer, capture.bytes());
        // Waits up to 5 s for the client to count all of them; false means they did not arrive in
        // time.
        return QTest::qWaitFor([this] { return window->liveSession()->client().recordCount() >= sent; }, 5000);
    }

    ardune::testing::KissTestServer server;
    QTcpSocket* peer = nullptr;
    qint64 sent = 0;
    std::vector<Note> notes;
};

TEST_F(LimitsLive, RedChannelNotifiesOnceUntilNominalOrAcknowledged)
{
    ASSERT_NE(peer, nullptr);
    struct Step {
        std::initializer_list<int> values;
        bool acknowledgeFirst;
        std::size_t notes; // notifications so far
    };
    const Step steps[] = {
        {{1, 11}, false, 1},  // red: notified
        {{12, 13}, false, 1}, // stays red
        {{7, 11}, false, 1},  // yellow and red again: not nominal in between
        {{3, 11}, false, 2},  // nominal, then red: again
        {{12}, true, 2},      // acknowledged while red: nothing new
        {{7, 11}, false, 3},  // red again after the acknowledgement
    };
    // An acknowledgement, where a step has one, comes before that step's records.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].acknowledgeFirst)
            window->limits()->Acknowledge(54);
        ASSERT_TRUE(Send(steps[i].values)) << i;
        EXPECT_EQ(notes.size(), steps[i].notes) << "step " << i;
    }
    ASSERT_FALSE(notes.empty());
    // The summary takes the channel's caption from the window.
    EXPECT_EQ(notes[0].summary, "Red limit: Long Duration Counter");
    EXPECT_TRUE(notes[0].body.startsWith("Red high: 11, above 10 at ")) << notes[0].body.toStdString();
}

TEST_F(LimitsLive, RedEventShowsInTheIndicatorForAWhile)
{
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(Send({11}));
    ardune::LiveIndicator* indicator = window->liveIndicator();
    EXPECT_TRUE(indicator->alerting());
    EXPECT_EQ(indicator->shownText(), "Long Duration Counter \u2013 Red high: 11, above 10");
    // After the alert duration the indicator returns to its usual text.
    QTRY_VERIFY(!indicator->alerting());
    EXPECT_NE(indicator->shownText(), "Long Duration Counter \u2013 Red high: 11, above 10");
}

TEST_F(LimitsLive, NotificationsCanBeSwitchedOff)
{
    ASSERT_NE(peer, nullptr);
    auto* toggle = window->findChild<QAction*>("MnuNotifyRedLimits");
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()); // on by default
    // Unchecks the action, which switches notifications off and remembers that choice.
    toggle->trigger();
    EXPECT_FALSE(ardune::RememberedRedNotifications());
    ASSERT_TRUE(Send({11}));
    EXPECT_TRUE(notes.empty());
    // Switching notifications off holds back only the notifications; the indicator still shows the
    // red event.
    EXPECT_TRUE(window->liveIndicator()->alerting()); // the indicator still says it
}

} // namespace
