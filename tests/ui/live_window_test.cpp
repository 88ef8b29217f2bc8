// SPDX-License-Identifier: MIT
#include "core/kiss_reader.h"
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/record_values.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_viewport.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"
#include "ui/live_view.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTcpServer>
#include <QToolTip>
#include <QUrl>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using ardune::MainWindow;
using ardune::live::KissClient;
using Server = ardune::testing::KissTestServer;
constexpr int kWaitMs = 10000;

// Telemetry frames numbered first.. in channel 54 (a plain counter), without
// timestamps, as a TNC sends them.
std::vector<std::uint8_t> Frames(int first, int count)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < count; ++i) {
        fields.raw[54] = first + i;
        capture.Telemetry(fields);
    }
    return capture.bytes();
}

class LiveWindow : public ::testing::Test {
protected:
    LiveWindow()
    {
        // Settings of this test alone (tests run in parallel processes).
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data"))); // a mission archive of its own
        std::filesystem::create_directories(dir.path() / "Rec" / "Mixed");
        WriteConf("RECORD_PATH=" + (dir.path() / "Rec" / "Mixed").string() + "\r\n");
    }
    ~LiveWindow() override { QApplication::closeAllWindows(); }

    void WriteConf(const std::string& text) { std::ofstream(dir.File("conf.ini"), std::ios::binary) << text; }
    void Open()
    {
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        window->setConnectDialog([this](QWidget*, const ardune::live::HostPort& initial) {
            offered = initial;
            return ardune::live::HostPort{QStringLiteral("127.0.0.1"), server.port()};
        });
    }
    QTcpSocket* ConnectByMenu(int connection = 1)
    {
        window->findChild<QAction*>("MnuConnectKiss")->trigger();
        return server.peer(connection);
    }
    // Connects by the menu, has the server send frames 0 to count - 1 and
    // waits until they are shown; the server's side, or null.
    QTcpSocket* ConnectAndReceive(int count)
    {
        QTcpSocket* peer = ConnectByMenu();
        if (peer == nullptr)
            return nullptr;
        Server::Send(peer, Frames(0, count));
        if (!WaitRecords(count))
            return nullptr;
        QTest::qWait(150); // the chart's drawing after the refresh
        return peer;
    }
    KissClient& client() { return window->liveSession()->client(); }
    bool WaitRecords(qint64 n)
    {
        return QTest::qWaitFor([&] { return client().recordCount() >= n && window->liveView()->refreshCount() > 0; },
                               kWaitMs) &&
               QTest::qWaitFor([&] { return counterText().endsWith(QString::number(std::min<qint64>(n, 1000))); },
                               kWaitMs);
    }
    QString counterText() const { return window->findChild<QLineEdit*>("Text2")->text(); }
    QString box54() const { return window->pages()->valueBox(54)->text(); }
    QScrollBar* scrollBar() const { return window->findChild<QScrollBar*>("HScroll1"); }
    QString indicator() const { return window->liveIndicator()->statusText(); }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    // A capture of `count` records numbered first.. in channel 54, loaded
    // through "Open Kiss File" as the batch on show.
    void LoadBatch(int first, int count)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < count; ++i) {
            fields.raw[54] = first + i;
            capture.Timestamp("2026-03-01 14:05:10").Telemetry(fields);
        }
        capture.Save(dir.File("batch.kss"));
        window->setOpenDialog([this](QWidget*) {
            return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen,
                                            {QString::fromStdString(dir.File("batch.kss"))}};
        });
        window->LoadKissFiles();
    }
    int chartRows() const
    {
        auto* bars = qobject_cast<QCPBars*>(window->chartFrame()->plot()->plottable(0));
        return bars ? bars->data()->size() : -1;
    }

    ardune::testing::TempDir dir;
    Server server;
    std::unique_ptr<MainWindow> window;
    ardune::live::HostPort offered;
};

TEST_F(LiveWindow, MenuAndIndicator)
{
    Open();
    auto* file = window->findChild<QMenu*>("MnuFile");
    QStringList texts;
    for (QAction* a : file->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Open Kiss File", "Open SatNOGS CSV", "Connect to KISS Server\u2026", "Disconnect",
                                  "Open Limits File\u2026", "Open Derived Channels File\u2026",
                                  "Merge Frames Heard Twice", "Keep Mission Archive", "Save Screenshot", "Exit"}));
    EXPECT_FALSE(window->findChild<QAction*>("MnuDisconnectKiss")->isEnabled());
    EXPECT_EQ(window->menuBar()->cornerWidget(Qt::TopRightCorner), window->liveIndicator());
    EXPECT_EQ(indicator(), "disconnected");
}

