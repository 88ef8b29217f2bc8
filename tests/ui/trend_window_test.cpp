// SPDX-License-Identifier: MIT
// The mission trend window on a small archive of generated passes: the
// chooser, the mouse's zoom, pan, marked range and whole mission, "Show
// These Records", the read-out, and records added while the window is open.
#include "ui/trend/trend_window.h"

#include "archive/archive.h"
#include "core/channel_table.h"
#include "core/limits.h"
#include "core/utc_time.h"
#include "derived/derived_file.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/mouse_events.h"
#include "ui/trend/trend_band_plottable.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

using ardune::TrendSpan;
using ardune::TrendWindow;
using ardune::testing::Drag;
using ardune::testing::Send;
using ardune::testing::Wheel;
namespace archive = ardune::archive;

// 2026-03-01 00:00:00 UTC.
constexpr qint64 kMissionStartMs = 1772323200000LL;
// A pass of 60 records 10 s apart every 100 minutes, for two days.
constexpr qint64 kPassEveryMs = 6000000;
constexpr int kPasses = 28;
constexpr int kPerPass = 60;
constexpr qint64 kStepMs = 10000;
// One record of pass 17 reads 7.8125 V on channel 1 ("CPU Voltage"); the
// others 3.125 to 3.71875 V.
constexpr int kSpikePass = 17;
constexpr int kSpikeIndex = 23;
constexpr double kSpikeVolts = 250 / 32.0;
constexpr int kCpuVoltage = 1;
// "User CPU Time", a 32-bit field: a counter that keeps every frame apart.
constexpr int kUserCpuTime = 55;
static_assert(ardune::ChannelTable[kUserCpuTime].type == ardune::FieldType::U32);

qint64 RecordMs(int pass, int index)
{
    return kMissionStartMs + pass * kPassEveryMs + index * kStepMs;
}

// Adds a pass's records, each heard by two stations a second apart.
void AddPass(archive::Archive& archive, int pass, int counterBase)
{
    archive::ImportCounts counts;
    for (int i = 0; i < kPerPass; ++i) {
        ardune::capture::TelemetryFields fields;
        fields.raw[kCpuVoltage] = pass == kSpikePass && i == kSpikeIndex ? 250 : 100 + (i % 20);
        fields.raw[kUserCpuTime] = counterBase + pass * kPerPass + i;
        const ardune::capture::Bytes frame = ardune::capture::EncodeTelemetryFrame(fields);
        const qint64 ms = RecordMs(pass, i);
        for (const auto& [station, late] : {std::pair{"DL1ABC", 0}, std::pair{"VK2XYZ", 1000}}) {
            const archive::ReceptionIn reception{ardune::SourceKind::Station, station,
                                                 ardune::UtcText((ms + late) / 1000), ms + late};
            ASSERT_TRUE(archive.Add(frame, reception, counts).ok());
        }
    }
}

struct PassArchive {
    PassArchive()
    {
        archive::Status status;
        auto archive = archive::Archive::Open(path, status);
        EXPECT_TRUE(status.ok()) << status.message;
        for (int pass = 0; pass < kPasses; ++pass)
            AddPass(*archive, pass, 0);
        EXPECT_TRUE(archive->Flush().ok());
        EXPECT_TRUE(archive->UpdateTrendSummaries().ok()); // as the viewer's archive keeper does
    }
    ardune::testing::TempDir dir;
    std::string path = dir.File("mission.ardune");
};

// RF Amp Temp (channel 14) over the passes of PassArchive, 20.0 to 31.4 °C,
// with one record of 52 °C, against the limits of samples/limits.conf
// (yellow above 33, red above 36): a mission with one overheated record.
constexpr int kRfAmpTemp = 14;
constexpr double kOverheated = 52;

