// SPDX-License-Identifier: MIT
#include "core/capture_encoding.h"
#include "core/capture_file.h"
#include "core/kiss_framer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using ardune::CaptureFile;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class Collect final : public ardune::FrameSink {
public:
    void OnFrame(std::uint64_t, std::span<const std::uint8_t> frame) override
    {
        frames.emplace_back(frame.begin(), frame.end());
    }
    std::vector<Bytes> frames;
};

TEST(CaptureEncoding, EscapesAsKissDoes)
{
    // Hand-made from the KISS rules.
    const Bytes frame = {0x00, 0xC0, 0x41, 0xDB, 0xDC, 0xDD};
    Bytes out;
    ardune::AppendKissFrame(out, frame);
    EXPECT_EQ(out, (Bytes{0xC0, 0x00, 0xDB, 0xDC, 0x41, 0xDB, 0xDD, 0xDC, 0xDD, 0xC0}));
    EXPECT_EQ(ardune::TimestampFrame("12:00"), (Bytes{0x09, '1', '2', ':', '0', '0'}));
}

TEST(CaptureFile, FramesWrittenReadBackWhole)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("rec.kss");
    const std::vector<Bytes> frames = {{0x09, '2', '0'}, {0x00, 0xC0, 0xDB, 0x01}, Bytes(263, 0xDB)};
    std::string error;
    CaptureFile file;
    ASSERT_TRUE(file.Create(path, error)) << error;
    EXPECT_EQ(file.Path(), path);
    for (const Bytes& f : frames)
        ASSERT_TRUE(file.WriteFrame(f, error)) << error;
    // Handed to the system at once: readable before the close.
    Collect before;
    ardune::KissFramer().Feed(ReadAll(path), before);
    EXPECT_EQ(before.frames, frames);
    EXPECT_TRUE(file.Close());
}

TEST(CaptureFile, SteppedAsideNames)
{
    const struct {
        std::string path;
        int n;
        std::string name;
    } cases[] = {
        {"/srv/pass.kss", 1, "/srv/pass.kss"},   {"/srv/pass.kss", 2, "/srv/pass-2.kss"},
        {"pass.kss", 12, "pass-12.kss"},         {"/srv/pass", 2, "/srv/pass-2"},
        {"/srv/a.b/pass", 3, "/srv/a.b/pass-3"}, {"/srv/pass.x.kss", 2, "/srv/pass.x-2.kss"},
        {"/srv/.hidden", 2, "/srv/.hidden-2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ardune::SteppedAsideName(c.path, c.n), c.name) << c.path << " " << c.n;
}

// A new recording never writes into what is already there under its name: a
// capture of its own, another user's file, a link planted to one (dangling
// or not). It steps aside to the next free name and leaves them as they are.
TEST(CaptureFile, CreateNeverOpensWhatExistsNorFollowsALink)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("rec.kss");
    const std::string someoneElses = "someone else's";
    std::ofstream(dir.File("victim")) << someoneElses;
    const Bytes victim(someoneElses.begin(), someoneElses.end());
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string created;
    } cases[] = {
        {"free name", [] {}, path},
        {"a file there", [&] { std::ofstream(path) << "earlier"; }, dir.File("rec-2.kss")},
        {"a link to a file", [&] { std::filesystem::create_symlink(dir.File("victim"), path); }, dir.File("rec-2.kss")},
        {"a dangling link", [&] { std::filesystem::create_symlink(dir.File("made-by-us"), path); },
         dir.File("rec-2.kss")},
        {"-2 taken too",
         [&] {
             std::filesystem::create_symlink(dir.File("victim"), path);
             std::filesystem::create_symlink(dir.File("victim"), dir.File("rec-2.kss"));
         },
         dir.File("rec-3.kss")},
    };
    for (const auto& c : cases) {
        for (const char* name : {"rec.kss", "rec-2.kss", "rec-3.kss"})
            std::filesystem::remove(dir.File(name));
        c.plant();
        CaptureFile file;
        std::string error;
        ASSERT_TRUE(file.Create(path, error)) << c.name << ": " << error;
        EXPECT_EQ(file.Path(), c.created) << c.name;
        ASSERT_TRUE(file.WriteFrame(Bytes{0x00, 0x41}, error)) << c.name;
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadAll(c.created), (Bytes{0xC0, 0x00, 0x41, 0xC0})) << c.name;
        EXPECT_EQ(ReadAll(dir.File("victim")), victim) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.File("made-by-us"))) << c.name;
    }
}

