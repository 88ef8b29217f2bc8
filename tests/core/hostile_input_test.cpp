// SPDX-License-Identifier: MIT
// Files that radios, noisy links and "All Files" can hand the reader: each
// is read to its end with the results the framing rules give.
#include "core/kiss_reader.h"
#include "tests/support/capture_writer.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using ardune::capture::Bytes;

struct Outcome {
    int frames = 0;
    int records = 0;
    std::vector<std::string> busy;
};

class HostileInput : public ::testing::Test {
protected:
    Outcome Read(const Bytes& bytes)
    {
        ardune::capture::WriteFile(dir.File("hostile.kss"), bytes);
        auto state = std::make_unique<ardune::DecoderState>();
        ardune::testing::RecordingHooks hooks;
        state->ClearRecords();
        Outcome outcome;
        ardune::KissStreamDecoder decoder(*state, hooks,
                                          [&outcome](std::uint64_t, const ardune::DecoderState&) { ++outcome.frames; });
        EXPECT_TRUE(ardune::ReadFileChunks(dir.File("hostile.kss"),
                                           [&decoder](std::span<const std::uint8_t> c) { decoder.Feed(c); }));
        outcome.records = state->Count();
        return outcome;
    }

    ardune::testing::TempDir dir;
};

constexpr std::size_t kBig = 8 << 20;

TEST_F(HostileInput, NoFendAtAllHoldsNoFrame)
{
    EXPECT_EQ(Read(Bytes(kBig, 0x41)).frames, 0);
}

TEST_F(HostileInput, OnlyFendsHoldNoFrame)
{
    EXPECT_EQ(Read(Bytes(kBig, ardune::FEND)).frames, 0);
}

TEST_F(HostileInput, OnlyFescsHoldNoFrame)
{
    EXPECT_EQ(Read(Bytes(kBig, ardune::FESC)).frames, 0);
}

TEST_F(HostileInput, FescRunsBecomeFramesOnlyWithinTheLimit)
{
    Bytes bytes(100, ardune::FESC); // a hundred plain FESC bytes
    bytes.push_back(ardune::FEND);
    bytes.insert(bytes.end(), 40000, ardune::FESC); // too long
    bytes.push_back(ardune::FEND);
    EXPECT_EQ(Read(bytes).frames, 1);
}

TEST_F(HostileInput, HugeFrameIsSkippedAndReadingGoesOn)
{
    ardune::capture::CaptureWriter capture;
    capture.Frame(Bytes(100000, 0x55)).Telemetry({}).Frame(Bytes(40000, ardune::FEND)).Telemetry({});
    const Outcome outcome = Read(capture.bytes());
    EXPECT_EQ(outcome.frames, 2);
    EXPECT_EQ(outcome.records, 2);
}

TEST_F(HostileInput, RandomBytesAreReadToTheEnd)
{
    std::mt19937 rng(99);
    Bytes bytes(kBig);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng());
    const Outcome outcome = Read(bytes);
    // About one byte in 256 is a FEND: tens of thousands of short frames.
    EXPECT_GT(outcome.frames, 20000);
    EXPECT_LE(outcome.records, 1000);
}

} // namespace