struct HotArchive {
    HotArchive()
    {
        archive::Status status;
        auto archive = archive::Archive::Open(path, status);
        EXPECT_TRUE(status.ok()) << status.message;
        archive::ImportCounts counts;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int i = 0; i < kPerPass; ++i) {
                ardune::capture::TelemetryFields fields;
                const bool hot = pass == kSpikePass && i == kSpikeIndex;
                fields.raw[kRfAmpTemp] =
                    ardune::capture::RawForValue(kRfAmpTemp, hot ? kOverheated : 20 + (i % 20) * 0.6);
                fields.raw[kUserCpuTime] = pass * kPerPass + i;
                const qint64 ms = RecordMs(pass, i);
                const archive::ReceptionIn reception{ardune::SourceKind::Station, "DL1ABC", ardune::UtcText(ms / 1000),
                                                     ms};
                EXPECT_TRUE(archive->Add(ardune::capture::EncodeTelemetryFrame(fields), reception, counts).ok());
            }
        }
        EXPECT_TRUE(archive->Flush().ok());
        EXPECT_TRUE(archive->UpdateTrendSummaries().ok());
    }
    ardune::testing::TempDir dir;
    std::string path = dir.File("hot.ardune");
};

// Waits until the answer to the window's newest query (newer than `after`)
// is drawn.
bool WaitDrawn(TrendWindow& window, qint64 after, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QTest::qWait(5);
        if (window.lastQuery().generation > after && window.shown().query.generation == window.lastQuery().generation)
            return true;
    }
    return false;
}

// The boxes of the bands drawn (of every channel).
std::vector<ardune::TrendBox> Boxes(const TrendWindow& window)
{
    std::vector<ardune::TrendBox> boxes;
    for (int p = 0; p < window.plot()->plottableCount(); ++p) {
        if (const auto* band = dynamic_cast<const ardune::TrendBandPlottable*>(window.plot()->plottable(p)))
            boxes.insert(boxes.end(), band->boxes().begin(), band->boxes().end());
    }
    return boxes;
}

// The highest value the plot draws within the visible span: of the lines
// and of the bands' boxes.
double HighestShown(const TrendWindow& window)
{
    const QCPRange keys = window.plot()->xAxis->range();
    double high = -std::numeric_limits<double>::infinity();
    for (int g = 0; g < window.plot()->graphCount(); ++g) {
        for (const QCPGraphData& d : *window.plot()->graph(g)->data()) {
            if (keys.contains(d.key) && !std::isnan(d.value))
                high = std::max(high, d.value);
        }
    }
    for (const ardune::TrendBox& box : Boxes(window)) {
        if (box.to >= keys.lower && box.from <= keys.upper)
            high = std::max(high, box.high);
    }
    return high;
}

QTreeWidgetItem* ChannelItem(TrendWindow& window, const QString& page, const QString& caption)
{
    for (QTreeWidgetItem* p : window.chooser()->findItems(page, Qt::MatchExactly)) {
        for (int i = 0; i < p->childCount(); ++i) {
            if (p->child(i)->text(0) == caption)
                return p->child(i);
        }
    }
    return nullptr;
}

int X(const TrendWindow& window, qint64 ms)
{
    return static_cast<int>(std::lround(window.plot()->xAxis->coordToPixel(ms / 1000.0)));
}

qint64 MsAt(const TrendWindow& window, int x)
{
    return std::llround(window.plot()->xAxis->pixelToCoord(x) * 1000);
}

struct OpenWindow {
    explicit OpenWindow(const std::string& path) : window(QString::fromStdString(path))
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    TrendWindow window;
};

TEST(TrendWindow, ChooserHoldsThePagesChannels)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    QTreeWidget* chooser = open.window.chooser();
    ASSERT_EQ(chooser->topLevelItemCount(), 2);
    EXPECT_EQ(chooser->topLevelItem(0)->text(0), "SysMgr Data");
    EXPECT_EQ(chooser->topLevelItem(1)->text(0), "COMM / PL / ADCS Data");
    EXPECT_EQ(chooser->topLevelItem(0)->childCount() + chooser->topLevelItem(1)->childCount(), 100);
    // The pages' first cells, captions without their trailing blanks, and
    // a unit in ISO 8859-1.
    EXPECT_EQ(chooser->topLevelItem(0)->child(0)->text(0), "CPU Power");
    EXPECT_EQ(chooser->topLevelItem(0)->child(3)->text(0), "Payload 3v3 Temp");
    EXPECT_EQ(chooser->topLevelItem(0)->child(3)->toolTip(0), QString::fromUtf8("Payload 3v3 Temp (°C)"));
    EXPECT_EQ(open.window.objectName(), "TrendWindow");
    EXPECT_EQ(open.window.windowTitle(), "Mission Trend");
}