// After a failed write the same file is opened again and appended to, but
// only while it is still the file that was created at that path.
TEST(CaptureFile, ReopenAppendsToItsOwnFileOnly)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("rec.kss");
    CaptureFile file;
    std::string error;
    EXPECT_FALSE(file.Reopen(error)) << "nothing created yet";
    ASSERT_TRUE(file.Create(path, error));
    ASSERT_TRUE(file.WriteFrame(Bytes{0x00, 0x01}, error));
    EXPECT_TRUE(file.Close());
    ASSERT_TRUE(file.Reopen(error)) << error;
    ASSERT_TRUE(file.WriteFrame(Bytes{0x00, 0x02}, error));
    EXPECT_TRUE(file.Close());
    Collect both;
    ardune::KissFramer().Feed(ReadAll(path), both);
    EXPECT_EQ(both.frames, (std::vector<Bytes>{{0x00, 0x01}, {0x00, 0x02}}));

    std::filesystem::remove(path);
    std::filesystem::create_symlink(dir.File("victim"), path); // planted in its place
    EXPECT_FALSE(file.Reopen(error));
    EXPECT_FALSE(file.IsOpen());
    std::filesystem::remove(path);
    std::ofstream(path) << "x"; // another file under its name
    EXPECT_FALSE(file.Reopen(error));
    EXPECT_FALSE(std::filesystem::exists(dir.File("victim")));
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
}

TEST(CaptureFile, SyncsAtMostOnceASecond)
{
    ardune::testing::TempDir dir;
    CaptureFile file;
    std::string error;
    ASSERT_TRUE(file.Create(dir.File("s.kss"), error));
    const auto t0 = CaptureFile::Clock::now();
    using std::chrono::milliseconds;
    for (int ms = 0; ms < 3000; ms += 10) // 300 frames over 3 s
        ASSERT_TRUE(file.WriteFrame(Bytes{1, 2, 3}, error, t0 + milliseconds(ms)));
    EXPECT_GE(file.SyncCount(), 2);
    EXPECT_LE(file.SyncCount(), 3);
    const int before = file.SyncCount();
    file.SyncIfDue(t0 + milliseconds(5000)); // the last frames, after a quiet second
    EXPECT_EQ(file.SyncCount(), before + 1);
    file.SyncIfDue(t0 + milliseconds(9000)); // nothing new: no sync
    EXPECT_EQ(file.SyncCount(), before + 1);
}

// A sync that waits until the test lets it go and notes the threads it ran on.
class HeldSync {
public:
    int operator()(int fd)
    {
        {
            const std::lock_guard lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
        }
        released_.wait();
        return ::fdatasync(fd);
    }
    void Release()
    {
        std::call_once(once_, [this] { release_.set_value(); });
    }
    std::vector<std::thread::id> Threads()
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }
    // Waits (up to 5 s) until the first sync has begun.
    bool Begun()
    {
        for (int i = 0; i < 5000 && Threads().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !Threads().empty();
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::once_flag once_;
    std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

// Lets the held sync go when the test ends early, before the file's close
// would wait for it.
struct ReleaseAtEnd {
    HeldSync& held;
    ~ReleaseAtEnd() { held.Release(); }
};

TEST(CaptureFile, SyncsOffTheWritingThreadAndCloseLeavesTheFileWhole)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("held.kss");
    HeldSync held;
    CaptureFile file([&held](int fd) { return held(fd); });
    const ReleaseAtEnd guard{held};
    std::string error;
    ASSERT_TRUE(file.Create(path, error));
    const auto t0 = CaptureFile::Clock::now();
    using std::chrono::milliseconds;
    std::vector<Bytes> frames;
    // The disk "hangs" in the first sync; frames keep going to the system
    // at once, and the due syncs are only asked for, never waited for.
    for (int ms = 0; ms <= 2500; ms += 100) {
        frames.push_back(Bytes{0x00, static_cast<std::uint8_t>(ms / 100), 0xC0});
        ASSERT_TRUE(file.WriteFrame(frames.back(), error, t0 + milliseconds(1000 + ms))) << error;
    }
    Collect written;
    ardune::KissFramer().Feed(ReadAll(path), written);
    EXPECT_EQ(written.frames, frames);
    EXPECT_EQ(file.SyncCount(), 3); // at 1 s, 2 s and 3 s of frames: once a second
    ASSERT_TRUE(held.Begun());
    const auto syncing = held.Threads();
    ASSERT_EQ(syncing.size(), 1u); // the others wait for the hanging one
    EXPECT_NE(syncing[0], std::this_thread::get_id());

    held.Release();
    EXPECT_TRUE(file.Close()); // waits for the syncs, then syncs the rest
    EXPECT_FALSE(file.IsOpen());
    for (const std::thread::id id : held.Threads())
        EXPECT_NE(id, std::this_thread::get_id());
    Collect closed;
    ardune::KissFramer().Feed(ReadAll(path), closed);
    EXPECT_EQ(closed.frames, frames);
}

TEST(CaptureFile, FailingSyncIsReportedAndTheFileCanBeOpenedAgain)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("eio.kss");
    std::atomic<bool> failing = true; // read by the syncing thread
    CaptureFile file([&failing](int fd) {
        if (!failing)
            return ::fdatasync(fd);
        errno = EIO;
        return -1;
    });
    std::string error;
    ASSERT_TRUE(file.Create(path, error));
    const auto t0 = CaptureFile::Clock::now();
    ASSERT_TRUE(file.WriteFrame(Bytes{1}, error, t0 + std::chrono::seconds(1))); // asks for a sync
    // The failure comes from the syncing thread: reported at the next call.
    bool reported = false;
    for (int i = 0; i < 2000 && !reported; ++i) {
        reported = !file.SyncIfDue(t0 + std::chrono::seconds(1));
        if (!reported)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(reported);
    EXPECT_EQ(file.SyncFailure(), "cannot sync " + path + " to disk (" + std::string(std::strerror(EIO)) + ")");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.WriteFrame(Bytes{2}, error));

    // The last sync, at the close, fails too: the close says so.
    ASSERT_TRUE(file.Reopen(error));
    ASSERT_TRUE(file.WriteFrame(Bytes{3}, error, t0));
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(file.SyncFailure(), "cannot sync " + path + " to disk (" + std::string(std::strerror(EIO)) + ")");

    failing = false;
    ASSERT_TRUE(file.Reopen(error));
    EXPECT_TRUE(file.SyncFailure().empty());
    ASSERT_TRUE(file.WriteFrame(Bytes{4}, error, t0));
    EXPECT_TRUE(file.Close());
    Collect all;
    ardune::KissFramer().Feed(ReadAll(path), all);
    EXPECT_EQ(all.frames, (std::vector<Bytes>{{1}, {3}, {4}})); // handed to the system, whatever the syncs did
}

