// SPDX-License-Identifier: MIT
// One derived channel walked through every consumer of derived channels: the
// Derived page, the chart, the limits and their notification, ardune-decode's
// JSON Lines, influx, CSV columns and limit check, the archive's records in
// the window and in ardune-decode's export, and the mission trend. A consumer that leaves the
// channel out fails its leg.
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_view.h"
#include "ui/chart/chart_viewport.h"
#include "ui/limit_events_window.h"
#include "ui/limits_controller.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/trend/trend_channel_chooser.h"
#include "ui/trend/trend_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ardune::MainWindow;

// The channel walked: d3 reads channel 54 of its record (cN) and of the
// record before (pN), in the display format 0.000.
constexpr int kWalkId = 3;
constexpr int kWalkSlot = ardune::kChannelCount + kWalkId - 1;
constexpr const char* kWalkDerived = "# ardune derived 1\n"
                                     "d3 \"Counter Pace\" cnt (c54 - p54) / 2 format=0.000\n";
constexpr const char* kWalkJsonName = "counter_pace"; // formats.md's rule on "Counter Pace"
// Yellow above 10, red above 20: record 4 goes yellow, 5 back, 6 red.
constexpr const char* kWalkLimits = "d3 - - 10 20\n";

// One pass of six records 10 s apart from 2026-03-01 14:05:00 UTC: the
// counter and the channel's value each has.
constexpr int kWalkCounter[] = {10, 13, 19, 42, 43, 103};
constexpr double kWalkNoValue = NAN;
const double kWalkValues[] = {kWalkNoValue, 1.5, 3, 11.5, 0.5, 30};
constexpr std::int64_t kWalkStartS = 1772373900; // 2026-03-01 14:05:00

std::string WalkTime(int record)
{
    return ardune::UtcText(kWalkStartS + (record - 1) * 10);
}

