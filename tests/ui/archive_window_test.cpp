// SPDX-License-Identifier: MIT
// The viewer keeps the mission archive: loads and live frames go in on the
// archive's own thread, the switches keep it out, a bad archive is said and
// left alone, and Exit does not wait long for it.
#include "archive/archive.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/capture_writer.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/live_session.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

using ardune::MainWindow;
using ardune::archive::ArchiveInfo;
using Server = ardune::testing::KissTestServer;
using namespace std::chrono_literals;

// `count` telemetry frames numbered first.. in channel 54, each after a
// timestamp frame of its own when `stamped`.
std::vector<std::uint8_t> Frames(int first, int count, bool stamped)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < count; ++i) {
        fields.raw[54] = first + i;
        if (stamped)
            capture.Timestamp("2001-03-01 14:05:" + std::to_string(10 + i % 50));
        capture.Telemetry(fields);
    }
    return capture.bytes();
}

// The bytes of a file; a folder stays a folder.
std::string ReadAll(const std::string& path)
{
    if (std::filesystem::is_directory(path))
        return "(folder)";
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ArchiveWindow : public ::testing::Test {
protected:
    ArchiveWindow()
    {
        // Settings and archive of this test alone.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
    }
    ~ArchiveWindow() override { QApplication::closeAllWindows(); }

    void WriteConf(const std::string& text) { std::ofstream(dir.File("conf.ini"), std::ios::binary) << text; }
    std::string WriteCapture(const std::string& name, int first, int count)
    {
        const std::vector<std::uint8_t> bytes = Frames(first, count, true);
        std::ofstream(dir.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.File(name);
    }
    void Open() { window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string())); }
    void Load(const std::vector<std::string>& files)
    {
        QStringList list;
        for (const std::string& f : files)
            list << QString::fromStdString(f);
        window->OpenFiles(list);
    }
    bool Idle() { return window->archive()->keeper()->WaitIdle(10s); }
    static ArchiveInfo Info(const std::string& path) { return ardune::archive::testing::InfoAt(path); }
    std::string DefaultArchive() const { return dir.File("data") + "/ardune/archive.sqlite"; }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QAction* menuEntry() const { return window->findChild<QAction*>("MnuArchive"); }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ArchiveWindow, LoadedFilesGoInOnce)
{
    Open();
    EXPECT_TRUE(menuEntry()->isChecked());
    const std::vector<std::string> files = {WriteCapture("a.kss", 0, 3), WriteCapture("b.kss", 10, 2)};
    Load(files);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(window->state().Count(), 5);
    ArchiveInfo info = Info(DefaultArchive());
    EXPECT_EQ(info.frames, 5);
    EXPECT_EQ(info.receptions, 5);
    EXPECT_EQ(info.sources, 2);
    EXPECT_EQ(info.framesWithoutTime, 0);

    // The same files again: nothing new.
    Load(files);
    ASSERT_TRUE(Idle());
    info = Info(DefaultArchive());
    EXPECT_EQ(info.frames, 5);
    EXPECT_EQ(info.receptions, 5);
}

TEST_F(ArchiveWindow, ArchivePathOfConfIni)
{
    WriteConf("ARCHIVE_PATH=" + dir.File("Mission/Passes.sqlite") + "\r\n");
    Open();
    Load({WriteCapture("a.kss", 0, 2)});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Info(dir.File("Mission/Passes.sqlite")).frames, 2);
    EXPECT_FALSE(std::filesystem::exists(DefaultArchive()));
}

// Switched off by conf.ini for the run, or by the menu entry for good:
// nothing is written, and the load is as always.
TEST_F(ArchiveWindow, SwitchedOffNothingGoesIn)
{
    WriteConf("ARCHIVE=no\r\n");
    Open();
    EXPECT_FALSE(menuEntry()->isChecked());
    Load({WriteCapture("a.kss", 0, 2)});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(window->state().Count(), 2);
    EXPECT_FALSE(std::filesystem::exists(DefaultArchive()));

    WriteConf("");
    Open();
    ASSERT_TRUE(menuEntry()->isChecked()); // conf.ini's switch was not remembered
    menuEntry()->trigger();
    EXPECT_FALSE(window->archive()->keepArchive());
    Load({WriteCapture("b.kss", 5, 2)});
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(std::filesystem::exists(DefaultArchive()));

    Open(); // the menu's choice is
    EXPECT_FALSE(menuEntry()->isChecked());
    menuEntry()->trigger();
    Load({dir.File("b.kss")});
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Info(DefaultArchive()).frames, 2);
}

// An archive that cannot be used is named with the reason in the status
// line and left as it was; the load goes on.
TEST_F(ArchiveWindow, BadArchiveIsSaidAndLeftAlone)
{
    const std::string notArchive = dir.File("notes.sqlite");
    std::ofstream(notArchive, std::ios::binary) << "these are my notes, not a database\n";
    std::filesystem::create_directories(dir.File("folder.sqlite"));
    const std::string newer = dir.File("newer.sqlite");
    {
        ardune::archive::Status status;
        ASSERT_TRUE(ardune::archive::Archive::Open(newer, status)) << status.message;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (const std::string& path : {notArchive, dir.File("folder.sqlite"), newer}) {
        SCOPED_TRACE(path);
        WriteConf("ARCHIVE_PATH=" + path + "\r\n");
        const std::string before = ReadAll(path);
        Open();
        Load({WriteCapture("a.kss", 0, 3)});
        EXPECT_EQ(window->state().Count(), 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains("mission archive: "); }, 10000))
            << status().toStdString();
        EXPECT_TRUE(status().contains(QString::fromStdString(path))) << status().toStdString();
        EXPECT_EQ(window->archive()->keeper()->lastError().toStdString().rfind(path, 0), 0u);
        EXPECT_EQ(ReadAll(path), before);
        Load({dir.File("a.kss")}); // said once
        ASSERT_TRUE(Idle());
        EXPECT_FALSE(status().contains("mission archive: "));
    }
}