TEST_F(LiveWindow, ConnectRecordRememberAndDisconnect)
{
    Open();
    QTcpSocket* peer = ConnectByMenu();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(offered.host, "localhost"); // the defaults the first time
    EXPECT_EQ(offered.port, 8001);
    Server::Send(peer, Frames(100, 3));
    ASSERT_TRUE(WaitRecords(3));
    EXPECT_EQ(counterText(), "#3 / 3");
    EXPECT_EQ(box54(), "102");
    const QString recording = client().recordingPath();
    EXPECT_TRUE(recording.startsWith(QString::fromStdString((dir.path() / "Rec" / "Mixed").string() + "/127-0-0-1_" +
                                                            std::to_string(server.port()) + "_")))
        << recording.toStdString();
    EXPECT_EQ(indicator(), QStringLiteral("connected to 127.0.0.1:%1: 3 frames, 3 records, recording to %2")
                               .arg(server.port())
                               .arg(QFileInfo(recording).fileName()));
    EXPECT_TRUE(window->liveIndicator()->toolTip().endsWith(", recording to " + recording));
    EXPECT_EQ(window->liveIndicator()->dotColour(), QColor(0, 160, 0));
    EXPECT_TRUE(window->findChild<QAction*>("MnuDisconnectKiss")->isEnabled());

    // The exports go beside the recording, under its name.
    window->WriteCsvExport();
    const QString csv = recording.left(recording.size() - 4) + ".csv";
    EXPECT_TRUE(QFile::exists(csv)) << csv.toStdString();

    window->findChild<QAction*>("MnuDisconnectKiss")->trigger();
    EXPECT_EQ(indicator(), "disconnected");
    // The status line says what the session brought and where it went, and
    // how many frames went into the mission archive, also when the last of
    // them went in after the disconnection.
    const QString summary = QStringLiteral("disconnected from 127.0.0.1:%1: 3 frames, 3 records, recorded to %2")
                                .arg(server.port())
                                .arg(recording);
    EXPECT_TRUE(status().startsWith(summary)) << status().toStdString();
    ASSERT_TRUE(window->archive()->keeper()->WaitIdle(std::chrono::seconds(10)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == summary + "; 3 frames into the mission archive"; }, kWaitMs))
        << status().toStdString();
    EXPECT_FALSE(window->findChild<QAction*>("MnuDisconnectKiss")->isEnabled());
    // The recording, closed whole, loads to the records shown.
    auto reloaded = std::make_unique<ardune::DecoderState>();
    ardune::NullWindowHooks none;
    ardune::DecodeKissFile(*reloaded, none, recording.toStdString());
    ASSERT_EQ(reloaded->Count(), 3);
    for (std::size_t r = 1; r <= 3; ++r) {
        EXPECT_EQ(reloaded->Records[r].RxTime, window->state().Records[r].RxTime);
        EXPECT_EQ(ardune::testing::ComparableValues(reloaded->Records[r]),
                  ardune::testing::ComparableValues(window->state().Records[r]));
    }
    // The server is remembered for the next run.
    window->findChild<QAction*>("MnuConnectKiss")->trigger();
    EXPECT_EQ(offered.host, "127.0.0.1");
    EXPECT_EQ(offered.port, server.port());
}

TEST_F(LiveWindow, NewestThousandFollowAndStay)
{
    Open();
    QTcpSocket* peer = ConnectAndReceive(1005);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(counterText(), "#1000 / 1000"); // following the newest
    EXPECT_EQ(box54(), "1004");
    EXPECT_EQ(window->state().Records[1].Value[54], 5); // the oldest five dropped

    scrollBar()->setValue(10); // the user moves away from the end
    EXPECT_EQ(box54(), "14");
    Server::Send(peer, Frames(1005, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counterText() == "#7 / 1000"; }, kWaitMs)) << counterText().toStdString();
    EXPECT_EQ(box54(), "14"); // the same record, three places lower

    scrollBar()->setValue(scrollBar()->maximum()); // back at the end: following again
    Server::Send(peer, Frames(1008, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box54() == "1008"; }, kWaitMs));
    EXPECT_EQ(counterText(), "#1000 / 1000");
}

