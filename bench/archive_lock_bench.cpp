// SPDX-License-Identifier: MIT
// A write lock held for a minute (another program's BEGIN IMMEDIATE, with the
// real busy timeout) while the viewer's archive keeper receives frames live
// and imports a file: every frame is in the archive afterwards.
//   archive_lock_bench [SECONDS] [FOLDER]   (60, $TMPDIR)
#include "archive/archive.h"
#include "tests/support/capture_writer.h"
#include "ui/archive_keeper.h"

#include <QCoreApplication>
#include <QThread>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace ardune;

// Frames of different n differ in their fields; e.g. n = 100000 puts 100000 in field 54 and 390 in
// field 0.
std::vector<std::uint8_t> Frame(int n)
{
    capture::TelemetryFields fields;
    fields.raw[54] = n;
    fields.raw[0] = n / 256;
    return capture::EncodeTelemetryFrame(fields);
}

void AddLive(ArchiveKeeper& keeper, int n)
{
    const std::vector<std::uint8_t> frame = Frame(n);
    // Static, because AddFrame is handed its address and the frame may be written after this call
    // returns.
    static const Reception server{SourceKind::Server, "127.0.0.1:8001", {}};
    keeper.AddFrame({frame, FactsOf(frame), "2026-03-01 10:00:00", std::nullopt, &server, true});
}

// Gives -1 when the archive can't be opened or read, a count that never matches the expected
// total.
std::int64_t Frames(const std::string& path)
{
    archive::Status status;
    const auto store = archive::Archive::OpenReadOnly(path, status);
    archive::ArchiveInfo info;
    return store && store->Info(info).ok() ? info.frames : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Needed for the keeper's signals, delivered during processEvents.
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const std::string folder =
        (argc > 2 ? std::string(argv[2]) : std::filesystem::temp_directory_path().string()) + "/ardune-lock-bench";
    // A fresh folder each run, so the archive holds only this run's frames.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/archive.sqlite";
    capture::CaptureWriter file;
    // The file's frames are numbered from 100000, apart from the live ones, which count from 0.
    for (int n = 100000; n < 100800; ++n)
        file.Timestamp("2026-03-01 11:00:00").Frame(Frame(n));
    file.Save(folder + "/pass.kss");

    ArchiveKeeper keeper;
    keeper.setPath(path);
    int sent = 0;
    // One frame is stored and waited for before the lock, so the archive already exists when the
    // locking connection opens it.
    AddLive(keeper, sent++);
    keeper.WaitIdle(std::chrono::seconds(20));
    QObject::connect(&keeper, &ArchiveKeeper::waiting,
                     [](const QString& text) { std::printf("waiting: %s\n", qPrintable(text)); });
    QObject::connect(&keeper, &ArchiveKeeper::writable, [] { std::printf("writable again\n"); });

    sqlite3* lock = nullptr;
    sqlite3_open(path.c_str(), &lock);
    // BEGIN IMMEDIATE takes the write lock and holds it until this connection closes.
    sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    std::printf("lock held for %d s; frames every 100 ms and a file of 800 frames\n", seconds);
    bool fileQueued = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        AddLive(keeper, sent++);
        // The file is queued once a third of the time has passed, so its import also has to wait
        // behind the lock.
        if (!fileQueued && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds / 3)) {
            keeper.AddFile(folder + "/pass.kss");
            fileQueued = true;
        }
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    // Closing with the transaction open rolls it back.
    sqlite3_close_v2(lock);        // rolled back, the lock ends
    for (int i = 0; i < 20; ++i) { // frames still coming after it
        AddLive(keeper, sent++);
        QThread::msleep(100);
    }
    keeper.WaitIdle(std::chrono::seconds(60));
    QCoreApplication::processEvents();
    const std::int64_t stored = Frames(path);
    std::printf("frames sent live %d, in the file 800; in the archive %lld (%s)\n", sent,
                static_cast<long long>(stored), stored == sent + 800 ? "all" : "MISSING");
    // Exit code 1 when any frame is missing: every live frame sent plus the file's 800.
    return stored == sent + 800 ? 0 : 1;
}
