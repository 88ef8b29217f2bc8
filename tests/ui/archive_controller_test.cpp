// SPDX-License-Identifier: MIT
// The mission archive's controller on its own, without a main window: files
// go in once the load ended, a range comes back as the batch (asked by the
// trend window, which hears what came of it), the switch, and a problem
// that waits for the load's summary.
#include "core/utc_time.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "ui/archive_batch.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/viewer_settings.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using ardune::ArchiveController;
using namespace std::chrono_literals;

// 2001-03-01 14:00:00 UTC.
constexpr qint64 kArchiveStartMs = 983455200000LL;

class ArchiveAlone : public ::testing::Test {
protected:
    ArchiveAlone()
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
        home_ = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
        std::filesystem::create_directories(dir.File("Documents"));
        ardune::RememberKeepArchive(true);
    }
    ~ArchiveAlone() override
    {
        if (archive)
            archive->Finish();
        qputenv("HOME", home_);
    }

    void Start(const std::string& path)
    {
        ArchiveController::WindowSteps steps;
        steps.loading = [this] { return loading; };
        steps.startLoad = [this] {
            ++loadsStarted;
            state.ClearRecords();
        };
        archive = std::make_unique<ArchiveController>(state, hooks, steps, &window);
        archive->Configure(path, std::nullopt);
    }
    // A capture of `count` telemetry frames one second apart from kArchiveStartMs.
    std::string WriteCapture(int count)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < count; ++i) {
            fields.raw[54] = i;
            capture.Timestamp(ardune::UtcText(kArchiveStartMs / 1000 + i));
            capture.Telemetry(fields);
        }
        capture.Save(dir.File("pass.kss"));
        return dir.File("pass.kss");
    }
    // The load of the window: the file read, then the load's end.
    void Load(const std::string& file)
    {
        state.InputPath = file;
        archive->FileRead();
        ASSERT_TRUE(archive->keeper()->WaitIdle(10s));
        // Nothing went in before the load ended.
        EXPECT_TRUE(ardune::ReadArchiveBatch(archive->keeper()->path(), kArchiveStartMs, kArchiveStartMs + 10000, 10)
                        .frames.empty());
        archive->LoadEnded();
    }
    void WaitForRead()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !archive->reading(); }, 20000));
        QCoreApplication::processEvents(); // the answer's queued signal
    }

    ardune::testing::TempDir dir;
    ardune::DecoderState state;
    ardune::NullWindowHooks hooks;
    QWidget window;
    std::unique_ptr<ArchiveController> archive;
    bool loading = false;
    int loadsStarted = 0;
    QByteArray home_;
};

TEST_F(ArchiveAlone, FilesGoInAfterTheLoadAndARangeComesBackAsTheBatch)
{
    Start(dir.File("archive.sqlite"));
    Load(WriteCapture(3));
    ASSERT_TRUE(archive->keeper()->WaitIdle(10s));

    QSignalSpy shown(archive.get(), &ArchiveController::recordsShown);
    EXPECT_FALSE(archive->ShowRangeAgain()); // the batch on show came from files
    archive->ShowRecords(kArchiveStartMs, kArchiveStartMs + 10000, 54);
    EXPECT_TRUE(archive->reading());
    WaitForRead();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toInt(), 54);
    EXPECT_EQ(shown[0][1].toString(),
              "3 records from the mission archive, 2001-03-01 14:00:00 to 2001-03-01 14:00:10 UTC");
    EXPECT_EQ(shown[0][2].toString(), "");
    EXPECT_EQ(loadsStarted, 1);
    EXPECT_EQ(state.Count(), 3);
    EXPECT_EQ(state.Records[3].Value[54], 2);
    EXPECT_EQ(state.InputPath, dir.File("Documents") + "/archive_20010301_140000_20010301_140010");

    // Shown again (a cancelled load), with what a load left out.
    EXPECT_TRUE(archive->ShowRangeAgain(QStringLiteral("left out: mine.csv")));
    WaitForRead();
    ASSERT_EQ(shown.count(), 2);
    EXPECT_EQ(shown[1][0].toInt(), -1);
    EXPECT_EQ(shown[1][2].toString(), "left out: mine.csv");
    archive->ForgetRange();
    EXPECT_FALSE(archive->ShowRangeAgain());
}