TEST_F(LiveWindow, RefreshesAreCoalescedAndKeepTheChartKind)
{
    Open();
    QTcpSocket* peer = ConnectByMenu();
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, Frames(0, 2));
    ASSERT_TRUE(WaitRecords(2));
    window->DrawXyzChart(60, 61, 62); // a triple on show
    const int selected = window->selectedChannel();
    const int before = window->liveView()->refreshCount();
    QElapsedTimer clock;
    clock.start();
    for (int burst = 0; burst < 20; ++burst) { // 400 frames over about 0.6 s
        Server::Send(peer, Frames(2 + burst * 20, 20));
        QTest::qWait(30);
    }
    ASSERT_TRUE(WaitRecords(402));
    const int refreshes = window->liveView()->refreshCount() - before;
    EXPECT_LE(refreshes, clock.elapsed() / 100 + 2) << clock.elapsed() << " ms";
    EXPECT_EQ(box54(), "401");
    EXPECT_EQ(window->chartFrame()->plot()->plottableCount(), 3); // still the triple
    EXPECT_EQ(window->selectedChannel(), selected);
}

TEST_F(LiveWindow, RefreshKeepsTheViewTheUserChose)
{
    Open();
    QTcpSocket* peer = ConnectAndReceive(1000);
    ASSERT_NE(peer, nullptr);
    ardune::ChartViewport* view = window->chartFrame()->viewport();
    EXPECT_TRUE(view->isWhole()); // a new chart: the whole view
    view->SetRange({100, 200});
    const ardune::KeyRange zoomed = view->range();
    Server::Send(peer, Frames(1000, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box54() == "1004"; }, kWaitMs));
    QTest::qWait(150);
    // The same records in view, five places lower; the newest is marked.
    EXPECT_EQ(view->range(), (ardune::KeyRange{zoomed.lower - 5, zoomed.upper - 5}));
    EXPECT_EQ(view->markedRecord(), 1000);

    view->SetTimeAxis(true);
    Server::Send(peer, Frames(1005, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box54() == "1005"; }, kWaitMs));
    QTest::qWait(150);
    EXPECT_TRUE(view->timeAxis());
}

// A live refresh goes in steps, each a turn of the event loop; Disconnect
// shows everything at once, and steps still queued must not move the view
// again.
TEST_F(LiveWindow, DisconnectShowsAllAtOnceAndQueuedStepsChangeNothing)
{
    Open();
    QTcpSocket* peer = ConnectAndReceive(1000);
    ASSERT_NE(peer, nullptr);
    ardune::ChartViewport* view = window->chartFrame()->viewport();
    view->SetRange({100, 200});
    const ardune::KeyRange zoomed = view->range();
    Server::Send(peer, Frames(1000, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().recordCount() >= 1005; }, kWaitMs));
    window->DisconnectFromKissServer(); // whatever steps are still to come
    const ardune::KeyRange shifted{zoomed.lower - 5, zoomed.upper - 5};
    EXPECT_EQ(counterText(), "#1000 / 1000");
    EXPECT_EQ(box54(), "1004");
    EXPECT_EQ(view->range(), shifted);
    EXPECT_EQ(view->markedRecord(), 1000);
    QTest::qWait(300);
    EXPECT_EQ(view->range(), shifted);
    EXPECT_EQ(box54(), "1004");
    EXPECT_EQ(window->chartFrame()->plot()->plottableCount(), 1);
}

TEST_F(LiveWindow, ConfIniConnectsAtStartUp)
{
    WriteConf("kiss_server = 127.0.0.1:" + std::to_string(server.port()) +
              "\r\nRECORD_PATH=" + (dir.path() / "Rec" / "Mixed").string() + "\r\n");
    Open();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, Frames(7, 1));
    ASSERT_TRUE(WaitRecords(1));
    EXPECT_EQ(box54(), "7");
    EXPECT_TRUE(client().recordingPath().contains("/Rec/Mixed/")); // the value's case kept
}

