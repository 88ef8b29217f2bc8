// SPDX-License-Identifier: MIT
// The archive keeper's two threads: the window's thread queues files and
// received frames while the keeper's own thread imports them, the path
// changes under it, a failure comes back on the window's thread, and Finish
// gives up after its time. Built small so that it also runs under
// ThreadSanitizer.
#include "archive/archive.h"
#include "core/disk_budget.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"
#include "ui/archive_keeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace {

using ardune::ArchiveKeeper;
using ardune::archive::ArchiveInfo;
using ardune::archive::testing::InfoAt;
using ardune::archive::testing::QueryInt;
using namespace std::chrono_literals;

// `count` telemetry frames numbered first.. in channel 54, each after a
// timestamp frame of its own.
std::vector<std::uint8_t> Stamped(int first, int count)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < count; ++i) {
        fields.raw[54] = first + i;
        capture.Timestamp("2001-03-01 14:" + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50));
        capture.Telemetry(fields);
    }
    return capture.bytes();
}

// One telemetry frame, command byte first, numbered n.
std::vector<std::uint8_t> Frame(int n)
{
    ardune::capture::TelemetryFields fields;
    fields.raw[54] = n;
    return ardune::capture::EncodeTelemetryFrame(fields);
}

// Frame n as the live client hands it on, received at `second`.
void AddLive(ArchiveKeeper& keeper, int n, int second)
{
    const std::vector<std::uint8_t> frame = Frame(n);
    const ardune::Reception server{ardune::SourceKind::Server, "127.0.0.1:8001", {}};
    const std::string time = "2001-03-02 10:00:" + std::to_string(10 + second % 50);
    keeper.AddFrame({frame, ardune::FactsOf(frame), time, std::nullopt, &server, true});
}

class ArchiveKeeperThreads : public ::testing::Test {
protected:
    std::string WriteCapture(const std::string& name, int first, int count)
    {
        ardune::capture::WriteFile(dir.File(name), Stamped(first, count));
        return dir.File(name);
    }
    ardune::testing::TempDir dir;
};

TEST_F(ArchiveKeeperThreads, FilesAndFramesQueuedWhileItImports)
{
    ArchiveKeeper keeper;
    keeper.setPath(dir.File("a.sqlite"));
    const std::string file = WriteCapture("pass.kss", 0, 200);
    for (int i = 0; i < 300; ++i) {
        AddLive(keeper, 1000 + i, i);
        if (i % 100 == 0)
            keeper.AddFile(file); // the same file again adds nothing
    }
    ASSERT_TRUE(keeper.WaitIdle(20s));
    const ArchiveInfo info = InfoAt(dir.File("a.sqlite"));
    EXPECT_EQ(info.frames, 500);
    EXPECT_EQ(info.receptions, 500);
    EXPECT_EQ(info.sources, 2);
    EXPECT_TRUE(keeper.lastError().isEmpty()) << keeper.lastError().toStdString();
}

// What is queued goes to the path in force when it is taken: every frame
// lands in one of the two archives, none in both, none lost.
TEST_F(ArchiveKeeperThreads, PathChangedWhileImporting)
{
    ArchiveKeeper keeper;
    keeper.setPath(dir.File("a.sqlite"));
    for (int i = 0; i < 400; ++i) {
        AddLive(keeper, i, i);
        if (i == 200)
            keeper.setPath(dir.File("b.sqlite"));
    }
    ASSERT_TRUE(keeper.WaitIdle(20s));
    EXPECT_EQ(InfoAt(dir.File("a.sqlite")).frames + InfoAt(dir.File("b.sqlite")).frames, 400);
    EXPECT_EQ(keeper.path(), dir.File("b.sqlite"));
}