TEST(TrendWindow, EmptyArchive)
{
    ardune::testing::TempDir dir;
    OpenWindow open(dir.File("empty.ardune"));
    TrendWindow& window = open.window;
    QSignalSpy shows(&window, &TrendWindow::showRecordsRequested);
    window.setChannels({kCpuVoltage});
    auto* status = window.findChild<QLabel*>("status");
    QElapsedTimer clock;
    clock.start();
    while (status->text().isEmpty() && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_EQ(status->text(), "The archive holds no telemetry records with a time.");
    EXPECT_EQ(window.lastQuery().generation, 0);
    window.ShowTheseRecords();
    EXPECT_EQ(shows.size(), 0);
}

TEST(TrendWindow, TextsFromFirstOpenToTheReadOut)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    auto* status = window.findChild<QLabel*>("status");
    auto* readout = window.findChild<QLabel*>("readout");
    ASSERT_TRUE(status && readout);
    // Before a channel is chosen: the mission's span on the axis and in
    // the status line, how to chart a channel, no empty legend.
    QElapsedTimer clock;
    clock.start();
    while (!status->text().startsWith("The mission: ") && clock.elapsed() < 5000)
        QTest::qWait(10);
    const QString mission =
        QStringLiteral("%L1").arg(kPasses * kPerPass) + " records, 2026-03-01 00:00:00 to 2026-03-02 21:09:50 UTC.";
    EXPECT_EQ(status->text(), "The mission: " + mission + " Tick a channel on the left to chart it.");
    EXPECT_LT(window.plot()->xAxis->range().lower, RecordMs(0, 0) / 1000.0);
    EXPECT_GT(window.plot()->xAxis->range().lower, RecordMs(0, 0) / 1000.0 - 86400);
    EXPECT_EQ(window.plot()->legend->itemCount(), 0);

    // A channel: the records in view, from the first to the last (not the
    // view's padded edges).
    window.setChannels({kCpuVoltage, kUserCpuTime});
    ASSERT_TRUE(WaitDrawn(window, 0));
    EXPECT_EQ(status->text(), QStringLiteral("%L1").arg(kPasses * kPerPass) +
                                  " records in view, the first at 2026-03-01 00:00:00, the last at 2026-03-02 "
                                  "21:09:50 UTC");
    EXPECT_EQ(window.plot()->legend->itemCount(), 2);
    qint64 generation = window.lastQuery().generation;
    window.ShowSpan({RecordMs(3, 10) - 500, RecordMs(3, 20) + 500});
    ASSERT_TRUE(WaitDrawn(window, generation));
    EXPECT_EQ(status->text(),
              "11 records in view, the first at 2026-03-01 05:01:40, the last at 2026-03-01 05:03:20 UTC");

    // The read-out of two channels in a narrow window: whole, on as many
    // lines as it needs.
    generation = window.lastQuery().generation;
    window.resize(520, 600);
    window.ShowWholeMission();
    ASSERT_TRUE(WaitDrawn(window, generation));
    Send(window.plot(), QEvent::MouseMove, QPoint(X(window, RecordMs(kSpikePass, kSpikeIndex)), 100), Qt::NoButton);
    QApplication::processEvents();
    const QString text = readout->text();
    EXPECT_TRUE(text.contains("CPU Voltage   2026-03-0")) << text.toStdString();
    EXPECT_TRUE(text.contains("User CPU Time   2026-03-0")) << text.toStdString();
    EXPECT_FALSE(text.contains(".000")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(" mean \\d\\.\\d\\d V "))) << text.toStdString();
    clock.restart();
    while (readout->heightForWidth(readout->width()) > readout->height() && clock.elapsed() < 2000)
        QTest::qWait(10);
    EXPECT_LE(readout->heightForWidth(readout->width()), readout->height()) << text.toStdString();
    EXPECT_GT(readout->height(), readout->fontMetrics().lineSpacing() * 3);
}

