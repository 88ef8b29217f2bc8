// SPDX-License-Identifier: MIT
// Derived channels in the main window: the Derived page, the file read again,
// the chart and the limits of a derived channel, live reception.
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_limits.h"
#include "ui/chart/chart_view.h"
#include "ui/chart/chart_viewport.h"
#include "ui/derived_controller.h"
#include "ui/limit_events_window.h"
#include "ui/limits_controller.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using ardune::ChannelPages;
using ardune::MainWindow;
using ardune::TelemetryRecord;

// The slot of dK in a record's values.
constexpr int SlotOf(int k)
{
    return ardune::kChannelCount + k - 1;
}

// The texts a value box shows, written here from the formats' definitions.
QString Fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}
// printf's %.15G; its separator is the C locale's, which follows LANG here.
QString General(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15G", v);
    return QString::fromLatin1(text).replace(QLatin1Char(','), QLatin1Char('.'));
}
// A number as limits.conf writes it, '.' in every locale.
std::string LimitNumber(double v)
{
    char text[64];
    return std::string(text, std::to_chars(std::begin(text), std::end(text), v).ptr);
}

class DerivedWindow : public ::testing::Test {
protected:
    ~DerivedWindow() override
    {
        QApplication::closeAllWindows();
        ardune::RememberDerivedPath(QString());
        ardune::RememberLimitsPath(QString());
    }

    void WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir.File(name), std::ios::binary) << text;
    }
    // Starts the window with conf.ini's `conf` lines.
    void Start(const std::string& conf)
    {
        WriteText("conf.ini", conf);
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
    }
    void LoadSamples()
    {
        window->OpenFiles({QStringLiteral(ARDUNE_SAMPLES "/pass1.kss"), QStringLiteral(ARDUNE_SAMPLES "/pass2.kss")});
    }
    const TelemetryRecord& Record(int n) const { return window->state().Records[static_cast<std::size_t>(n)]; }
    // Shows record n.
    void Show(int n)
    {
        window->findChild<QScrollBar*>("HScroll1")->setValue(n);
        QApplication::processEvents();
    }
    QTabBar* tabs() const { return window->findChild<QTabBar*>("SSTab1_tabs"); }
    QStringList TabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i)
            texts << tabs()->tabText(i);
        return texts;
    }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QString BoxText(int k) const { return window->pages()->valueBox(SlotOf(k))->text(); }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DerivedWindow, WithoutFileThereIsNoDerivedPage)
{
    Start(""); // and no derived.conf in the configuration folder
    LoadSamples();
    EXPECT_EQ(TabTexts(), (QStringList{"SysMgr Data", "COMM / PL / ADCS Data", "debug"}));
    EXPECT_FALSE(window->pages()->hasDerivedPage());
    EXPECT_EQ(window->pages()->debugPage(), 2);
    EXPECT_FALSE(window->derived()->hasChannels());
    EXPECT_EQ(window->pages()->option(SlotOf(1)), nullptr);
    EXPECT_TRUE(std::isnan(Record(1).Value[static_cast<std::size_t>(SlotOf(1))]));
}