TEST_F(ArchiveKeeperThreads, FailureIsSaidOnTheWindowsThreadOnce)
{
    ArchiveKeeper keeper;
    std::filesystem::create_directory(dir.File("folder.sqlite"));
    keeper.setPath(dir.File("folder.sqlite"));
    QThread* said = nullptr;
    int times = 0;
    QObject::connect(&keeper, &ArchiveKeeper::failed, &keeper, [&](const QString&) {
        said = QThread::currentThread();
        ++times;
    });
    for (int i = 0; i < 20; ++i)
        AddLive(keeper, i, i);
    ASSERT_TRUE(keeper.WaitIdle(20s));
    QCoreApplication::processEvents();
    EXPECT_EQ(times, 1);
    EXPECT_EQ(said, QThread::currentThread());
    EXPECT_TRUE(keeper.lastError().contains(QString::fromStdString(dir.File("folder.sqlite"))))
        << keeper.lastError().toStdString();

    // Switched on again: tried again, said again.
    keeper.setEnabled(false);
    keeper.setEnabled(true);
    AddLive(keeper, 99, 99);
    ASSERT_TRUE(keeper.WaitIdle(20s));
    QCoreApplication::processEvents();
    EXPECT_EQ(times, 2);
}

TEST_F(ArchiveKeeperThreads, FinishGivesUpAfterItsTime)
{
    auto keeper = std::make_unique<ArchiveKeeper>();
    keeper->setPath(dir.File("a.sqlite"));
    const std::string file = WriteCapture("pass.kss", 0, 300);
    for (int i = 0; i < 200; ++i)
        keeper->AddFile(file);
    QElapsedTimer timer;
    timer.start();
    const int dropped = keeper->Finish(0ms);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_GT(dropped, 0);
    keeper->AddFile(file); // nothing is queued after Finish
    keeper.reset();
}

// The stale hours of the archive at `path` once the keeper has had up to
// 20 s to make their summaries again.
long long StaleHoursAfterWaiting(const std::string& path)
{
    const auto stale = [&path] { return QueryInt(path, "SELECT count(*) FROM trend_stale"); };
    QElapsedTimer timer;
    timer.start();
    while (stale() != 0 && timer.elapsed() < 20000)
        QThread::msleep(50);
    return stale();
}

TEST_F(ArchiveKeeperThreads, TrendSummariesFollowOnceNothingIsQueued)
{
    ArchiveKeeper keeper;
    keeper.setPath(dir.File("a.sqlite"));
    keeper.AddFile(WriteCapture("pass.kss", 0, 120));
    AddLive(keeper, 5000, 0);
    ASSERT_TRUE(keeper.WaitIdle(20s));
    // Stale hours, made again within a few seconds of quiet.
    EXPECT_EQ(StaleHoursAfterWaiting(dir.File("a.sqlite")), 0);
    EXPECT_GT(QueryInt(dir.File("a.sqlite"), "SELECT count(*) FROM trend_summary"), 0);
}

// What the keeper itself puts in is summarised every time, not only the
// first: its own connection's commits do not change the data version it sees.
TEST_F(ArchiveKeeperThreads, SummariesFollowEveryImportOfItsOwn)
{
    const std::string path = dir.File("a.sqlite");
    ArchiveKeeper keeper;
    keeper.setPath(path);
    for (const auto& [name, first] : {std::pair<std::string, int>{"first.kss", 0}, {"second.kss", 100}}) {
        keeper.AddFile(WriteCapture(name, first, 60));
        ASSERT_TRUE(keeper.WaitIdle(20s));
        EXPECT_EQ(StaleHoursAfterWaiting(path), 0) << name;
    }
    EXPECT_EQ(QueryInt(path, "SELECT sum(count) FROM trend_summary WHERE level=1 AND channel=0"), 120);
}

// The keeper keeps the summaries whoever made them stale (an import of
// another program, one that was killed), also while it keeps nothing; it
// does not make an archive that is not there.
TEST_F(ArchiveKeeperThreads, SummariesOfOutsideImportsAlsoWhenKeepingNothing)
{
    const std::string path = dir.File("a.sqlite");
    ArchiveKeeper keeper;
    keeper.setPath(path);
    keeper.setEnabled(false);
    QThread::msleep(2500); // a quiet moment with no archive
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto stale = [&path] { return QueryInt(path, "SELECT count(*) FROM trend_stale"); };
    const auto importElsewhere = [&](const std::string& name, int first) {
        ardune::archive::Status status;
        auto other = ardune::archive::Archive::Open(path, status);
        ASSERT_TRUE(other) << status.message;
        ardune::archive::ImportCounts counts;
        ASSERT_TRUE(other->ImportFile(WriteCapture(name, first, 60), counts).ok());
    };
    for (const auto& [name, first] : {std::pair<std::string, int>{"first.kss", 0}, {"second.kss", 100}}) {
        importElsewhere(name, first);
        EXPECT_GT(stale(), 0) << name;
        EXPECT_EQ(StaleHoursAfterWaiting(path), 0) << name;
    }
    EXPECT_EQ(QueryInt(path, "SELECT sum(count) FROM trend_summary WHERE level=1 AND channel=0"), 120);
}

