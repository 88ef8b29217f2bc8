// SPDX-License-Identifier: MIT
#include "capture_encoding.h"
#include "capture_file.h"
#include "kiss_framer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

TEST(CaptureFile, FramesWrittenReadBackWholeAndAppend)
{
    ardune::testing::TempDir dir;
    const std::string path = dir.File("rec.kss");
    const std::vector<Bytes> frames = {{0x09, '2', '0'}, {0x00, 0xC0, 0xDB, 0x01}, Bytes(263, 0xDB)};
    std::string error;
    {
        CaptureFile file;
        ASSERT_TRUE(file.Open(path, error)) << error;
        for (const Bytes& f : frames)
            ASSERT_TRUE(file.WriteFrame(f, error)) << error;
        // Handed to the system at once: readable before the close.
        Collect before;
        ardune::KissFramer().Feed(ReadAll(path), before);
        EXPECT_EQ(before.frames, frames);
    }
    CaptureFile again; // a second open adds to the file, never truncates
    ASSERT_TRUE(again.Open(path, error));
    ASSERT_TRUE(again.WriteFrame(frames[0], error));
    EXPECT_TRUE(again.Close());
    Collect after;
    ardune::KissFramer().Feed(ReadAll(path), after);
    ASSERT_EQ(after.frames.size(), 4u);
    EXPECT_EQ(after.frames[3], frames[0]);
}

TEST(CaptureFile, SyncsAtMostOnceASecond)
{
    ardune::testing::TempDir dir;
    CaptureFile file;
    std::string error;
    ASSERT_TRUE(file.Open(dir.File("s.kss"), error));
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

TEST(CaptureFile, UnwritablePlacesFailWithAReason)
{
    ardune::testing::TempDir dir;
    std::ofstream(dir.File("plain")) << "x";
    for (const std::string& path :
         {dir.File("plain") + "/rec.kss", std::string("/proc/rec.kss"), dir.File("none/rec.kss")}) {
        CaptureFile file;
        std::string error;
        EXPECT_FALSE(file.Open(path, error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.WriteFrame(Bytes{1}, error));
    }
}

TEST(CaptureFile, FullDiskClosesAndReports)
{
    CaptureFile file;
    std::string error;
    if (!file.Open("/dev/full", error))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(file.WriteFrame(Bytes{1, 2}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