// A pass starts at the first record and after a gap of more than 20 minutes.
std::vector<bool> PassStarts(MainWindow& window)
{
    std::vector<bool> starts;
    QDateTime last;
    for (int n = 1; n <= window.state().Count(); ++n) {
        const QDateTime t =
            QDateTime::fromString(QString::fromStdString(window.state().Records[static_cast<std::size_t>(n)].RxTime),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        starts.push_back(n == 1 || (t.isValid() && last.isValid() && std::abs(last.secsTo(t)) > 20 * 60));
        if (t.isValid())
            last = t;
    }
    return starts;
}

TEST_F(DerivedWindow, DerivedPageShowsTheSamplePassesValues)
{
    Start("DERIVED_PATH=" ARDUNE_SAMPLES "/derived.conf\n");
    LoadSamples();
    ASSERT_GT(window->state().Count(), 2);
    EXPECT_EQ(TabTexts(), (QStringList{"SysMgr Data", "COMM / PL / ADCS Data", "Derived", "debug"}));
    EXPECT_EQ(window->pages()->debugPage(), 3);

    // The cells in the file's order, row by row, with names and units.
    const QStringList names = {"Solar Power Total", "Solar Current Total", "Magn Field",
                               "Battery 1 Power",   "Battery 2 Power",     "Battery Power Total",
                               "CPU Busy",          "Battery 1 Charge",    "Battery 2 Charge"};
    const QStringList units = {"mW", "A", "nT", "W", "W", "W", "%", "%", "%"};
    for (int k = 1; k <= 9; ++k) {
        QRadioButton* option = window->pages()->option(SlotOf(k));
        ASSERT_NE(option, nullptr) << k;
        EXPECT_EQ(option->text(), names[k - 1]);
        EXPECT_EQ(window->pages()->unitLabel(SlotOf(k))->text(), units[k - 1]);
        EXPECT_EQ(window->pages()->pageOf(SlotOf(k)), ChannelPages::DerivedPage);
    }
    EXPECT_LT(window->pages()->option(SlotOf(1))->x(), window->pages()->option(SlotOf(2))->x());
    EXPECT_GT(window->pages()->option(SlotOf(4))->y(), window->pages()->option(SlotOf(1))->y());

    // Each record's values, from its channels as the file says.
    const std::vector<bool> starts = PassStarts(*window);
    int secondPass = 0;
    for (int n = 2; n <= window->state().Count() && secondPass == 0; ++n)
        secondPass = starts[static_cast<std::size_t>(n - 1)] ? n : 0;
    ASSERT_GT(secondPass, 2) << "the samples hold two passes";
    using Text = std::function<QString(const TelemetryRecord& r, const TelemetryRecord& before)>;
    const auto c = [](const TelemetryRecord& r, int ch) { return r.Value[static_cast<std::size_t>(ch)]; };
    const auto cpu = [c](const TelemetryRecord& r, const TelemetryRecord& p) {
        const double busy = 100 * (1 - (c(r, 58) - c(p, 58)) / (c(r, 55) + c(r, 56) + c(r, 57) + c(r, 58) - c(p, 55) -
                                                                c(p, 56) - c(p, 57) - c(p, 58)));
        return std::isfinite(busy) ? Fixed(busy, 2) : QString();
    };
    struct Case {
        const char* what;
        int k;
        int record; // 0: the second pass's first record
        Text text;
    };
    const Case cases[] = {
        {"Fixed2", 1, 5,
         [c](const TelemetryRecord& r, const TelemetryRecord&) {
             return Fixed(c(r, 31) + c(r, 35) + c(r, 39) + c(r, 43), 2);
         }},
        {"Fixed3", 2, 5,
         [c](const TelemetryRecord& r, const TelemetryRecord&) {
             return Fixed(c(r, 30) + c(r, 34) + c(r, 38) + c(r, 42), 3);
         }},
        {"General", 3, 5,
         [c](const TelemetryRecord& r, const TelemetryRecord&) {
             return General(std::sqrt(c(r, 97) * c(r, 97) + c(r, 98) * c(r, 98) + c(r, 99) * c(r, 99)));
         }},
        {"FromOtherDerived", 6, 5,
         [c](const TelemetryRecord& r, const TelemetryRecord&) {
             return Fixed(c(r, 45) * c(r, 46) + c(r, 49) * c(r, 50), 2);
         }},
        {"RecordBeforeInPass", 7, 5, cpu},
        {"PassFirstRecordHasNoValue", 7, 1, [](const TelemetryRecord&, const TelemetryRecord&) { return QString(); }},
        {"SecondPassFirstRecordHasNoValue", 7, 0,
         [](const TelemetryRecord&, const TelemetryRecord&) { return QString(); }},
        {"SecondPassSecondRecord", 7, -1, cpu},
    };
    for (const Case& k : cases) {
        const int n = k.record == 0 ? secondPass : k.record < 0 ? secondPass + 1 : k.record;
        Show(n);
        EXPECT_EQ(BoxText(k.k), k.text(Record(n), Record(std::max(1, n - 1)))) << k.what;
    }
    // The decimal separator as the other boxes have it.
    window->setDecimalSeparator(',');
    Show(4);
    Show(5);
    EXPECT_EQ(BoxText(1), cases[0].text(Record(5), Record(4)).replace('.', ','));
}

TEST_F(DerivedWindow, FileIsReadAgainWhenItChangesOnDisk)
{
    WriteText("derived.conf", "d1 \"Twice Counter\" - 2 * c54\n");
    Start("DERIVED_PATH=" + dir.File("derived.conf") + "\n");
    LoadSamples();
    Show(3);
    const double counter = Record(3).Value[54];
    EXPECT_EQ(BoxText(1), Fixed(2 * counter, 2));
    EXPECT_EQ(window->pages()->option(SlotOf(2)), nullptr);

    // Saved as editors do: a new file renamed over the old one, with a bad line.
    WriteText("derived.new",
              "d2 \"Thrice Counter\" s 3 * c54 format=general\nd1 \"Half Counter\" - c54 / 2\nd3 \"Bad\" - c54 +\n");
    std::filesystem::rename(dir.File("derived.new"), dir.File("derived.conf"));
    QTRY_VERIFY(window->pages()->option(SlotOf(2)) != nullptr);
    EXPECT_EQ(window->pages()->option(SlotOf(1))->text(), "Half Counter");
    EXPECT_EQ(BoxText(1), Fixed(counter / 2, 2));
    EXPECT_EQ(BoxText(2), General(3 * counter));
    EXPECT_EQ(window->pages()->unitLabel(SlotOf(2))->text(), "s");
    EXPECT_EQ(window->pages()->option(SlotOf(3)), nullptr); // the bad line left out
    EXPECT_TRUE(status().contains("derived.conf: line 3")) << status().toStdString();
    // The file's order: d2 before d1.
    EXPECT_LT(window->pages()->option(SlotOf(2))->x(), window->pages()->option(SlotOf(1))->x());

    // Removed: the program as without a file.
    std::filesystem::remove(dir.File("derived.conf"));
    QTRY_VERIFY(!window->pages()->hasDerivedPage());
    EXPECT_EQ(TabTexts(), (QStringList{"SysMgr Data", "COMM / PL / ADCS Data", "debug"}));
    EXPECT_TRUE(std::isnan(Record(3).Value[static_cast<std::size_t>(SlotOf(1))]));
    EXPECT_EQ(status().toStdString(), "no derived channels: " + dir.File("derived.conf") + " is gone");
}

// Where the file comes from: conf.ini, else the one last opened with the
// menu entry, else the configuration folder's derived.conf.
TEST_F(DerivedWindow, FileComesFromConfIniTheMenuOrTheDefault)
{
    const std::string mine = dir.File("mine.conf");
    WriteText("mine.conf", "d5 \"Mine\" - c1\n");
    WriteText("conf-file.conf", "d6 \"Of Conf Ini\" - c2\n");
    QFile::remove(ardune::DefaultDerivedPath());
    Start("");
    EXPECT_EQ(window->derived()->watchedFile()->path(), ardune::DefaultDerivedPath());
    QString offered = QStringLiteral("none");
    window->derived()->setDerivedDialog([&](QWidget*, const QString& current) {
        offered = current;
        return QString::fromStdString(mine);
    });
    window->findChild<QAction*>("MnuOpenDerived")->trigger();
    EXPECT_EQ(offered, ardune::DefaultDerivedPath());
    ASSERT_NE(window->pages()->option(SlotOf(5)), nullptr);
    EXPECT_EQ(ardune::RememberedDerivedPath().toStdString(), mine);

    // The next start uses it; a cancelled dialog changes nothing.
    Start("");
    EXPECT_EQ(window->derived()->watchedFile()->path().toStdString(), mine);
    window->derived()->setDerivedDialog([](QWidget*, const QString&) { return QString(); });
    window->findChild<QAction*>("MnuOpenDerived")->trigger();
    EXPECT_EQ(window->derived()->watchedFile()->path().toStdString(), mine);
    // conf.ini before the one last opened.
    Start("DERIVED_PATH=" + dir.File("conf-file.conf") + "\n");
    EXPECT_NE(window->pages()->option(SlotOf(6)), nullptr);
    EXPECT_EQ(window->pages()->option(SlotOf(5)), nullptr);

    // Without either, the default file, also when it appears later.
    ardune::RememberDerivedPath(QString());
    Start("");
    EXPECT_FALSE(window->pages()->hasDerivedPage());
    QDir().mkpath(QFileInfo(ardune::DefaultDerivedPath()).absolutePath());
    {
        QFile file(ardune::DefaultDerivedPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("d1 \"Default\" - c3\n");
    }
    QTRY_VERIFY(window->pages()->hasDerivedPage());
    EXPECT_EQ(window->pages()->option(SlotOf(1))->text(), "Default");
    QFile::remove(ardune::DefaultDerivedPath());
}

TEST_F(DerivedWindow, FiftyChannelsFitThePageEachInACellOfItsOwn)
{
    std::string text;
    for (int k = 50; k >= 1; --k)
        text += "d" + std::to_string(k) + " \"Channel " + std::to_string(k) + "\" - c" + std::to_string(k) + "\n";
    WriteText("derived.conf", text);
    Start("DERIVED_PATH=" + dir.File("derived.conf") + "\n");
    window->pages()->setCurrentIndex(ChannelPages::DerivedPage);
    // A page covers the whole tab control.
    const QRect room = window->pages()->rect();
    std::vector<QPoint> places;
    for (int k = 1; k <= 50; ++k) {
        const QRect cell =
            window->pages()->option(SlotOf(k))->geometry().united(window->pages()->unitLabel(SlotOf(k))->geometry());
        EXPECT_TRUE(room.contains(cell)) << "d" << k;
        EXPECT_EQ(std::count(places.begin(), places.end(), cell.topLeft()), 0) << "d" << k;
        places.push_back(cell.topLeft());
    }
    // The file's order: d50 first, at the top left.
    EXPECT_LT(window->pages()->option(SlotOf(50))->y(), window->pages()->option(SlotOf(1))->y());
}

TEST_F(DerivedWindow, BadPassGapIsNamedAndTheDefaultUsed)
{
    WriteText("derived.conf", "d1 \"Counter Step\" - c54 - p54\n");
    Start("DERIVED_PATH=" + dir.File("derived.conf") + "\nPASS_GAP_MIN=20,5\n");
    EXPECT_TRUE(status().startsWith("PASS_GAP_MIN is not minutes above 0: 20,5 (20 used); 1 derived channel from "))
        << status().toStdString();
    EXPECT_EQ(window->derived()->passGapMinutes(), 20);
}

TEST_F(DerivedWindow, BadPassGapIsNamedWithoutADerivedFileToo)
{
    // The pass gap serves the pass reports as well, so it is checked
    // whether or not derived channels are in use.
    Start("DERIVED_PATH=" + dir.File("none.conf") + "\nPASS_GAP_MIN=0\n");
    EXPECT_EQ(status(), "PASS_GAP_MIN is not minutes above 0: 0 (20 used)");
    EXPECT_EQ(window->derived()->passGapMinutes(), 20);
}

TEST_F(DerivedWindow, DerivedChannelIsChartedAndLimited)
{
    // Limits the solar power total crosses in the samples.
    WriteText("derived.conf", "d4 \"Solar Power Total\" mW c31 + c35 + c39 + c43\nd7 \"Counter Step\" - c54 - p54\n");
    Start("DERIVED_PATH=" + dir.File("derived.conf") + "\nLIMITS_PATH=" + dir.File("limits.conf") + "\n");
    LoadSamples();
    // Limits around the values the records have: some records above them.
    double high = 0;
    for (int n = 1; n <= window->state().Count(); ++n)
        high = std::max(high, Record(n).Value[static_cast<std::size_t>(SlotOf(4))]);
    ASSERT_GT(high, 0);
    WriteText("limits.conf", "d4 - - - " + LimitNumber(high - 1e-6) + "\n");
    window->limits()->monitor()->Open(QString::fromStdString(dir.File("limits.conf")));

    // Charted as the other channels are: one value a record, NaN a gap.
    for (const int k : {4, 7}) {
        window->pages()->option(SlotOf(k))->click();
        const ardune::ChartDescription& chart = window->chartFrame()->viewport()->chart();
        ASSERT_EQ(chart.series.size(), 1u);
        ASSERT_EQ(chart.series[0].values.size(), static_cast<std::size_t>(window->state().Count()));
        for (int n = 1; n <= window->state().Count(); ++n) {
            const double v = Record(n).Value[static_cast<std::size_t>(SlotOf(k))];
            const double shown = chart.series[0].values[static_cast<std::size_t>(n - 1)];
            EXPECT_TRUE(std::isnan(v) ? std::isnan(shown) : shown == v) << "d" << k << " record " << n;
        }
    }
    EXPECT_TRUE(std::isnan(window->chartFrame()->viewport()->chart().series[0].values[0])); // pass's first record
    window->pages()->option(SlotOf(4))->click();
    EXPECT_EQ(window->chartFrame()->title(), "Solar Power Total (mW)");
    ASSERT_TRUE(window->chartFrame()->viewport()->chart().limits.has_value());
    // The read-out and a limit's edge label in the channel's format and unit.
    const ardune::ChartDescription& chart = window->chartFrame()->viewport()->chart();
    const double fifth = Record(5).Value[static_cast<std::size_t>(SlotOf(4))];
    EXPECT_NE(ardune::ReadoutText(chart, 5, '.').find("\nSolar Power Total: " + Fixed(fifth, 2).toStdString() + " mW"),
              std::string::npos)
        << ardune::ReadoutText(chart, 5, '.');
    EXPECT_EQ(ardune::EdgeLabelText({1234.5, ardune::limits::State::RedHigh}, chart.series[0], true, ','),
              "red high 1234,50 mW \u2191");

    // A red event in the Limits window, named by the channel's name.
    window->limits()->ShowEventsWindow();
    const QVector<ardune::LimitEventRow>& rows = window->limits()->eventsWindow()->rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0].channel, SlotOf(4));
    EXPECT_EQ(rows[0].caption, "Solar Power Total");
    EXPECT_EQ(rows[0].to, ardune::limits::State::RedHigh);
    EXPECT_TRUE(rows[0].valueWithUnit.endsWith(" mW")) << rows[0].valueWithUnit.toStdString();
    // The box's border where the record on show is out, and the Derived tab's mark.
    window->GoToLimitEvent(rows[0].record, rows[0].channel);
    EXPECT_EQ(window->pages()->currentIndex(), ChannelPages::DerivedPage);
    EXPECT_FALSE(window->pages()->valueBox(SlotOf(4))->toolTip().isEmpty());
}

