// SPDX-License-Identifier: MIT
// The viewer's pass reports: "Write Pass Reports…" over the records on show,
// and while live one report per pass that ended, into REPORT_PATH.
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/temp_dir.h"
#include "ui/limits_controller.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/report/report_controller.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

using ardune::MainWindow;
using ReportServer = ardune::testing::KissTestServer;
// Upper bound in milliseconds for every qWaitFor in this file; each wait returns as soon as its
// condition holds, so the long limit only matters when a report never appears.
constexpr int kReportWaitMs = 20000;

// `count` telemetry frames without timestamps (the client stamps them as
// they arrive), channel 54 counting from `first`.
std::vector<std::uint8_t> PassFrames(int first, int count)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    // One fields object is reused and only channel 54 changes, so first 100 and count 6 give six
    // frames carrying 100 to 105 on channel 54 and zeros elsewhere.
    for (int i = 0; i < count; ++i) {
        fields.raw[54] = first + i;
        capture.Telemetry(fields);
    }
    return capture.bytes();
}

class PassReportWindow : public ::testing::Test {
protected:
    PassReportWindow()
    {
        // On XDG platforms Qt takes its config, data and cache folders from these variables, so
        // pointing them into the temporary folder keeps the test's settings out of the user's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.File("cache")));
    }
    ~PassReportWindow() override { QApplication::closeAllWindows(); }

    void Open(const std::string& conf)
    {
        // conf.ini is written before the window is built on the same folder; the connect dialog is
        // then replaced so "Connect" goes straight to the local test server, and limit notices are
        // kept in notified as "summary: body".
        std::ofstream(dir.File("conf.ini"), std::ios::binary) << conf;
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        window->setConnectDialog([this](QWidget*, const ardune::live::HostPort&) {
            return ardune::live::HostPort{QStringLiteral("127.0.0.1"), server.port()};
        });
        window->limits()->setNotifier(
            [this](const QString& summary, const QString& body) { notified << summary + QStringLiteral(": ") + body; });
    }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    // The report files in `folder`, by extension.
    std::multiset<std::string> ReportFiles(const std::string& folder) const
    {
        std::multiset<std::string> kinds;
        std::error_code error;
        // The error_code overload gives an empty set for a folder that does not exist yet, so the
        // waits below simply see zero reports instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            kinds.insert(entry.path().extension().string());
        return kinds;
    }
    std::size_t Reports(const std::string& folder) const { return ReportFiles(folder).count(".html"); }
    void TwoLivePassesLeaveTwoReports(const std::string& moreConf);

    ardune::testing::TempDir dir;
    ReportServer server;
    std::unique_ptr<MainWindow> window;
    QStringList notified;
};

// Two passes sent further apart than the gap (0.05 minutes): one report
// each, made from the archive's records, or from the store's with
// ARCHIVE=NO.
void PassReportWindow::TwoLivePassesLeaveTwoReports(const std::string& moreConf)
{
    const std::string reports = dir.File("reports");
    // PASS_GAP_MIN=0.05 is three seconds; d3 is listed so the status line must warn about a
    // channel that does not exist.
    Open("PASS_GAP_MIN=0.05\r\nREPORT_PATH=" + reports + "\r\nREPORT_CHANNELS=54,d3\r\n" + moreConf);
    window->findChild<QAction*>("MnuConnectKiss")->trigger();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    // The first report is awaited before the second batch is sent, so the two batches are at least
    // a gap apart and fall into separate passes.
    ReportServer::Send(peer, PassFrames(0, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reports(reports) == 1; }, kReportWaitMs)) << status().toStdString();
    EXPECT_TRUE(status().startsWith(QStringLiteral("pass report written: ") + QString::fromStdString(reports)))
        << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("REPORT_CHANNELS has no channel d3"))) << status().toStdString();
    ReportServer::Send(peer, PassFrames(100, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Reports(reports) == 2; }, kReportWaitMs)) << status().toStdString();
    // Each pass leaves one CSV, one HTML and one PDF file.
    EXPECT_EQ(ReportFiles(reports), (std::multiset<std::string>{".csv", ".csv", ".html", ".html", ".pdf", ".pdf"}));
    // Each pass's own records: channel 54 over 0..3, then 100..105.
    std::set<std::string> rows;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        if (entry.path().extension() != ".csv")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // rfind at position 0 is a prefix test: only the summary row of channel 54 is kept from
        // each CSV.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("54;", 0) == 0)
                rows.insert(line);
    }
    ASSERT_EQ(rows.size(), 2u);
    // Frames 0 to 3 give count 4, minimum 0, maximum 3 and mean 1.5; frames 100 to 105 give count
    // 6 and mean 102.5.
    EXPECT_NE(rows.begin()->find(";4;0;3;1.5;0;3;0;0;"), std::string::npos) << *rows.begin();
    EXPECT_NE(rows.rbegin()->find(";6;100;105;102.5;100;105;0;0;"), std::string::npos) << *rows.rbegin();
    // One notification is expected per written report.
    ASSERT_EQ(notified.size(), 2);
    EXPECT_TRUE(notified[0].startsWith(QStringLiteral("Pass report written: pass_"))) << notified[0].toStdString();
}

TEST_F(PassReportWindow, EachLivePassThatEndedGetsItsReportFromTheArchive)
{
    TwoLivePassesLeaveTwoReports("");
}

TEST_F(PassReportWindow, EachLivePassThatEndedGetsItsReportFromTheStore)
{
    TwoLivePassesLeaveTwoReports("ARCHIVE=NO\r\n");
}

TEST_F(PassReportWindow, MenuWritesThePassesOnShowAndNamesAFolderItCannotUse)
{
    const std::string blocked = dir.File("blocked");
    // A plain file named blocked stops REPORT_PATH blocked/reports from ever becoming a folder.
    std::ofstream(blocked) << "a file, not a folder";
    Open("REPORT_PATH=" + blocked + "/reports\r\n");
    QAction* write = window->findChild<QAction*>("MnuWritePassReports");
    ASSERT_NE(write, nullptr);
    write->trigger();
    // Before any load the menu entry has no records to report on.
    EXPECT_EQ(status(), "no records: no pass report written");
    window->setOpenDialog([](QWidget*) {
        return ardune::OpenDialogResult{
            ardune::OpenDialogResult::Outcome::Chosen,
            {QStringLiteral(ARDUNE_SAMPLES "/pass1.kss"), QStringLiteral(ARDUNE_SAMPLES "/pass2.kss")}};
    });
    window->LoadKissFiles();
    // The two sample captures hold 120 records in all, and the write below finds two passes among
    // them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->state().Count() == 120; }, kReportWaitMs));
    write->trigger();
    // Both reports fail because the folder cannot be made, and the status line says so.
    EXPECT_TRUE(status().startsWith(QStringLiteral("0 of 2 pass reports written; could not write")))
        << status().toStdString();

    const std::string reports = dir.File("written");
    // Pointing the reports at a writable folder lets the same menu entry succeed without a new
    // window.
    window->reports()->Configure(reports, std::nullopt);
    write->trigger();
    EXPECT_TRUE(status().startsWith(QStringLiteral("2 pass reports written to ") + QString::fromStdString(reports)))
        << status().toStdString();
    EXPECT_EQ(Reports(reports), 2u);
}

} // namespace