// The server of conf.ini is used, not remembered: the Connect dialog still
// offers the one chosen in it last.
TEST_F(LiveWindow, ConfIniConnectKeepsTheRememberedServer)
{
    ardune::LiveSession::RememberServer({QStringLiteral("groundstation"), 8100});
    WriteConf("KISS_SERVER=127.0.0.1:" + std::to_string(server.port()) + "\r\n");
    Open();
    ASSERT_NE(server.peer(1), nullptr);
    window->findChild<QAction*>("MnuConnectKiss")->trigger();
    EXPECT_EQ(offered.host, "groundstation");
    EXPECT_EQ(offered.port, 8100);
}

TEST_F(LiveWindow, ConfIniServerThatIsNoHostAndPortIsShown)
{
    WriteConf("KISS_SERVER=localhost\r\n");
    Open();
    EXPECT_EQ(client().phase(), KissClient::Phase::Disconnected);
    EXPECT_EQ(indicator(), "KISS_SERVER is not host:port: localhost");
}

TEST_F(LiveWindow, OpeningFilesDisconnectsFirst)
{
    Open();
    QTcpSocket* peer = ConnectByMenu();
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, Frames(0, 2));
    ASSERT_TRUE(WaitRecords(2));
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 1002; ++i) {
        fields.raw[54] = 5000 + i;
        capture.Timestamp("2026-03-01 14:05:10").Telemetry(fields);
    }
    capture.Save(dir.File("pass.kss"));
    window->setOpenDialog([this](QWidget*) {
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen,
                                        {QString::fromStdString(dir.File("pass.kss"))}};
    });
    window->LoadKissFiles();
    EXPECT_EQ(client().phase(), KissClient::Phase::Disconnected);
    EXPECT_EQ(indicator(), "disconnected");
    EXPECT_EQ(window->state().Count(), 1000); // the file rule: the first 1000
    EXPECT_EQ(window->state().Records[1].Value[54], 5000);
    EXPECT_FALSE(window->state().KeepNewest);
}

// While connected, the file dialogs open over the live records: only files
// chosen in them end the reception, a cancel changes nothing.
TEST_F(LiveWindow, CancelledOpenKeepsReceiving)
{
    Open();
    QTcpSocket* peer = ConnectAndReceive(2);
    ASSERT_NE(peer, nullptr);
    int sent = 2;
    for (const char* entry : {"MnuOpenKissFile", "MnuOpenCSV"}) {
        KissClient::Phase whileOpen = KissClient::Phase::Disconnected;
        const auto cancel = [&](QWidget*) {
            whileOpen = client().phase();
            return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Cancelled, {}};
        };
        window->setOpenDialog(cancel);
        window->setOpenSatnogsDialog(cancel);
        window->findChild<QAction*>(entry)->trigger();
        EXPECT_EQ(whileOpen, KissClient::Phase::Connected) << entry;
        EXPECT_EQ(client().phase(), KissClient::Phase::Connected) << entry;
        EXPECT_TRUE(window->state().KeepNewest) << entry;
        EXPECT_EQ(window->state().Count(), sent) << entry;
        EXPECT_EQ(counterText(), QStringLiteral("#%1 / %1").arg(sent)) << entry;
        EXPECT_EQ(box54(), QString::number(sent - 1)) << entry;
        Server::Send(peer, Frames(sent, 1)); // still receiving
        ++sent;
        ASSERT_TRUE(WaitRecords(sent)) << entry;
        EXPECT_EQ(box54(), QString::number(sent - 1)) << entry;
    }
    // Drops with nothing to load: a folder without captures, files that are
    // no capture, export or station frame file.
    std::filesystem::create_directories(dir.path() / "empty");
    std::ofstream(dir.File("notes.txt")) << "pass notes\n";
    std::ofstream(dir.File("photo.png")) << "\x89PNG";
    const QString empty = QString::fromStdString(dir.File("empty"));
    const QString notes = QString::fromStdString(dir.File("notes.txt"));
    const QString photo = QString::fromStdString(dir.File("photo.png"));
    for (const QStringList& dropped : {QStringList{empty}, QStringList{notes}, QStringList{notes, photo, empty}}) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : dropped)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QWidget* box = window->pages()->valueBox(3);
        QDragEnterEvent enter(box->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QDropEvent drop(QPointF(box->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        QApplication::processEvents();
        const std::string what = dropped.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(client().phase(), KissClient::Phase::Connected) << what;
        EXPECT_EQ(window->state().Count(), sent) << what;
        EXPECT_TRUE(status().startsWith("nothing loaded: ")) << status().toStdString();
        Server::Send(peer, Frames(sent, 1)); // still receiving
        ++sent;
        ASSERT_TRUE(WaitRecords(sent)) << what;
    }
}

// Connecting leaves the loaded batch on show until the server's first frame.
TEST_F(LiveWindow, ConnectKeepsTheBatchUntilTheFirstFrame)
{
    Open();
    LoadBatch(500, 3);
    ASSERT_EQ(window->state().Count(), 3);
    const std::string batchPath = window->state().InputPath;
    QTcpSocket* peer = ConnectByMenu();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().phase() == KissClient::Phase::Connected; }, kWaitMs));
    QTest::qWait(250); // refreshes, if any, have had their turn
    EXPECT_EQ(window->state().Count(), 3);
    EXPECT_EQ(counterText(), "#1 / 3");
    EXPECT_EQ(box54(), "500");
    EXPECT_EQ(chartRows(), 3);
    EXPECT_EQ(window->state().InputPath, batchPath); // exports still named after the batch

    Server::Send(peer, Frames(7, 2));
    ASSERT_TRUE(WaitRecords(2));
    EXPECT_EQ(window->state().Count(), 2);
    EXPECT_EQ(window->state().Records[1].Value[54], 7);
    EXPECT_EQ(counterText(), "#2 / 2");
    EXPECT_EQ(box54(), "8");
    QTest::qWait(150);
    EXPECT_EQ(chartRows(), 2);
    EXPECT_EQ(window->state().InputPath, QFile::encodeName(client().recordingPath()).toStdString());

    // A full batch: the first frame's record is the only one left of it.
    window->DisconnectFromKissServer();
    LoadBatch(2000, 1000);
    peer = ConnectByMenu(2);
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, Frames(40, 1));
    ASSERT_TRUE(WaitRecords(1));
    EXPECT_EQ(window->state().Count(), 1);
    EXPECT_EQ(box54(), "40");
}

