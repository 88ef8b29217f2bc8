// SPDX-License-Identifier: MIT
#include "archive/archive.h"
#include "core/disk_budget.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/tmpfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace ardune::archive::testing {
namespace {

using ardune::testing::TempDir;

// Reads a file's bytes whole, so its contents can be compared before and after an open.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next line runs.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on a database of its own making, as another program would.
void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // A failed ASSERT in this void helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // Any error text is shown with the failure and then freed with sqlite3_free.
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(code, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Two uppercase hex digits per byte, so 0xC3 gives "C3", for the x'...' blob literals of the
// migration SQL.
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes)
        text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// A file Archive::Open must refuse: make builds it in the test folder and returns the path to
// open; reason is the text expected after the path and ": " in the message.
struct BadFile {
    const char* name;
    std::function<std::string(const TempDir&)> make; // returns the path to open
    const char* reason;
};

const BadFile kBadFiles[] = {
    {"text file",
     [](const TempDir& dir) {
         // Text that begins like a timestamp line but is no SQLite file.
         WriteAll(dir.File("notes.txt"), "2026-03-01 00:00:00|C0FFEE\nnot a database at all, just text\n");
         return dir.File("notes.txt");
     },
     "not an archive"},
    {"another program's database",
     [](const TempDir& dir) {
         // A valid SQLite database without the archive's application id.
         RunSql(dir.File("other.db"), "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('x');");
         return dir.File("other.db");
     },
     "not an archive"},
    {"newer schema",
     [](const TempDir& dir) {
         // The same application id as the archives the migration tests open, with a user_version
         // above the 4 this program reads.
         RunSql(dir.File("new.sqlite"), "PRAGMA application_id=1095910465; PRAGMA user_version=5;"
                                        "CREATE TABLE future(x);");
         return dir.File("new.sqlite");
     },
     "written by a newer version (schema 5; this one reads up to 4)"},
    {"schema unknown",
     [](const TempDir& dir) {
         // A negative user_version is neither an older schema nor a newer one.
         RunSql(dir.File("odd.sqlite"), "PRAGMA application_id=1095910465; PRAGMA user_version=-1;"
                                        "CREATE TABLE frame(x);");
         return dir.File("odd.sqlite");
     },
     "an archive of a schema this program does not know (schema -1)"},
    {"folder", [](const TempDir& dir) { return dir.path().string(); }, "not an archive (a folder)"},
    {"folder that is a file",
     [](const TempDir& dir) {
         // The path puts archive.sqlite under a plain file, so its folder cannot be made.
         WriteAll(dir.File("plain"), "x");
         return dir.File("plain/archive.sqlite");
     },
     "cannot write (Not a directory)"},
    {"read-only place", [](const TempDir&) { return std::string("/proc/ardune/archive.sqlite"); }, "cannot write ("},
};

TEST(ArchiveFaults, BadFilesAreRefusedByNameAndReasonAndLeftAsTheyWere)
{
    // Each case gets its own temporary folder, so no case sees another's files.
    for (const BadFile& bad : kBadFiles) {
        TempDir dir;
        const std::string path = bad.make(dir);
        // Contents are compared only for files that existed; the folder and unmakeable paths have
        // nothing to keep.
        const bool existed = std::filesystem::is_regular_file(path);
        const std::string before = existed ? ReadAll(path) : "";
        Status status;
        EXPECT_EQ(Archive::Open(path, status), nullptr) << bad.name;
        // rfind at position 0 checks that the message starts with the path, ": " and the reason;
        // the "cannot write (" case checks only that prefix, because the system's reason follows.
        EXPECT_EQ(status.message.rfind(path + ": " + bad.reason, 0), 0u) << bad.name << ": " << status.message;
        if (existed) {
            EXPECT_EQ(ReadAll(path), before) << bad.name;
            // A refused open must leave no write-ahead log beside the file.
            EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << bad.name;
        }
    }
}

// An archive of a few frames, closed, for damaging.
std::string SmallArchive(const TempDir& dir)
{
    const std::string path = dir.File("archive.sqlite");
    capture::CaptureWriter writer;
    for (int n = 0; n < 40; ++n)
        writer.Timestamp(TimeText(n)).Frame(TelemetryFrame(n));
    writer.Save(dir.File("in.kss"));
    auto archive = OpenOrFail(path);
    ImportOrFail(*archive, dir.File("in.kss"));
    // The archive closes before the checkpoint, so RunSql's connection can copy the WAL into the
    // main file and truncate the log; damage to the file's bytes then hits the data itself.
    archive.reset();
    RunSql(path, "PRAGMA wal_checkpoint(TRUNCATE)");
    return path;
}

// Telemetry frames 0..count-1, a second apart, each after its timestamp
// frame, as a capture at `path`.
void WriteFrames(const std::string& path, int count)
{
    capture::CaptureWriter capture;
    for (int n = 0; n < count; ++n)
        capture.Timestamp(TimeText(n)).Frame(TelemetryFrame(n));
    capture.Save(path);
}

// An archive on a read-only file system: whatever only reads opens it as an
// unchanging file and reads it whole; whatever writes is told why not.
TEST(ArchiveFaults, ReadOnlyMountIsRead)
{
    TempDir dir;
    const std::string disk = dir.File("disk");
    // A small tmpfs that can be remounted read-only here, or filled in the next test; where it
    // cannot be mounted the test is skipped.
    ardune::testing::Tmpfs tmpfs(disk, "size=8m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string path = disk + "/archive.sqlite";
    WriteFrames(dir.File("pass.kss"), 300);
    {
        ImportCounts counts;
        ASSERT_TRUE(OpenOrFail(path)->ImportFile(dir.File("pass.kss"), counts).ok());
    }
    // From here on the file system refuses every write.
    ASSERT_TRUE(tmpfs.Remount(nullptr, true));

    Status status;
    const auto reader = Archive::OpenReadOnly(path, status);
    ASSERT_TRUE(reader) << status.message;
    ArchiveInfo info;
    ASSERT_TRUE(reader->Info(info).ok());
    EXPECT_EQ(info.frames, 300);
    int records = 0;
    // The callback counts each frame and returns true; all 300 must be read.
    ASSERT_TRUE(reader->ForEachTelemetry({}, {}, [&records](const ArchivedFrame&) { return ++records > 0; }).ok());
    EXPECT_EQ(records, 300);
    TrendExtent extent;
    EXPECT_TRUE(reader->Extent(extent).ok());
    // Reading must not create a WAL file.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));

    // An existing archive, a new file and a new file in a missing folder are all refused with the
    // file system's reason.
    const std::pair<std::string, std::string> writers[] = {
        {path, "cannot write (Read-only file system)"},
        {disk + "/new.sqlite", "cannot write (Read-only file system)"},
        {disk + "/folder/new.sqlite", "cannot write (Read-only file system)"},
    };
    for (const auto& [file, reason] : writers) {
        EXPECT_EQ(Archive::Open(file, status), nullptr) << file;
        EXPECT_EQ(status.message, file + ": " + reason);
    }
    // A missing file opened for reading is reported as missing, not created.
    EXPECT_EQ(Archive::OpenReadOnly(disk + "/none.sqlite", status), nullptr);
    EXPECT_EQ(status.message.rfind(disk + "/none.sqlite: no such archive", 0), 0u) << status.message;
    // Makes the mount writable again at the end of the test.
    tmpfs.Remount(nullptr, false);
}

// An import into a disk that fills up stops before the margin, says so, and
// counts only what it committed; once there is space, importing the same
// file again completes it.
TEST(ArchiveFaults, FullDiskStopsAnImportWithTrueCounts)
{
    TempDir dir;
    const std::string disk = dir.File("disk");
    // 2 MiB cannot hold 20000 frames, so the import must stop for space.
    ardune::testing::Tmpfs tmpfs(disk, "size=2m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::string path = disk + "/archive.sqlite";
    constexpr int kFrames = 20000;
    WriteFrames(dir.File("pass.kss"), kFrames);
    {
        const auto archive = OpenOrFail(path);
        ImportCounts counts;
        const Status status = archive->ImportFile(dir.File("pass.kss"), counts);
        EXPECT_FALSE(status.ok());
        // retry marks the failure as one that can pass later, as the second import below shows.
        EXPECT_TRUE(status.retry);
        EXPECT_NE(status.message.find(path + ": disk nearly full ("), std::string::npos) << status.message;
        // The counts must equal the rows actually in the tables, so nothing uncommitted is
        // counted.
        EXPECT_EQ(counts.newFrames, QueryInt(path, "SELECT count(*) FROM frame"));
        EXPECT_EQ(counts.newReceptions, QueryInt(path, "SELECT count(*) FROM reception"));
        EXPECT_GT(counts.notStored, 0);
        // Frames not reached before the stop are in no count, so the sum is at most kFrames.
        EXPECT_LE(counts.newFrames + counts.knownFrames + counts.notStored, kFrames);
        const DiskSpace space = StatvfsFreeSpace(disk).value();
        // The free space left at the stop is at least half the StopWritingBelow threshold for this
        // disk's size.
        EXPECT_GE(space.freeBytes, StopWritingBelow(space.totalBytes) / 2);
    }
    // Grown to 32 MiB, the disk has room for the same import to finish.
    ASSERT_TRUE(tmpfs.Remount("size=32m"));
    const std::int64_t before = QueryInt(path, "SELECT count(*) FROM frame");
    ImportCounts again, clean;
    ASSERT_TRUE(OpenOrFail(path)->ImportFile(dir.File("pass.kss"), again).ok());
    ASSERT_TRUE(OpenOrFail(dir.File("clean.sqlite"))->ImportFile(dir.File("pass.kss"), clean).ok());
    // The second import adds only the frames the first did not store, measured against a clean
    // archive built from the same capture.
    EXPECT_EQ(again.newFrames, clean.newFrames - before);
    EXPECT_EQ(again.notStored, 0);
    // After both imports the archive holds as many frame and reception rows as the clean one.
    for (const char* sql : {"SELECT count(*) FROM frame", "SELECT count(*) FROM reception"})
        EXPECT_EQ(QueryInt(path, sql), QueryInt(dir.File("clean.sqlite"), sql)) << sql;
}

TEST(ArchiveFaults, CorruptDatabaseIsNamedAndNotOverwritten)
{
    struct Damage {
        const char* name;
        std::size_t first, step; // 200 bytes at first, first + step, ...
    };
    // Past the header: the schema page; the header of every later page.
    for (const Damage damage : {Damage{"schema page", 100, 0}, Damage{"every page", 4096, 4096}}) {
        TempDir dir;
        const std::string path = SmallArchive(dir);
        std::string bytes = ReadAll(path);
        // The file must be long enough for the first 200-byte patch.
        ASSERT_GT(bytes.size(), damage.first + 200);
        // Step 0 patches once and breaks; step 4096 patches the start of each 4096-byte page after
        // the first, as long as the patch fits.
        for (std::size_t at = damage.first; at + 200 <= bytes.size(); at += damage.step) {
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 200, static_cast<char>(0xA5));
            if (damage.step == 0)
                break;
        }
        WriteAll(path, bytes);

        Status status;
        // The open may fail at once, when the schema page is damaged, or succeed and then fail
        // when Info reads a damaged page.
        std::unique_ptr<Archive> archive = Archive::Open(path, status);
        ArchiveInfo info;
        if (archive) // a damaged data page shows when it is read
            status = archive->Info(info);
        EXPECT_FALSE(status.ok()) << damage.name;
        // The message must start with the file's path and contain "malformed".
        EXPECT_EQ(status.message.rfind(path + ": ", 0), 0u) << status.message;
        EXPECT_NE(status.message.find("malformed"), std::string::npos) << damage.name << ": " << status.message;
        archive.reset();
        // After closing, the file is byte for byte as written: neither the open nor the failed
        // read rewrote it.
        EXPECT_EQ(ReadAll(path), bytes) << damage.name;
    }
}

TEST(ArchiveFaults, MigratesSchemaVersion1)
{
    TempDir dir;
    const std::string path = dir.File("old.sqlite");
    // The first form of the archive: frames without their first time.
    const Bytes early = TelemetryFrame(1), late = TelemetryFrame(2);
    // Frame 1 is heard at +20 s and +30 s, the second reception with a text time and a utc value;
    // frame 2 is heard at +10 s.
    RunSql(path, "PRAGMA application_id=1095910465; PRAGMA user_version=1;"
                 "CREATE TABLE source(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL,"
                 "  UNIQUE(kind, name));"
                 "CREATE TABLE frame(id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, telemetry INTEGER NOT NULL,"
                 "  bytes BLOB NOT NULL);"
                 "CREATE INDEX frame_hash ON frame(hash);"
                 "CREATE TABLE reception(frame_id INTEGER NOT NULL, source_id INTEGER NOT NULL, time NOT NULL,"
                 "  utc INTEGER, PRIMARY KEY(frame_id, source_id, time)) WITHOUT ROWID;"
                 "INSERT INTO source VALUES(1, 1, 'station-a');"
                 "INSERT INTO frame VALUES(1, 0, 1, x'" +
                     Hex(late) + "'), (2, 0, 1, x'" + Hex(early) +
                     "');"
                     "INSERT INTO reception VALUES(1, 1, " +
                     std::to_string(kMarch1Ms / 1000 + 20) + ", NULL), (1, 1, '2026-03-01T00:00:30', " +
                     std::to_string(kMarch1Ms / 1000 + 30) + "), (2, 1, " + std::to_string(kMarch1Ms / 1000 + 10) +
                     ", NULL);");

    auto archive = OpenOrFail(path);
    ASSERT_TRUE(archive);
    // After migration the frames come in first-time order, each first time taken from its earliest
    // reception in milliseconds: early at +10 s, late at +20 s.
    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, early);
    EXPECT_EQ(frames[0].utcMs, kMarch1Ms + 10000);
    EXPECT_EQ(frames[1].utcMs, kMarch1Ms + 20000);
    ASSERT_EQ(frames[1].receptions.size(), 2u);
    // The text time of the late frame's second reception is kept unchanged.
    EXPECT_EQ(frames[1].receptions[1].time, "2026-03-01T00:00:30");
    // From +15 s on, only the late frame is left.
    EXPECT_EQ(Telemetry(*archive, kMarch1Ms + 15000, std::nullopt).size(), 1u);
    // The migrated archive goes on taking frames (its hashes were unknown).
    ImportCounts counts;
    ReceptionIn reception{SourceKind::Station, "station-a", TimeText(40), kMarch1Ms + 40000};
    // The migrated archive still takes new frames, and a third one brings the count to 3.
    ASSERT_TRUE(archive->Add(TelemetryFrame(3), reception, counts).ok());
    EXPECT_EQ(InfoOf(*archive).frames, 3);
}

TEST(ArchiveFaults, MigratesSchemaVersion2)
{
    TempDir dir;
    const std::string path = dir.File("old.sqlite");
    // Version 2: frames found by a hash column and its index. The hash kept
    // here is wrong on purpose: the keys are made again from the bytes.
    const Bytes old = TelemetryFrame(1);
    const std::string time = std::to_string(kMarch1Ms / 1000 + 10);
    RunSql(path, "PRAGMA application_id=1095910465; PRAGMA user_version=2;"
                 "CREATE TABLE source(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL,"
                 "  UNIQUE(kind, name));"
                 "CREATE TABLE frame(id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, telemetry INTEGER NOT NULL,"
                 "  bytes BLOB NOT NULL, first_utc INTEGER);"
                 "CREATE INDEX frame_hash ON frame(hash);"
                 "CREATE INDEX frame_time ON frame(first_utc) WHERE telemetry=1;"
                 "CREATE TABLE reception(frame_id INTEGER NOT NULL, source_id INTEGER NOT NULL, time NOT NULL,"
                 "  utc INTEGER, PRIMARY KEY(frame_id, source_id, time)) WITHOUT ROWID;"
                 "INSERT INTO source VALUES(1, 1, 'station-a');"
                 "INSERT INTO frame VALUES(7, 12345, 1, x'" +
                     Hex(old) + "', " + time + "); INSERT INTO reception VALUES(7, 1, " + time + ", NULL);");

    auto archive = OpenOrFail(path);
    ASSERT_TRUE(archive);
    // The old frame is found by its bytes, heard elsewhere at another time.
    ImportCounts counts;
    const ReceptionIn reception{SourceKind::Station, "station-b", TimeText(5), kMarch1Ms + 5000};
    // The bytes find row 7 despite its wrong stored hash: it counts as known and gains a second
    // reception.
    ASSERT_TRUE(archive->Add(old, reception, counts).ok());
    ASSERT_TRUE(archive->Add(TelemetryFrame(2), reception, counts).ok());
    EXPECT_EQ(counts.knownFrames, 1);
    EXPECT_EQ(counts.newFrames, 1);
    const std::vector<ArchivedFrame> frames = Telemetry(*archive);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, 7);
    // The new reception at +5 s is earlier than the stored +10 s, so it becomes the frame's first
    // time.
    EXPECT_EQ(frames[0].utcMs, kMarch1Ms + 5000);
    EXPECT_EQ(frames[0].receptions.size(), 2u);
    archive.reset();
    // After the migration the hash column is gone, row 7 has a frame_key entry and the schema is
    // version 4.
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM pragma_table_info('frame') WHERE name='hash'"), 0);
    EXPECT_EQ(QueryInt(path, "SELECT count(*) FROM frame_key WHERE id=7"), 1);
    EXPECT_EQ(QueryInt(path, "PRAGMA user_version"), 4);
}