std::vector<std::string> WalkLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The number after `key` in `line` up to `end`: nothing when the key is
// missing; NaN for "null".
std::optional<double> WalkNumberAfter(const std::string& line, const std::string& key, std::string_view ends)
{
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t from = at + key.size();
    const std::string text = line.substr(from, line.find_first_of(ends, from) - from);
    if (text == "null")
        return kWalkNoValue;
    // Read as JSON writes it, whatever the C locale Qt took from LANG.
    double value = kWalkNoValue;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool WalkSame(double a, double b)
{
    return std::isnan(a) ? std::isnan(b) : a == b;
}

class DerivedWalk : public ::testing::Test {
protected:
    DerivedWalk()
    {
        // Every folder of the window and of the programs it starts is the test's own.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved_.push_back({name, qgetenv(name)});
        qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
        std::filesystem::create_directories(dir.File("Documents"));
        std::ofstream(dir.File("derived.conf"), std::ios::binary) << kWalkDerived;
        std::ofstream(dir.File("limits.conf"), std::ios::binary) << kWalkLimits;
        std::ofstream(dir.File("conf.ini"), std::ios::binary)
            << "DERIVED_PATH=" << dir.File("derived.conf") << "\nLIMITS_PATH=" << dir.File("limits.conf")
            << "\nRECORD_PATH=" << dir.path().string() << "\n";
        ardune::capture::CaptureWriter capture;
        for (int n = 1; n <= 6; ++n) {
            ardune::capture::TelemetryFields fields;
            fields.raw[54] = kWalkCounter[n - 1];
            capture.Timestamp(WalkTime(n)).Telemetry(fields);
        }
        capture.Save(capturePath);
    }
    ~DerivedWalk() override
    {
        QApplication::closeAllWindows();
        window.reset();
        for (const auto& [name, value] : saved_)
            qputenv(name, value);
    }

    // The viewer's legs.

    // Loads the capture (and so puts it into the window's archive).
    void Load()
    {
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        window->limits()->setNotifier([this](const QString& summary, const QString&) { notes.push_back(summary); });
        window->OpenFiles({QString::fromStdString(capturePath)});
        ASSERT_EQ(window->state().Count(), 6);
        ASSERT_TRUE(window->archive()->keeper()->WaitIdle(20s));
        QCoreApplication::processEvents();
    }
    double Value(int record) const
    {
        return window->state().Records[static_cast<std::size_t>(record)].Value[kWalkSlot];
    }
    void ShowRecord(int record)
    {
        window->findChild<QScrollBar*>("HScroll1")->setValue(record);
        QApplication::processEvents();
    }

    // The Derived page: the box's name, unit and value in its display format.
    void ValueBoxLeg()
    {
        ardune::ChannelPages* pages = window->pages();
        ASSERT_NE(pages->option(kWalkSlot), nullptr);
        EXPECT_EQ(pages->pageOf(kWalkSlot), ardune::ChannelPages::DerivedPage);
        EXPECT_EQ(pages->option(kWalkSlot)->text(), "Counter Pace");
        EXPECT_EQ(pages->unitLabel(kWalkSlot)->text(), "cnt");
        for (int n = 1; n <= 6; ++n) {
            EXPECT_TRUE(WalkSame(Value(n), kWalkValues[n - 1])) << "record " << n << ": " << Value(n);
            ShowRecord(n);
            const double v = kWalkValues[n - 1];
            EXPECT_EQ(pages->valueBox(kWalkSlot)->text(), std::isnan(v) ? QString() : QString::number(v, 'f', 3))
                << "record " << n;
        }
    }

    // The chart: the channel chartable, one value a record (a gap without),
    // its title and read-out in its format and unit.
    void ChartLeg()
    {
        window->pages()->option(kWalkSlot)->click();
        const ardune::ChartDescription& chart = window->chartFrame()->viewport()->chart();
        ASSERT_EQ(chart.series.size(), 1u);
        ASSERT_EQ(chart.series[0].values.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_TRUE(WalkSame(chart.series[0].values[i], kWalkValues[i])) << "record " << i + 1;
        EXPECT_EQ(window->chartFrame()->title(), "Counter Pace (cnt)");
        const std::string readout = ardune::ReadoutText(chart, 4, '.');
        EXPECT_NE(readout.find("\nCounter Pace: 11.500 cnt"), std::string::npos) << readout;
    }

    // The limits: the events of the channel, its state at the end, the
    // Limits window's row by its name, the status line's word on it.
    void LimitsLeg()
    {
        using ardune::limits::State;
        std::vector<std::pair<std::size_t, State>> events;
        for (const ardune::limits::Event& event : window->limits()->events())
            if (event.channel == kWalkSlot)
                events.emplace_back(event.record, event.to);
        const std::vector<std::pair<std::size_t, State>> expected = {
            {3, State::YellowHigh}, {4, State::Nominal}, {5, State::RedHigh}};
        EXPECT_EQ(events, expected);
        EXPECT_EQ(window->limits()->outOfLimits().red, std::vector<int>{kWalkSlot});
        window->limits()->ShowEventsWindow();
        const QVector<ardune::LimitEventRow>& rows = window->limits()->eventsWindow()->rows();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.back().caption, "Counter Pace");
        EXPECT_TRUE(window->findChild<QLineEdit*>("Text4")->toolTip().contains("Counter Pace (Red high)"))
            << window->findChild<QLineEdit*>("Text4")->toolTip().toStdString();
    }

    // The archive's records shown in the window, from the middle of the
    // pass: the first one's pN reads the record before it in the archive.
    void ArchiveShownLeg()
    {
        const std::int64_t fromMs = (kWalkStartS + 20) * 1000; // record 3
        window->archive()->ShowRecords(fromMs, fromMs + 3600 * 1000);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->archive()->reading(); }, 20000));
        QCoreApplication::processEvents();
        ASSERT_EQ(window->state().Count(), 4);
        for (int n = 1; n <= 4; ++n)
            EXPECT_TRUE(WalkSame(Value(n), kWalkValues[n + 1])) << "archive record " << n << ": " << Value(n);
        ShowRecord(1);
        EXPECT_EQ(window->pages()->valueBox(kWalkSlot)->text(), "3.000");
    }

    // The mission trend: it opens on the window's archive and offers the
    // channel the derived one reads (c54). It charts the 100 channels only
    // (docs/derived.md); once it offers derived channels, this leg is where
    // the derived channel is ticked and its curve over the archive checked.
    void MissionTrendLeg()
    {
        window->findChild<QAction*>("MnuMissionTrend")->trigger();
        ardune::TrendWindow* trend = window->archive()->trendWindow();
        ASSERT_NE(trend, nullptr);
        EXPECT_EQ(trend->archivePath().toStdString(), dir.File("data") + "/ardune/archive.sqlite");
        // Offered by the chooser under its name, and ticked as a user does.
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(trend->chooser()); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole) == QVariant(kWalkSlot))
                item = *it;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0), "Counter Pace");
        const qint64 before = trend->lastQuery().generation;
        item->setCheckState(0, Qt::Checked);
        EXPECT_EQ(trend->channels(), std::vector<int>{kWalkSlot});
        ASSERT_TRUE(QTest::qWaitFor(
            [trend, before] {
                return trend->lastQuery().generation > before &&
                       trend->shown().query.generation == trend->lastQuery().generation && trend->derivedDone() == 1.0;
            },
            20000));
        // Its records, the pass's first (no record before) left out; the
        // summaries made for it.
        ASSERT_EQ(trend->shown().answers.size(), 1u);
        const auto& records = trend->shown().answers[0].answer.records;
        ASSERT_EQ(records.size(), 5u);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].utcMs, (kWalkStartS + static_cast<std::int64_t>(i + 1) * 10) * 1000);
            EXPECT_EQ(records[i].value, kWalkValues[i + 1]) << "trend record " << i + 2;
        }
        EXPECT_EQ(trend->plot()->graph(0)->name(), "Counter Pace");
        trend->close();
    }

    // Live: the records received one by one, the red one notified by name.
    void LiveNotificationLeg()
    {
        ardune::testing::KissTestServer server;
        window->setConnectDialog([&server](QWidget*, const ardune::live::HostPort&) {
            return ardune::live::HostPort{QStringLiteral("127.0.0.1"), server.port()};
        });
        window->findChild<QAction*>("MnuConnectKiss")->trigger();
        QTcpSocket* peer = server.peer(1);
        ASSERT_NE(peer, nullptr);
        ardune::capture::CaptureWriter capture;
        for (const int counter : kWalkCounter) {
            ardune::capture::TelemetryFields fields;
            fields.raw[54] = counter;
            capture.Telemetry(fields);
        }
        ardune::testing::KissTestServer::Send(peer, capture.bytes());
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->liveSession()->client().recordCount() >= 6; }, 5000));
        for (int n = 1; n <= 6; ++n)
            EXPECT_TRUE(WalkSame(Value(n), kWalkValues[n - 1])) << "live record " << n << ": " << Value(n);
        EXPECT_EQ(notes, std::vector<QString>{"Red limit: Counter Pace"});
    }

    // ardune-decode's legs.

    ardune::testing::ProgramResult Decode(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--derived", dir.File("derived.conf"), "--decimal-separator", "."});
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    }

    // JSON Lines and influx: a member and a field named by the channel names' rule.
    void JsonLinesAndInfluxLeg()
    {
        const ardune::testing::ProgramResult json = Decode({"--format", "jsonl", capturePath});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        const std::vector<std::string> lines = WalkLines(json.out);
        ASSERT_EQ(lines.size(), 6u);
        const std::string member = std::string("\"") + kWalkJsonName + "\":";
        for (std::size_t i = 0; i < 6; ++i) {
            const std::optional<double> v = WalkNumberAfter(lines[i], member, ",}");
            ASSERT_TRUE(v.has_value()) << lines[i].substr(0, 80);
            EXPECT_TRUE(WalkSame(*v, kWalkValues[i])) << "record " << i + 1 << ": " << *v;
        }
        const ardune::testing::ProgramResult influx = Decode({"--format", "influx", "--out", "-", capturePath});
        ASSERT_EQ(influx.exitCode, 0) << influx.err;
        const std::vector<std::string> points = WalkLines(influx.out);
        ASSERT_EQ(points.size(), 6u);
        const std::string field = std::string(",") + kWalkJsonName + "=";
        for (std::size_t i = 0; i < 6; ++i) {
            const std::optional<double> v = WalkNumberAfter(points[i], field, ", ");
            if (std::isnan(kWalkValues[i]))
                EXPECT_FALSE(v.has_value()) << "record " << i + 1; // a field without value is left out
            else
                EXPECT_EQ(v, kWalkValues[i]) << "record " << i + 1;
        }
    }

    // --derived-columns: a column after the 100, named by the channel's name.
    void CsvColumnsLeg()
    {
        const ardune::testing::ProgramResult csv = Decode({"--derived-columns", capturePath});
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        const std::vector<std::string> lines = WalkLines(csv.out);
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_TRUE(lines[0].ends_with(";Counter Pace;")) << lines[0].substr(lines[0].size() - 40);
        EXPECT_TRUE(lines[1].ends_with(";;"));
        EXPECT_TRUE(lines[4].ends_with(";11.5;")) << lines[4].substr(lines[4].size() - 20);
        EXPECT_TRUE(lines[6].ends_with(";30;")) << lines[6].substr(lines[6].size() - 20);
    }

    // --check-limits: critical for the red record, its line naming the channel.
    void CheckLimitsLeg()
    {
        const ardune::testing::ProgramResult check =
            Decode({"--limits", dir.File("limits.conf"), "--check-limits", capturePath});
        EXPECT_EQ(check.exitCode, 2) << check.out << check.err;
        const std::vector<std::string> lines = WalkLines(check.out);
        ASSERT_EQ(lines.size(), 4u) << check.out;
        EXPECT_TRUE(lines[0].starts_with("LIMITS CRITICAL - 6 records, 3 events")) << lines[0];
        EXPECT_NE(lines[0].find("; Counter Pace |"), std::string::npos) << lines[0];
        EXPECT_NE(lines[3].find(WalkTime(6)), std::string::npos) << lines[3];
        EXPECT_NE(lines[3].find("\tCounter Pace\t"), std::string::npos) << lines[3];
    }

    // The export of the window's archive from the middle of the pass.
    void ArchiveExportLeg()
    {
        const std::string archive = dir.File("data") + "/ardune/archive.sqlite";
        const ardune::testing::ProgramResult out =
            Decode({"--archive", archive, "--format", "jsonl", "--from", WalkTime(3), "--to", WalkTime(6)});
        ASSERT_EQ(out.exitCode, 0) << out.err;
        const std::vector<std::string> lines = WalkLines(out.out);
        ASSERT_EQ(lines.size(), 4u);
        const std::string member = std::string("\"") + kWalkJsonName + "\":";
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(WalkNumberAfter(lines[i], member, ",}"), kWalkValues[i + 2]) << "archive record " << i + 1;
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
    std::string capturePath = dir.File("pass.kss");
    std::unique_ptr<MainWindow> window;
    std::vector<QString> notes;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

TEST_F(DerivedWalk, OneChannelReachesEveryConsumer)
{
    ASSERT_NO_FATAL_FAILURE(Load());
    {
        SCOPED_TRACE("Derived page");
        ValueBoxLeg();
    }
    {
        SCOPED_TRACE("chart");
        ChartLeg();
    }
    {
        SCOPED_TRACE("limits");
        LimitsLeg();
    }
    {
        SCOPED_TRACE("JSON Lines and influx");
        JsonLinesAndInfluxLeg();
    }
    {
        SCOPED_TRACE("CSV columns");
        CsvColumnsLeg();
    }
    {
        SCOPED_TRACE("check of limits");
        CheckLimitsLeg();
    }
    {
        SCOPED_TRACE("archive's export");
        ArchiveExportLeg();
    }
    {
        SCOPED_TRACE("mission trend");
        MissionTrendLeg();
    }
    {
        SCOPED_TRACE("archive's records in the window");
        ArchiveShownLeg();
    }
    {
        SCOPED_TRACE("live notification");
        LiveNotificationLeg();
    }
}

} // namespace