TEST(CaptureFile, UnwritablePlacesFailNamingThePlaceAndTheReason)
{
    ardune::testing::TempDir dir;
    std::ofstream(dir.File("plain")) << "x";
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir.File("plain") + "/rec.kss", "cannot open " + dir.File("plain") + "/rec.kss (Not a directory)"},
        {"/proc/rec.kss", "cannot open /proc/rec.kss (No such file or directory)"},
        {dir.File("none/rec.kss"), "cannot open " + dir.File("none/rec.kss") + " (No such file or directory)"},
        {"/proc/self/fd/../", "cannot open /proc/self/fd/../ (Is a directory)"},
    };
    for (const auto& c : cases) {
        CaptureFile file;
        std::string error;
        EXPECT_FALSE(file.Create(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.WriteFrame(Bytes{1}, error));
    }
}

// A write the file system refuses (here a file size limit, as a full disk
// would) closes the file and names the reason; Reopen goes on in it.
TEST(CaptureFile, RefusedWriteClosesAndReports)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("rec.kss");
    CaptureFile file;
    std::string error;
    ASSERT_TRUE(file.Create(path, error));
    ASSERT_TRUE(file.WriteFrame(Bytes{0x00, 0x01}, error));
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = file.WriteFrame(Bytes(100, 0x41), error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + path + " (" + std::strerror(EFBIG) + ")");
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Reopen(error));
    ASSERT_TRUE(file.WriteFrame(Bytes{0x00, 0x02}, error));
    EXPECT_TRUE(file.Close());
    Collect all;
    ardune::KissFramer().Feed(ReadAll(path), all);
    EXPECT_EQ(all.frames, (std::vector<Bytes>{{0x00, 0x01}, {0x00, 0x02}})) << "no part of the refused frame";
}

TEST(CaptureFile, KnowsWhenItsFileWasRemovedOrReplaced)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("rec.kss");
    CaptureFile file;
    std::string error;
    ASSERT_TRUE(file.Create(path, error));
    EXPECT_TRUE(file.StillAtPath());
    std::filesystem::rename(path, dir.File("moved.kss"));
    EXPECT_FALSE(file.StillAtPath());
    std::ofstream(path) << "x"; // another file under the same name
    EXPECT_FALSE(file.StillAtPath());
    ASSERT_TRUE(file.Create(dir.File("new.kss"), error));
    EXPECT_TRUE(file.StillAtPath());
    std::filesystem::remove_all(dir.File(""));
    EXPECT_FALSE(file.StillAtPath());
}

} // namespace