TEST(ArchiveFaults, TwoWritersAtOnceBothSucceed)
{
    TempDir dir;
    const std::string path = dir.File("archive.sqlite");
    // The archive exists before the threads start, so they race only on writing, not on creating
    // it.
    OpenOrFail(path); // created before both start
    constexpr int kFrames = 3000;
    // Each thread opens its own Archive on the same file and hands its final status back through
    // `result`.
    const auto writer = [&path](int offset, const std::string& source, Status& result) {
        Status status;
        auto archive = Archive::Open(path, status);
        if (!archive) {
            result = status;
            return;
        }
        ImportCounts counts;
        for (int n = 0; n < kFrames && status.ok(); ++n) {
            ReceptionIn reception{SourceKind::Server, source, TimeText(n), kMarch1Ms + n * 1000};
            status = archive->Add(TelemetryFrame(offset + n), reception, counts);
            if (n % 100 == 0 && status.ok()) // the viewer commits now and then
                status = archive->Flush();
        }
        // The final Flush commits what the last hundred left.
        result = status.ok() ? archive->Flush() : status;
    };
    Status first, second;
    std::thread a(writer, 0, "host-a:8001", std::ref(first));
    // The second writer starts at kFrames / 2, so 1500 frames are shared and 3000 + 1500 are
    // distinct; all 2 × 3000 receptions are kept because the sources differ.
    std::thread b(writer, kFrames / 2, "host-b:8001", std::ref(second));
    a.join();
    b.join();
    EXPECT_TRUE(first.ok()) << first.message;
    EXPECT_TRUE(second.ok()) << second.message;
    auto archive = OpenOrFail(path);
    const ArchiveInfo info = InfoOf(*archive);
    EXPECT_EQ(info.frames, kFrames + kFrames / 2);
    EXPECT_EQ(info.receptions, 2 * kFrames);
}