TEST_F(DerivedWindow, DerivedLimitsMarkTheTabAndNameTheChannelInTheStatus)
{
    WriteText("derived.conf", "d2 \"Counter Twice\" - 2 * c54\n");
    WriteText("limits.conf", "d2 - - - 0\n"); // any counter above 0 is red
    Start("DERIVED_PATH=" + dir.File("derived.conf") + "\nLIMITS_PATH=" + dir.File("limits.conf") + "\n");
    LoadSamples();
    ASSERT_GT(Record(window->state().Count()).Value[54], 0);
    EXPECT_FALSE(tabs()->tabIcon(ChannelPages::DerivedPage).isNull());
    EXPECT_EQ(tabs()->tabToolTip(ChannelPages::DerivedPage), "Out of limits: Counter Twice");
    EXPECT_TRUE(tabs()->tabIcon(ChannelPages::SysMgrPage).isNull());
    EXPECT_TRUE(window->findChild<QLineEdit*>("Text4")->toolTip().contains("Counter Twice (Red high)"))
        << window->findChild<QLineEdit*>("Text4")->toolTip().toStdString();
}

// Live: each record computed from the one received before it, its limits
// alerting as the 100's do.
class DerivedLive : public DerivedWindow {
protected:
    struct Note {
        QString summary, body;
    };
    DerivedLive()
    {
        WriteText("derived.conf", "d1 \"Counter Twice\" - 2 * c54\nd2 \"Counter Step\" - c54 - p54\n");
        WriteText("limits.conf", "d1 - - 10 20\n");
        Start("DERIVED_PATH=" + dir.File("derived.conf") + "\nLIMITS_PATH=" + dir.File("limits.conf") +
              "\nRECORD_PATH=" + dir.path().string() + "\n");
        window->limits()->setNotifier([this](const QString& summary, const QString& body) {
            notes.push_back({summary, body});
        });
        window->setConnectDialog([this](QWidget*, const ardune::live::HostPort&) {
            return ardune::live::HostPort{QStringLiteral("127.0.0.1"), server.port()};
        });
        window->findChild<QAction*>("MnuConnectKiss")->trigger();
        peer = server.peer(1);
    }
    bool Send(std::initializer_list<int> values)
    {
        ardune::capture::CaptureWriter capture;
        for (const int v : values) {
            ardune::capture::TelemetryFields fields;
            fields.raw[54] = v;
            capture.Telemetry(fields);
        }
        sent += static_cast<qint64>(values.size());
        ardune::testing::KissTestServer::Send(peer, capture.bytes());
        return QTest::qWaitFor([this] { return window->liveSession()->client().recordCount() >= sent; }, 5000);
    }
    double Derived(int n, int k) const { return Record(n).Value[static_cast<std::size_t>(SlotOf(k))]; }