// A second connection holding the write lock, as another program's import
// would, for as long as the object lives (or until Release).
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~WriteLock() { Release(); }
    void Release()
    {
        if (db_)
            sqlite3_close_v2(std::exchange(db_, nullptr)); // rolls back
    }

private:
    sqlite3* db_ = nullptr;
};

// Waits (with the window's events) until `done`, at most 20 s.
template <typename Done> bool Eventually(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

// The busy timeout cut short while it lives, so that holding the lock past
// it takes a second, not a minute (bench/archive_lock_bench holds it for
// 60 s against the real timeout).
struct ShortBusyTimeout {
    ShortBusyTimeout() { ::setenv("ARDUNE_TEST_BUSY_TIMEOUT_MS", "100", 1); }
    ~ShortBusyTimeout() { ::unsetenv("ARDUNE_TEST_BUSY_TIMEOUT_MS"); }
};

// An archive with frame 0 in it, made by the keeper.
void Start(ArchiveKeeper& keeper, const std::string& path)
{
    keeper.setPath(path);
    AddLive(keeper, 0, 0);
    ASSERT_TRUE(keeper.WaitIdle(20s));
}

// A lock held past the busy timeout during live reception and during a
// file's import delays them, never drops them; the notice goes once the
// archive is writable again.
TEST_F(ArchiveKeeperThreads, HeldLockDelaysFramesAndFiles)
{
    const ShortBusyTimeout shortTimeout;
    const std::string path = dir.File("a.sqlite");
    ArchiveKeeper keeper;
    Start(keeper, path);
    QSignalSpy waiting(&keeper, &ArchiveKeeper::waiting);
    QSignalSpy writable(&keeper, &ArchiveKeeper::writable);
    WriteLock lock(path);
    for (int i = 1; i <= 100; ++i) {
        AddLive(keeper, i, i);
        if (i == 50)
            keeper.AddFile(WriteCapture("pass.kss", 1000, 200));
        QThread::msleep(5);
    }
    ASSERT_TRUE(Eventually([&] { return !waiting.isEmpty(); }));
    EXPECT_TRUE(waiting.front().front().toString().contains(QStringLiteral("locked")))
        << waiting.front().front().toString().toStdString();
    QThread::msleep(1000); // several busy timeouts and tries
    EXPECT_FALSE(keeper.WaitIdle(0ms));
    lock.Release();
    ASSERT_TRUE(keeper.WaitIdle(20s));
    ASSERT_TRUE(Eventually([&] { return !writable.isEmpty(); }));
    EXPECT_EQ(InfoAt(path).frames, 301);
    EXPECT_EQ(InfoAt(path).receptions, 301);
    EXPECT_TRUE(keeper.lastError().isEmpty()) << keeper.lastError().toStdString();
}

// Beyond the memory kept for waiting frames, the frames are counted and the
// recording that holds them is named; those kept still go in.
TEST_F(ArchiveKeeperThreads, FramesBeyondTheBoundAreCountedAndTheRecordingNamed)
{
    const ShortBusyTimeout shortTimeout;
    const std::string path = dir.File("a.sqlite");
    ArchiveKeeper keeper;
    Start(keeper, path);
    keeper.setRecordingName([] { return std::string("/rec/127.0.0.1_8001.kss"); });
    keeper.setWaitingLimit(2 * 1000 * 1000);
    QSignalSpy notArchived(&keeper, &ArchiveKeeper::notArchived);
    WriteLock lock(path);
    constexpr int kFrames = 8000; // about 3 MB waiting
    for (int i = 1; i <= kFrames; ++i)
        AddLive(keeper, i, i);
    ASSERT_FALSE(notArchived.isEmpty());
    const QString first = notArchived.front().front().toString();
    EXPECT_EQ(first, QStringLiteral("1 received frames not archived (more waiting than 2 MB); import them from "
                                    "/rec/127.0.0.1_8001.kss"));
    // The count as it ends, said within a second.
    const QString count = QString::number(keeper.notArchivedCount()) + QStringLiteral(" received frames");
    EXPECT_TRUE(Eventually([&] { return notArchived.back().front().toString().startsWith(count); }))
        << notArchived.back().front().toString().toStdString();
    lock.Release();
    ASSERT_TRUE(keeper.WaitIdle(20s));
    EXPECT_GT(keeper.notArchivedCount(), 0);
    EXPECT_EQ(InfoAt(path).frames + keeper.notArchivedCount(), kFrames + 1);
}

// Frames coming fast go in together: a transaction at most every 250 ms
// (another connection sees the data change that often at most).
TEST_F(ArchiveKeeperThreads, ReceivedFramesGoInTogether)
{
    const std::string path = dir.File("a.sqlite");
    ArchiveKeeper keeper;
    keeper.setPath(path);
    AddLive(keeper, 0, 0);
    ASSERT_TRUE(keeper.WaitIdle(20s));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto version = [db] {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr);
        sqlite3_step(statement);
        const auto value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    std::int64_t last = version();
    int changes = 0;
    QElapsedTimer timer;
    timer.start();
    int n = 1;
    while (timer.elapsed() < 1000) {
        AddLive(keeper, n, n);
        ++n;
        QThread::msleep(2);
        if (const std::int64_t now = version(); now != last) {
            last = now;
            ++changes;
        }
    }
    ASSERT_TRUE(keeper.WaitIdle(20s));
    sqlite3_close(db);
    EXPECT_LE(changes, 1000 / 250 + 2);
    EXPECT_EQ(InfoAt(path).frames, n);
}

// A live session into a 4 MB file system holding the archive, filled up:
// the frames wait with a notice, and every one is in once space is freed;
// the write-ahead log stays under 1 MiB all along.
TEST_F(ArchiveKeeperThreads, FullDiskDelaysFramesUntilSpaceIsFreed)
{
    const std::string disk = dir.File("disk");
    const ardune::testing::Tmpfs tmpfs(disk, "size=4m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string path = disk + "/a.sqlite";
    ArchiveKeeper keeper;
    keeper.setPath(path);
    AddLive(keeper, 0, 0);
    ASSERT_TRUE(keeper.WaitIdle(20s));
    QSignalSpy waiting(&keeper, &ArchiveKeeper::waiting);
    QSignalSpy writable(&keeper, &ArchiveKeeper::writable);

    ardune::testing::LargestSize log(path + "-wal");
    ardune::testing::FillDisk(disk + "/filler", 16384); // below the margin
    for (int i = 1; i <= 400; ++i) {
        AddLive(keeper, i, i);
        QThread::msleep(2);
        log.Look();
    }
    ASSERT_TRUE(Eventually([&] { return !waiting.isEmpty(); }));
    EXPECT_TRUE(waiting.front().front().toString().contains(QStringLiteral("disk nearly full")))
        << waiting.front().front().toString().toStdString();
    EXPECT_GE(ardune::StatvfsFreeSpace(disk).value().freeBytes, 4096u) << "the archive crossed the margin";
    std::filesystem::remove(disk + "/filler");
    QElapsedTimer timer;
    timer.start();
    while (!keeper.WaitIdle(10ms) && timer.elapsed() < 20000)
        log.Look();
    ASSERT_TRUE(Eventually([&] { return !writable.isEmpty(); }));
    log.Look();
    EXPECT_EQ(InfoAt(path).frames, 401);
    EXPECT_LT(log.bytes(), 1024u * 1024u);
}

} // namespace

int main(int argc, char** argv)
{
    // A keeper starts on the user's archive until its path is set, and looks
    // after an archive there while idle: the user's folders stay out of it.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