TEST(TrendWindow, ZoomPanMarkAndShowTheseRecords)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    QWidget* plot = window.plot();
    QSignalSpy shows(&window, &TrendWindow::showRecordsRequested);
    window.setDecimalSeparator(',');

    QTreeWidgetItem* item = ChannelItem(window, "SysMgr Data", "CPU Voltage");
    ASSERT_TRUE(item);
    item->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(WaitDrawn(window, 0));
    ASSERT_EQ(window.shown().answers.size(), 1U);
    EXPECT_EQ(window.shown().answers[0].channel, kCpuVoltage);
    EXPECT_EQ(window.shown().answers[0].answer.count, kPasses * kPerPass);
    const TrendSpan whole = window.visibleSpan();
    EXPECT_LT(whole.fromMs, RecordMs(0, 0));
    EXPECT_GT(whole.toMs, RecordMs(kPasses - 1, kPerPass - 1));
    EXPECT_EQ(window.lastQuery().fromMs, whole.fromMs);
    EXPECT_EQ(window.lastQuery().toMs, whole.toMs);
    EXPECT_FALSE(window.shown().answers[0].answer.eachRecord);
    EXPECT_DOUBLE_EQ(HighestShown(window), kSpikeVolts);
    // The value axis holds the spike and the lowest record, no more than
    // 5 % past them.
    const QCPRange values = window.plot()->yAxis->range();
    EXPECT_NEAR(values.upper, kSpikeVolts + 0.05 * (kSpikeVolts - 3.125), 1e-9);
    EXPECT_NEAR(values.lower, 3.125 - 0.05 * (kSpikeVolts - 3.125), 1e-9);
    // Columns of about four minutes: the line is broken in the time between
    // passes, once per gap, and the boxes leave it open.
    ASSERT_EQ(window.plot()->graphCount(), 1);
    int breaks = 0;
    for (const QCPGraphData& d : *window.plot()->graph(0)->data())
        breaks += std::isnan(d.value) ? 1 : 0;
    EXPECT_EQ(breaks, kPasses - 1);
    const std::vector<ardune::TrendBox> boxes = Boxes(window);
    int gaps = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        EXPECT_GE(boxes[i].from, boxes[i - 1].to) << i;
        gaps += boxes[i].from > boxes[i - 1].to ? 1 : 0;
    }
    EXPECT_EQ(gaps, kPasses - 1);
    // The read-out over the spike's column: its band.
    {
        const QPoint at(X(window, RecordMs(kSpikePass, kSpikeIndex)), plot->height() / 2);
        Send(plot, QEvent::MouseMove, at, Qt::NoButton);
        const QString text = window.findChild<QLabel*>("readout")->text();
        EXPECT_TRUE(text.startsWith("CPU Voltage   ")) << text.toStdString();
        EXPECT_TRUE(text.contains(" records   max 7,81 V   mean ")) << text.toStdString();
        EXPECT_TRUE(text.contains(" V   min 3,")) << text.toStdString();
    }

    // Wheel in on the spike: it stays under the pointer, and its value is
    // drawn at every step, down to the single records.
    const qint64 spikeMs = RecordMs(kSpikePass, kSpikeIndex);
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        const QPoint at(X(window, spikeMs), plot->height() / 2);
        const qint64 anchor = MsAt(window, at.x());
        const TrendSpan before = window.visibleSpan();
        const qint64 generation = window.lastQuery().generation;
        Wheel(plot, at, 1);
        ASSERT_TRUE(WaitDrawn(window, generation));
        const TrendSpan after = window.visibleSpan();
        EXPECT_NEAR(static_cast<double>(after.toMs - after.fromMs),
                    0.8 * static_cast<double>(before.toMs - before.fromMs), 2);
        EXPECT_NEAR(static_cast<double>(MsAt(window, at.x())), static_cast<double>(anchor), 2);
        EXPECT_EQ(window.lastQuery().fromMs, after.fromMs);
        EXPECT_EQ(window.lastQuery().toMs, after.toMs);
        EXPECT_DOUBLE_EQ(HighestShown(window), kSpikeVolts);
    }
    // About 14 minutes: the records of the spike's pass in view, each.
    const archive::TrendAnswer& near = window.shown().answers[0].answer;
    ASSERT_TRUE(near.eachRecord);
    const TrendSpan narrow = window.visibleSpan();
    std::vector<qint64> inView;
    for (int i = 0; i < kPerPass; ++i) {
        if (RecordMs(kSpikePass, i) >= narrow.fromMs && RecordMs(kSpikePass, i) <= narrow.toMs)
            inView.push_back(RecordMs(kSpikePass, i));
    }
    ASSERT_EQ(near.records.size(), inView.size());
    for (std::size_t i = 0; i < inView.size(); ++i)
        EXPECT_EQ(near.records[i].utcMs, inView[i]);
    ASSERT_EQ(window.plot()->plottableCount(), 1);
    ASSERT_EQ(window.plot()->graphCount(), 1);
    EXPECT_EQ(window.plot()->graph(0)->dataCount(), static_cast<int>(inView.size()));

    // The read-out of the spike: time, value with unit, stations.
    Send(plot, QEvent::MouseMove, QPoint(X(window, spikeMs), plot->height() / 2), Qt::NoButton);
    auto* readout = window.findChild<QLabel*>("readout");
    ASSERT_TRUE(readout);
    EXPECT_TRUE(readout->text().contains("7,81 V")) << readout->text().toStdString();
    EXPECT_TRUE(readout->text().contains(QString::fromStdString(ardune::UtcText(spikeMs / 1000))));
    QElapsedTimer clock;
    clock.start();
    while (!readout->text().contains("VK2XYZ") && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_TRUE(readout->text().contains("DL1ABC")) << readout->text().toStdString();
    EXPECT_TRUE(readout->text().contains("VK2XYZ")) << readout->text().toStdString();

    // Dragging left by 100 pixels shows what lies later.
    {
        const TrendSpan before = window.visibleSpan();
        const double perPixel = static_cast<double>(before.toMs - before.fromMs) / window.plot()->axisRect()->width();
        const qint64 generation = window.lastQuery().generation;
        Drag(plot, QPoint(400, 150), QPoint(300, 150));
        ASSERT_TRUE(WaitDrawn(window, generation));
        const TrendSpan after = window.visibleSpan();
        EXPECT_NEAR(static_cast<double>(after.fromMs - before.fromMs), 100 * perPixel, 2);
        EXPECT_NEAR(static_cast<double>(after.toMs - after.fromMs), static_cast<double>(before.toMs - before.fromMs),
                    2);
    }

    // Ctrl+drag marks a range and keeps it; "Show These Records" asks for it.
    const TrendSpan view = window.visibleSpan();
    const int left = window.plot()->axisRect()->left();
    Drag(plot, QPoint(left + 250, 150), QPoint(left + 100, 150), Qt::ControlModifier);
    ASSERT_TRUE(window.markedSpan());
    EXPECT_EQ(window.markedSpan()->fromMs, MsAt(window, left + 100));
    EXPECT_EQ(window.markedSpan()->toMs, MsAt(window, left + 250));
    EXPECT_EQ(window.visibleSpan(), view);
    window.findChild<QPushButton*>("showRecords")->click();
    ASSERT_EQ(shows.size(), 1);
    EXPECT_EQ(shows[0][0].toLongLong(), window.markedSpan()->fromMs);
    EXPECT_EQ(shows[0][1].toLongLong(), window.markedSpan()->toMs);

    // A Ctrl+click clears the mark; then the span in view is asked for.
    Send(plot, QEvent::MouseButtonPress, QPoint(left + 50, 150), Qt::LeftButton, Qt::ControlModifier);
    Send(plot, QEvent::MouseButtonRelease, QPoint(left + 50, 150), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FALSE(window.markedSpan());
    window.ShowTheseRecords();
    ASSERT_EQ(shows.size(), 2);
    EXPECT_EQ(shows[1][0].toLongLong(), view.fromMs);
    EXPECT_EQ(shows[1][1].toLongLong(), view.toMs);

    // What is shown goes to the clipboard as a table of records.
    window.CopyValues();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "CPU Voltage (V)");
    EXPECT_EQ(lines[1], "Time\tValue");
    EXPECT_EQ(static_cast<std::size_t>(lines.size() - 2), window.shown().answers[0].answer.records.size());

    // A double-click goes back to the whole mission, in bands again.
    const qint64 generation = window.lastQuery().generation;
    Send(plot, QEvent::MouseButtonPress, QPoint(left + 50, 150), Qt::LeftButton);
    Send(plot, QEvent::MouseButtonRelease, QPoint(left + 50, 150), Qt::LeftButton);
    Send(plot, QEvent::MouseButtonDblClick, QPoint(left + 50, 150), Qt::LeftButton);
    Send(plot, QEvent::MouseButtonRelease, QPoint(left + 50, 150), Qt::LeftButton);
    ASSERT_TRUE(WaitDrawn(window, generation));
    EXPECT_EQ(window.visibleSpan(), whole);
    EXPECT_FALSE(window.shown().answers[0].answer.eachRecord);
    EXPECT_DOUBLE_EQ(HighestShown(window), kSpikeVolts);

    // Notches faster than the event loop turns make one query, for the
    // view after the last of them.
    QSignalSpy asked(&window, &TrendWindow::asked);
    const qint64 last = window.lastQuery().generation;
    const QPoint middle(left + window.plot()->axisRect()->width() / 2, 150);
    for (int i = 0; i < 3; ++i)
        Wheel(plot, middle, 1);
    const TrendSpan zoomed = window.visibleSpan();
    ASSERT_TRUE(WaitDrawn(window, last));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(window.lastQuery().generation, last + 1);
    EXPECT_EQ(window.lastQuery().fromMs, zoomed.fromMs);
    EXPECT_EQ(window.lastQuery().toMs, zoomed.toMs);
    EXPECT_NEAR(static_cast<double>(zoomed.toMs - zoomed.fromMs),
                0.512 * static_cast<double>(whole.toMs - whole.fromMs), 3);
}