TEST_F(ArchiveWindow, LiveFramesGoIn)
{
    WriteConf("RECORD_PATH=" + dir.File("rec") + "\r\n");
    Server server;
    Open();
    window->StartLive({QStringLiteral("127.0.0.1"), server.port()});
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    std::vector<std::uint8_t> bytes = Frames(0, 3, false); // stamped by the viewer
    const std::vector<std::uint8_t> stamped = Frames(100, 2, true);
    bytes.insert(bytes.end(), stamped.begin(), stamped.end());
    Server::Send(peer, bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->liveSession()->client().recordCount() >= 5; }, 10000));
    ASSERT_TRUE(Idle());

    const ArchiveInfo info = Info(DefaultArchive());
    EXPECT_EQ(info.frames, 5);
    EXPECT_EQ(info.receptions, 5);
    EXPECT_EQ(info.framesWithoutTime, 0);
    ardune::archive::Status status;
    const auto archive = ardune::archive::Archive::Open(DefaultArchive(), status);
    ASSERT_TRUE(archive);
    std::vector<ardune::archive::SourceInfo> sources;
    ASSERT_TRUE(archive->Sources(sources).ok());
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].kind, ardune::SourceKind::Server);
    EXPECT_EQ(sources[0].name, "127.0.0.1:" + std::to_string(server.port()));
    // The server's own stamps, before the viewer's clock stamped the others.
    EXPECT_EQ(sources[0].firstUtcMs, std::int64_t{983455510} * 1000);
}

// A live session into a 4 MB file system holding the archive, filled up by
// something else: the status line says that the frames wait, and once space
// is freed every frame received is in the archive and the notice gone; the
// write-ahead log stays under 1 MiB all along.
TEST_F(ArchiveWindow, LiveSessionIntoAFullDisk)
{
    const std::string disk = dir.File("disk");
    const ardune::testing::Tmpfs tmpfs(disk, "size=4m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string path = disk + "/archive.sqlite";
    WriteConf("RECORD_PATH=" + dir.File("rec") + "\r\nARCHIVE_PATH=" + path + "\r\n");
    Server server;
    Open();
    window->StartLive({QStringLiteral("127.0.0.1"), server.port()});
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    const auto& client = window->liveSession()->client();
    ardune::testing::LargestSize log(path + "-wal");
    const auto send = [&](int first, int count) {
        Server::Send(peer, Frames(first, count, true));
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.recordCount() >= first + count; }, 10000));
        log.Look();
    };
    send(0, 20);
    ASSERT_TRUE(Idle());
    ardune::testing::FillDisk(disk + "/filler", 16384); // below the margin
    for (int first = 20; first < 220; first += 20) {
        send(first, 20);
        QTest::qWait(50);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return status().contains(QStringLiteral("disk nearly full")); }, 10000))
        << status().toStdString();
    std::filesystem::remove(disk + "/filler");
    QElapsedTimer timer;
    timer.start();
    while (!window->archive()->keeper()->WaitIdle(10ms) && timer.elapsed() < 20000)
        log.Look();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status().contains(QStringLiteral("mission archive")); }, 10000))
        << status().toStdString();
    log.Look();
    EXPECT_EQ(Info(path).frames, 220);
    EXPECT_LT(log.bytes(), 1024u * 1024u);
}

// Another program holds the archive past the busy timeout (cut short here)
// while a load's file waits to go in: the status line says so, and clears
// once the file is in.
TEST_F(ArchiveWindow, LockedArchiveIsSaidUntilItIsWritten)
{
    const std::string path = DefaultArchive();
    {
        ardune::archive::Status status;
        ASSERT_TRUE(ardune::archive::Archive::Open(path, status)) << status.message;
    }
    ::setenv("ARDUNE_TEST_BUSY_TIMEOUT_MS", "100", 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Open();
    Load({WriteCapture("a.kss", 0, 3)});
    const auto until = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QTest::qWait(10);
        return done();
    };
    const QString locked = QStringLiteral("database is locked; waiting to write the files read");
    EXPECT_TRUE(until([&] { return status().contains(locked); })) << status().toStdString();
    sqlite3_close_v2(other);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(until([&] { return !status().contains(QStringLiteral("mission archive:")); }))
        << status().toStdString();
    // What went in is said instead.
    EXPECT_TRUE(until([&] { return status().endsWith(QStringLiteral("; 3 frames into the mission archive")); }))
        << status().toStdString();
    ::unsetenv("ARDUNE_TEST_BUSY_TIMEOUT_MS");
    EXPECT_EQ(Info(path).frames, 3);
}

// Exit while the archive cannot keep up (another program holds its write
// lock): the window gives the queue 5 s, then says what it dropped.
TEST_F(ArchiveWindow, ExitDoesNotWaitLongForTheArchive)
{
    const std::string path = DefaultArchive();
    {
        ardune::archive::Status status;
        ASSERT_TRUE(ardune::archive::Archive::Open(path, status)) << status.message;
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Open();
    const std::string file = WriteCapture("a.kss", 0, 2);
    for (int i = 0; i < 50; ++i)
        window->archive()->keeper()->AddFile(file);
    ::testing::internal::CaptureStderr();
    QElapsedTimer timer;
    timer.start();
    window->findChild<QAction*>("MenuFileExit")->trigger();
    const qint64 ms = timer.elapsed();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(ms, 7000);
    EXPECT_NE(said.find("imports not done; the files and recordings still hold them"), std::string::npos) << said;

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

} // namespace