// A server that never answers is not a lost connection; a server that goes
// away after answering is. Nothing that arrived, nothing changed.
TEST_F(LiveWindow, ConnectionThatNeverSucceedsSaysSo)
{
    Open();
    LoadBatch(500, 3);
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    window->setConnectDialog([closed](QWidget*, const ardune::live::HostPort&) {
        return ardune::live::HostPort{QStringLiteral("127.0.0.1"), closed};
    });
    window->findChild<QAction*>("MnuConnectKiss")->trigger();
    const QString refused = QStringLiteral("could not connect to 127.0.0.1:%1: %2; retrying in 3 s")
                                .arg(closed)
                                .arg(QString::fromStdString(ardune::test::SystemReason(ECONNREFUSED)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator() == refused; }, kWaitMs)) << indicator().toStdString();
    EXPECT_EQ(status(), refused);
    EXPECT_EQ(window->state().Count(), 3);
    EXPECT_EQ(box54(), "500");
    window->findChild<QAction*>("MnuDisconnectKiss")->trigger();
    EXPECT_EQ(status(), QStringLiteral("disconnected from 127.0.0.1:%1: no frames received").arg(closed));
    EXPECT_EQ(window->state().Count(), 3);

    Open();
    QTcpSocket* peer = ConnectAndReceive(1);
    ASSERT_NE(peer, nullptr);
    peer->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().phase() == KissClient::Phase::Waiting; }, kWaitMs));
    EXPECT_TRUE(indicator().startsWith("connection lost: ")) << indicator().toStdString();
}

// A pointer resting on the chart keeps its read-out through the live
// refreshes, which name the record that comes under it.
TEST_F(LiveWindow, ReadoutStaysThroughRefreshes)
{
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTcpSocket* peer = ConnectAndReceive(10);
    ASSERT_NE(peer, nullptr);
    QCustomPlot* plot = window->chartFrame()->plot();
    auto* readout = plot->findChild<QLabel*>("ChartReadout");
    const QPoint pointer(static_cast<int>(plot->xAxis->coordToPixel(5)), plot->axisRect()->center().y());
    QTest::mouseMove(plot, pointer);
    ASSERT_TRUE(readout->isVisible());
    EXPECT_TRUE(readout->text().startsWith("#5  ")) << readout->text().toStdString();

    Server::Send(peer, Frames(10, 10)); // twice the records in the whole view
    ASSERT_TRUE(WaitRecords(20));
    QTest::qWait(150);
    const int row = window->chartFrame()->viewport()->RowAt(pointer);
    EXPECT_NE(row, 5);
    EXPECT_TRUE(readout->isVisible());
    EXPECT_TRUE(readout->text().startsWith(QStringLiteral("#%1  ").arg(row))) << readout->text().toStdString();
}