TEST(TrendWindow, LimitsOfASingleChannel)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    ardune::limits::LimitTable table;
    table.channels[kCpuVoltage] = ardune::limits::ChannelLimits{{}, {}, 3.5, 9.0};
    window.setLimits(table);
    const int ownItems = window.plot()->itemCount(); // the marked range's shade
    const auto labels = [&window] {
        QStringList texts;
        for (int i = 0; i < window.plot()->itemCount(); ++i) {
            if (auto* text = qobject_cast<QCPItemText*>(window.plot()->item(i)); text && text->visible())
                texts << text->text();
        }
        return texts;
    };

    qint64 generation = window.lastQuery().generation;
    window.setChannels({kCpuVoltage});
    ASSERT_TRUE(WaitDrawn(window, generation));
    EXPECT_GT(window.plot()->itemCount(), ownItems);
    // The red limit lies above the values: a label at the top edge says so.
    EXPECT_EQ(labels(), QStringList{QString::fromUtf8("red high 9.00 V \u2191")});

    generation = window.lastQuery().generation;
    window.setChannels({kCpuVoltage, 0});
    ASSERT_TRUE(WaitDrawn(window, generation));
    EXPECT_EQ(window.plot()->itemCount(), ownItems);
}

// A derived channel is listed after the 100 and charted as they are: the
// spike of PassArchive, doubled, in the bands of the whole mission (from the
// cache's summaries once they are made) and in the records of its pass; a
// step from the record before has no value at a pass's first record. Its
// limits are drawn as a telemetry channel's.
TEST(TrendWindow, ChartsADerivedChannelAsThe100)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    const ardune::DerivedFile file =
        ardune::ParseDerived("d1 \"Volts Twice\" V c1 * 2\nd4 \"Volts Step\" V c1 - p1 format=0.000\n");
    window.setDerived({std::make_shared<const ardune::DerivedFile>(file), 20});
    QTreeWidget* chooser = window.chooser();
    ASSERT_EQ(chooser->topLevelItemCount(), 3);
    EXPECT_EQ(chooser->topLevelItem(2)->text(0), "Derived Channels");
    ASSERT_EQ(chooser->topLevelItem(2)->childCount(), 2);
    QTreeWidgetItem* twice = ChannelItem(window, "Derived Channels", "Volts Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(twice->toolTip(0).startsWith("Volts Twice (V)")) << twice->toolTip(0).toStdString();
    const int twiceSlot = ardune::kChannelCount, stepSlot = ardune::kChannelCount + 3;

    // Ticked as a user does; drawn once the summaries are all made.
    auto* status = window.findChild<QLabel*>("status");
    qint64 generation = window.lastQuery().generation;
    twice->setCheckState(0, Qt::Checked);
    EXPECT_EQ(window.channels(), std::vector<int>{twiceSlot});
    ASSERT_TRUE(WaitDrawn(window, generation));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.derivedDone() == 1.0; }, 20000));
    EXPECT_FALSE(status->text().contains("Derived channels")) << status->text().toStdString();
    generation = window.lastQuery().generation;
    window.ShowWholeMission();
    window.setChannels({twiceSlot}); // asks again
    ASSERT_TRUE(WaitDrawn(window, generation));
    ASSERT_EQ(window.shown().answers.size(), 1u);
    EXPECT_FALSE(window.shown().answers[0].answer.eachRecord);
    EXPECT_DOUBLE_EQ(HighestShown(window), 2 * kSpikeVolts);
    std::int64_t count = 0;
    for (const archive::TrendBand& band : window.shown().answers[0].answer.bands)
        count += band.count;
    EXPECT_EQ(count, kPasses * kPerPass);
    EXPECT_EQ(window.plot()->graph(0)->name(), "Volts Twice");

    // The spike's pass, record by record; the steps of its records but the first.
    generation = window.lastQuery().generation;
    window.ShowSpan({RecordMs(kSpikePass, 0) - 60000, RecordMs(kSpikePass, kPerPass - 1) + 60000});
    ASSERT_TRUE(WaitDrawn(window, generation));
    ASSERT_TRUE(window.shown().answers[0].answer.eachRecord);
    EXPECT_EQ(window.shown().answers[0].answer.records.size(), static_cast<std::size_t>(kPerPass));
    EXPECT_DOUBLE_EQ(HighestShown(window), 2 * kSpikeVolts);
    generation = window.lastQuery().generation;
    window.setChannels({stepSlot});
    ASSERT_TRUE(WaitDrawn(window, generation));
    ASSERT_EQ(window.shown().answers[0].answer.records.size(), static_cast<std::size_t>(kPerPass - 1));
    EXPECT_EQ(window.shown().answers[0].answer.records.front().utcMs, RecordMs(kSpikePass, 1));

    // Limits of dK lines, in the channel's format and unit: the red one
    // above every step is labelled at the top edge.
    window.setLimits(ardune::limits::ParseLimits("d4 - - - 9\n", window.channelList()));
    generation = window.lastQuery().generation;
    window.setChannels({stepSlot});
    window.ShowWholeMission();
    ASSERT_TRUE(WaitDrawn(window, generation));
    QStringList labels;
    for (int i = 0; i < window.plot()->itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(window.plot()->item(i)); text && text->visible())
            labels << text->text();
    }
    EXPECT_EQ(labels, QStringList{QString::fromUtf8("red high 9.000 V \u2191")});
}