TEST_F(ArchiveAlone, TheTrendsShowTheseRecordsSaysWhatCameAndRaisesTheMainWindow)
{
    Start(dir.File("archive.sqlite"));
    Load(WriteCapture(3));
    ASSERT_TRUE(archive->keeper()->WaitIdle(10s));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    archive->ShowMissionTrend();
    ardune::TrendWindow* trend = archive->trendWindow();
    ASSERT_TRUE(trend);
    ASSERT_TRUE(QTest::qWaitForWindowActive(trend));
    const auto* status = trend->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_TRUE(status);
    // The mission's span, once the trend has opened the archive.
    ASSERT_TRUE(QTest::qWaitFor([status] { return status->text().startsWith("The mission: 3 records"); }, 10000))
        << status->text().toStdString();

    // Busy with a load: nothing is read, and the trend says so.
    loading = true;
    emit trend->showRecordsRequested(kArchiveStartMs, kArchiveStartMs + 10000);
    EXPECT_FALSE(archive->reading());
    EXPECT_TRUE(status->text().contains("still reading records")) << status->text().toStdString();
    loading = false;

    QSignalSpy shown(archive.get(), &ArchiveController::recordsShown);
    emit trend->showRecordsRequested(kArchiveStartMs, kArchiveStartMs + 10000);
    EXPECT_TRUE(archive->reading());
    WaitForRead();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(status->text(), "In the main window: 3 records from the mission archive, 2001-03-01 14:00:00 to "
                              "2001-03-01 14:00:10 UTC");
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    delete trend;
}

TEST_F(ArchiveAlone, KeepArchiveIsRememberedAndConfIniSwitchesItOffForTheRun)
{
    Start(dir.File("archive.sqlite"));
    EXPECT_TRUE(archive->keepArchive());
    archive->SetKeepArchive(false);
    EXPECT_FALSE(archive->keeper()->enabled());
    EXPECT_FALSE(ardune::RememberedKeepArchive());
    archive->SetKeepArchive(true);
    QSignalSpy shown(archive.get(), &ArchiveController::keepArchiveShown);
    archive->Configure(std::nullopt, false); // ARCHIVE=NO
    ASSERT_EQ(shown.count(), 1);
    EXPECT_FALSE(shown[0][0].toBool());
    EXPECT_FALSE(archive->keepArchive());
    EXPECT_FALSE(archive->keeper()->enabled());
    EXPECT_TRUE(ardune::RememberedKeepArchive());
}

TEST_F(ArchiveAlone, AProblemDuringALoadWaitsForItsSummary)
{
    std::filesystem::create_directories(dir.File("folder.sqlite"));
    Start(dir.File("folder.sqlite"));
    QSignalSpy problem(archive.get(), &ArchiveController::problem);
    // Delivered to the window's thread after the controller's own slot.
    bool failed = false;
    QObject::connect(archive->keeper(), &ardune::ArchiveKeeper::failed, &window, [&failed] { failed = true; });
    loading = true;
    Load(WriteCapture(1));
    ASSERT_TRUE(QTest::qWaitFor([&failed] { return failed; }, 10000));
    EXPECT_EQ(problem.count(), 0);
    loading = false;
    archive->ShowPendingProblem();
    ASSERT_EQ(problem.count(), 1);
    EXPECT_TRUE(
        problem[0][0].toString().startsWith("mission archive: " + QString::fromStdString(dir.File("folder.sqlite"))))
        << problem[0][0].toString().toStdString();
    archive->ShowPendingProblem(); // said once
    EXPECT_EQ(problem.count(), 1);
}

} // namespace