    ardune::testing::KissTestServer server;
    QTcpSocket* peer = nullptr;
    qint64 sent = 0;
    std::vector<Note> notes;
};

TEST_F(DerivedLive, EachRecordFromTheOneBeforeAndRedLimitsNotify)
{
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(Send({3, 4}));
    ASSERT_EQ(window->state().Count(), 2);
    EXPECT_EQ(Derived(1, 1), 6);
    EXPECT_TRUE(std::isnan(Derived(1, 2))); // the session's first record starts a pass
    EXPECT_EQ(Derived(2, 2), 1);
    EXPECT_TRUE(notes.empty());
    ASSERT_TRUE(Send({11}));
    EXPECT_EQ(Derived(3, 2), 7);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].summary, "Red limit: Counter Twice");
    EXPECT_TRUE(notes[0].body.startsWith("Red high: 22.00, above 20.00 at ")) << notes[0].body.toStdString();

    // The file read again while live: the store computed anew, and the next
    // record from the one before it still.
    WriteText("derived.conf", "d1 \"Counter Twice\" - 2 * c54\nd2 \"Counter Step\" - 10 * (c54 - p54)\n");
    QTRY_COMPARE(Derived(3, 2), 70.0);
    EXPECT_TRUE(std::isnan(Derived(1, 2)));
    ASSERT_TRUE(Send({12}));
    EXPECT_EQ(Derived(4, 2), 10);
}

} // namespace