// The red of the limits (SeverityColour(Red)) in the plot's pixel column x,
// from the top of the chart down to `bottom` (exclusive).
int RedPixels(const QImage& image, int x, int top, int bottom)
{
    int red = 0;
    for (int y = top; y < bottom; ++y)
        red += image.pixelColor(x, y) == QColor(220, 0, 0) ? 1 : 0;
    return red;
}

TEST(TrendWindow, ARecordBeyondALimitIsRedAtEveryZoom)
{
    HotArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    const ardune::limits::LimitTable table = ardune::limits::ReadLimitsFile(ARDUNE_SAMPLES "/limits.conf");
    ASSERT_TRUE(table.error.empty()) << table.error;
    ASSERT_TRUE(table.channels[kRfAmpTemp] && table.channels[kRfAmpTemp]->redHigh);
    const double redHigh = *table.channels[kRfAmpTemp]->redHigh;
    window.setLimits(table);
    window.setChannels({kRfAmpTemp});
    ASSERT_TRUE(WaitDrawn(window, 0));

    const qint64 hotMs = RecordMs(kSpikePass, kSpikeIndex);
    struct Zoom {
        const char* what;
        std::optional<TrendSpan> span; // none: the whole mission
        bool eachRecord;
    };
    for (const Zoom& zoom : {Zoom{"whole mission", std::nullopt, false},
                             Zoom{"records", TrendSpan{hotMs - 300000, hotMs + 300000}, true}}) {
        SCOPED_TRACE(zoom.what);
        const qint64 generation = window.lastQuery().generation;
        if (zoom.span) {
            window.ShowSpan(*zoom.span);
            ASSERT_TRUE(WaitDrawn(window, generation));
        } else {
            window.ShowWholeMission();
        }
        ASSERT_EQ(window.shown().answers.size(), 1U);
        EXPECT_EQ(window.shown().answers[0].answer.eachRecord, zoom.eachRecord);
        const QImage image = window.plot()->toPixmap().toImage();
        const QRect chart = window.plot()->axisRect()->rect();
        // The red limit's dashed line, a pixel either side, is left out.
        const int limitY = static_cast<int>(std::lround(window.plot()->yAxis->coordToPixel(redHigh)));
        const int hotY = static_cast<int>(std::lround(window.plot()->yAxis->coordToPixel(kOverheated)));
        ASSERT_LT(hotY, limitY - 4);
        EXPECT_GT(RedPixels(image, X(window, hotMs), chart.top(), limitY - 1), 2);
        // Nothing red where the records keep inside the limits.
        const qint64 quietMs = zoom.span ? hotMs - 3 * kStepMs : RecordMs(kSpikePass - 3, kSpikeIndex);
        EXPECT_EQ(RedPixels(image, X(window, quietMs), chart.top(), limitY - 1), 0);
        // The legend stands above the chart, not over the data.
        EXPECT_LE(window.plot()->legend->outerRect().bottom(), chart.top());
    }
}