// One process's import into `path` once `start` is closed: frames
// [offset, offset + count) from `source`. Writes the failure's message (none:
// success) to `report` and ends the process.
[[noreturn]] void ImportInChild(const std::string& path, int start, int report, int offset, const char* source)
{
    char go = 0;
    // read blocks until the parent closes every write end of `start`, then returns 0, so both
    // children open at nearly the same moment.
    [[maybe_unused]] const ssize_t ignored = read(start, &go, 1);
    Status status;
    std::unique_ptr<Archive> archive = Archive::Open(path, status);
    ImportCounts counts;
    for (int n = 0; archive && status.ok() && n < 50; ++n) {
        ReceptionIn reception{SourceKind::File, source, TimeText(n), kMarch1Ms + n * 1000};
        status = archive->Add(TelemetryFrame(offset + n), reception, counts);
    }
    if (archive && status.ok())
        status = archive->Flush();
    archive.reset();
    // The message goes out in one write; the parent reads until end of file, which comes when this
    // process ends.
    [[maybe_unused]] const ssize_t written = write(report, status.message.data(), status.message.size());
    // _exit ends the child without running exit handlers or flushing buffers it inherited from the
    // parent.
    _exit(0);
}

// The failure a child reported on `report` ("" = none).
std::string ReportOf(int report)
{
    std::string message;
    char buffer[512];
    ssize_t got;
    // Reads until end of file, which comes only after every write end is closed: the child's at
    // its exit and the parent's copy right after the fork.
    while ((got = read(report, buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<std::size_t>(got));
    return message;
}

TEST(ArchiveFaults, TwoProcessesCreatingTheSameNewArchiveBothSucceed)
{
    TempDir dir;
    // Twenty rounds, each on a new file, give the race over creating the archive many chances to
    // show.
    for (int round = 0; round < 20; ++round) {
        const std::string path = dir.File("new-" + std::to_string(round) + ".sqlite");
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        int reports[2][2];
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(pipe(reports[c]), 0);
            children[c] = fork();
            ASSERT_GE(children[c], 0);
            if (children[c] == 0) {
                // The child closes the ends it does not use, so end of file reaches each reader
                // when it should.
                close(start[1]);
                close(reports[c][0]);
                // The children import frames 0 to 49 and 25 to 74 from different sources: 75
                // distinct frames and 100 receptions.
                ImportInChild(path, start[0], reports[c][1], c * 25, c == 0 ? "/a.kss" : "/b.kss");
            }
            // The parent keeps only the read end of each report pipe.
            close(reports[c][1]);
        }
        close(start[0]);
        // Closing both ends of `start` wakes both children together.
        close(start[1]); // both go
        for (int c = 0; c < 2; ++c) {
            // Reading the report waits for the child's message; the child is then reaped and must
            // have exited with 0.
            EXPECT_EQ(ReportOf(reports[c][0]), "") << "round " << round << ", process " << c;
            close(reports[c][0]);
            int exitStatus = 0;
            waitpid(children[c], &exitStatus, 0);
            EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << "round " << round;
        }
        auto archive = OpenOrFail(path);
        ASSERT_TRUE(archive);
        const ArchiveInfo info = InfoOf(*archive);
        EXPECT_EQ(info.frames, 75) << "round " << round;
        EXPECT_EQ(info.receptions, 100) << "round " << round;
    }
}

} // namespace
} // namespace ardune::archive::testing