TEST_F(LiveWindow, UnwritableRecordingFolderIsShownAndDecodingGoesOn)
{
    std::ofstream(dir.File("file")) << "x";
    WriteConf("RECORD_PATH=" + dir.File("file") + "/sub\r\n");
    Open();
    QTcpSocket* peer = ConnectByMenu();
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, Frames(3, 2));
    ASSERT_TRUE(WaitRecords(2));
    EXPECT_EQ(box54(), "4");
    EXPECT_TRUE(indicator().contains(", not recording: ")) << indicator().toStdString();
    EXPECT_NE(window->liveIndicator()->dotColour(), QColor(0, 160, 0));
}

// The indicator's dot shows whole beside any text, the text keeps what
// matters (whether it records), the status line gets the whole state when
// it changes, and a tool tip on show follows the counts.
TEST_F(LiveWindow, IndicatorShowsTheDotWholeAndFreshCounts)
{
    std::ofstream(dir.File("file")) << "x";
    WriteConf("RECORD_PATH=" + dir.File("file") + "/" + std::string(80, 'r') + "\r\n");
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTcpSocket* peer = ConnectByMenu();
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, Frames(3, 2));
    ASSERT_TRUE(WaitRecords(2));
    ardune::LiveIndicator* light = window->liveIndicator();
    const QString reason = client().recordingError();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(
        status().toStdString(),
        QStringLiteral("connected to 127.0.0.1:%1, not recording: %2").arg(server.port()).arg(reason).toStdString());
    EXPECT_TRUE(light->shownText().contains("not recording")) << light->shownText().toStdString();

    // The dot: every pixel of its colour inside the widget, as wide as high.
    const QImage image = light->grab().toImage();
    QRect dot;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == light->dotColour())
                dot |= QRect(x, y, 1, 1);
    ASSERT_FALSE(dot.isEmpty());
    EXPECT_GT(dot.left(), 0);
    EXPECT_GE(dot.width(), dot.height() - 1);

    QToolTip::showText(light->mapToGlobal(light->rect().center()), light->toolTip(), light);
    ASSERT_TRUE(QToolTip::isVisible());
    Server::Send(peer, Frames(5, 1));
    ASSERT_TRUE(WaitRecords(3));
    EXPECT_TRUE(light->toolTip().contains(": 3 frames, 3 records")) << light->toolTip().toStdString();
    EXPECT_EQ(QToolTip::text(), light->toolTip());
}

// Write CSV File As…, Write TLM File As… and Save Chart As… onto the live
// recording are refused with a message; the recording keeps every frame.
TEST_F(LiveWindow, SavingOverTheRecordingIsRefused)
{
    Open();
    QTcpSocket* peer = ConnectAndReceive(3);
    ASSERT_NE(peer, nullptr);
    const QString recording = client().recordingPath();
    window->setSaveDialog([&](QWidget*, const QString&, const QString&) { return recording; });
    for (const char* action : {"WriteCSVFileAs", "WriteTLMFileAs"}) {
        window->findChild<QAction*>(action)->trigger();
        EXPECT_EQ(status(), recording + " is the live recording and was not overwritten") << action;
    }
    window->chartFrame()->menu()->setSaveDialog([&](QWidget*, const QString&) { return recording; });
    window->chartFrame()->menu()->SaveChartAs();
    EXPECT_EQ(status(), recording + " could not be saved: it is the live recording");

    Server::Send(peer, Frames(3, 2));
    ASSERT_TRUE(WaitRecords(5));
    window->findChild<QAction*>("MnuDisconnectKiss")->trigger();
    auto reloaded = std::make_unique<ardune::DecoderState>();
    ardune::NullWindowHooks none;
    ardune::DecodeKissFile(*reloaded, none, recording.toStdString());
    EXPECT_EQ(reloaded->Count(), 5);
}

} // namespace