TEST(TrendWindow, SaveChartAsWritesWhatIsShown)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    const std::string file = archive.dir.File("trend.svg");
    QString suggested;
    window.setSaveDialog([&](QWidget*, const QString& name) {
        suggested = name;
        return QString::fromStdString(file);
    });
    const qint64 generation = window.lastQuery().generation;
    window.setChannels({kCpuVoltage});
    ASSERT_TRUE(WaitDrawn(window, generation));
    window.findChild<QPushButton*>("saveChart")->click();
    EXPECT_EQ(suggested, "Mission-Trend.png");
    QFile saved(QString::fromStdString(file));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray svg = saved.readAll();
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("Mission Trend"));
    EXPECT_TRUE(svg.contains("CPU Voltage"));
}

TEST(TrendWindow, ShowsRecordsAddedWhileOpen)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    window.setChannels({kCpuVoltage});
    ASSERT_TRUE(WaitDrawn(window, 0));
    ASSERT_EQ(window.shown().answers.size(), 1U);
    EXPECT_EQ(window.shown().answers[0].answer.count, kPasses * kPerPass);

    const auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->text().contains(ardune::kSummariesBehindText));

    // A live pass a day later, written by another connection: until its
    // summaries are made, the window says they are behind.
    archive::Status opened;
    auto other = archive::Archive::Open(archive.path, opened);
    ASSERT_TRUE(opened.ok()) << opened.message;
    AddPass(*other, kPasses + 14, 1000000);
    ASSERT_TRUE(other->Flush().ok());
    QElapsedTimer clock;
    clock.start();
    while (!status->text().contains(ardune::kSummariesBehindText) && clock.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_TRUE(status->text().contains(ardune::kSummariesBehindText)) << status->text().toStdString();

    ASSERT_TRUE(other->UpdateTrendSummaries().ok());
    clock.restart();
    while ((window.shown().answers[0].answer.count != (kPasses + 1) * kPerPass ||
            status->text().contains(ardune::kSummariesBehindText)) &&
           clock.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(window.shown().answers[0].answer.count, (kPasses + 1) * kPerPass);
    EXPECT_FALSE(status->text().contains(ardune::kSummariesBehindText)) << status->text().toStdString();
    // The whole mission in view grew with it.
    EXPECT_GT(window.visibleSpan().toMs, RecordMs(kPasses + 14, kPerPass - 1));
}

// What "Show These Records" did stays said while the archive grows under
// a window without a channel (the mission's span no longer replaces it).
TEST(TrendWindow, ANoteOutlivesTheArchiveGrowing)
{
    PassArchive archive;
    OpenWindow open(archive.path);
    TrendWindow& window = open.window;
    auto* status = window.findChild<QLabel*>("status");
    ASSERT_TRUE(status);
    QElapsedTimer clock;
    clock.start();
    while (!status->text().startsWith("The mission: ") && clock.elapsed() < 5000)
        QTest::qWait(10);
    window.ShowNote("In the main window: 1000 records");
    EXPECT_EQ(status->text(), "In the main window: 1000 records");

    archive::Status opened;
    auto other = archive::Archive::Open(archive.path, opened);
    ASSERT_TRUE(opened.ok()) << opened.message;
    AddPass(*other, kPasses + 14, 1000000);
    ASSERT_TRUE(other->Flush().ok());
    ASSERT_TRUE(other->UpdateTrendSummaries().ok());
    clock.restart();
    while (window.visibleSpan().toMs <= RecordMs(kPasses + 14, kPerPass - 1) && clock.elapsed() < 10000)
        QTest::qWait(20);
    ASSERT_GT(window.visibleSpan().toMs, RecordMs(kPasses + 14, kPerPass - 1));
    EXPECT_EQ(status->text(), "In the main window: 1000 records");
}

} // namespace
