// SPDX-License-Identifier: MIT
// The reader on real ground-station captures of other satellites (see
// tests/data/realdata/README.md for their sources). None holds a telemetry
// frame, so they exercise framing, escapes, timestamps and source calls.
#include "core/kiss_reader.h"
#include "tests/support/recording_hooks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Known facts for one capture: timestamp frames, data frames, a histogram of data frame lengths,
// the RxTime left in the state at the end, and the source call of the last data frame.
struct CaptureFacts {
    const char* file;
    int timestamps;
    int dataFrames;
    std::map<int, int> dataLengths; // length -> number of data frames
    const char* lastRxTime;
    std::string lastCall;
};

// Filled by the observer callback while one capture is decoded, then compared field by field with
// CaptureFacts.
struct Observed {
    int timestamps = 0;
    int dataFrames = 0;
    std::map<int, int> dataLengths;
    std::vector<std::string> rxTimes;
};

const std::string kOn01seHalved = {'(', '\'', '\x18', '\x18', '*', '"'}; // "ON01SE" halved, ties to even

TEST(RealCaptures, FramesKindsTimesAndCalls)
{
    // Calls are six characters, padded with blanks where shorter. The last capture has no
    // timestamp frames, so its final RxTime is expected to stay empty.
    const CaptureFacts captures[] = {
        {"csim_k4kdr_05122018_1549.kss", 22, 22, {{132, 11}, {271, 2}, {273, 9}}, "2018-12-05 15:54:15", "CQ    "},
        {"csim_k4kdr_07122018_0306.kss", 24, 24, {{132, 13}, {273, 11}}, "2018-12-07 03:15:47", "CSIM  "},
        {"csim_w0dhb_31012019_0424.kss",
         58,
         58,
         {{7, 1},  {8, 2},  {9, 3},  {10, 1}, {11, 3}, {12, 2}, {13, 1},   {14, 1}, {16, 1},
          {22, 2}, {23, 2}, {24, 2}, {26, 2}, {27, 3}, {28, 1}, {31, 1},   {35, 2}, {36, 2},
          {37, 1}, {38, 1}, {42, 1}, {46, 1}, {54, 1}, {57, 1}, {132, 11}, {273, 9}},
         "2019-01-31 17:29:42",
         "& pz\x16`"},
        {"qb01_tartu_17052017_0634.kss", 0, 83, {{7, 1}, {10, 1}, {82, 81}}, "", kOn01seHalved},
    };
    for (const CaptureFacts& c : captures) {
        SCOPED_TRACE(c.file);
        auto state = std::make_unique<ardune::DecoderState>();
        ardune::testing::RecordingHooks hooks;
        Observed seen;
        // The observer runs once per frame handed on. A frame starting with kTimestampCommand
        // counts as a timestamp and records the RxTime just set. Any other frame counts as data
        // under its FrameLen.
        ardune::KissStreamDecoder decoder(*state, hooks, [&seen](std::uint64_t, const ardune::DecoderState& s) {
            if (s.FrameBuf[0] == ardune::kTimestampCommand) {
                ++seen.timestamps;
                seen.rxTimes.push_back(s.RxTime);
            } else {
                ++seen.dataFrames;
                ++seen.dataLengths[s.FrameLen];
            }
        });
        const std::string path = std::string(ARDUNE_TEST_DATA) + "/realdata/" + c.file;
        // The file is fed piece by piece, so frames that cross a chunk boundary must be rejoined
        // by the decoder. ASSERT ends this capture's checks if the file cannot be read.
        ASSERT_TRUE(
            ardune::ReadFileChunks(path, [&decoder](std::span<const std::uint8_t> chunk) { decoder.Feed(chunk); }));

        EXPECT_EQ(seen.timestamps, c.timestamps);
        EXPECT_EQ(seen.dataFrames, c.dataFrames);
        EXPECT_EQ(seen.dataLengths, c.dataLengths);
        EXPECT_EQ(state->RxTime, c.lastRxTime);
        // Every stamp must be exactly 19 characters, date and time to the second, whatever length
        // the capture wrote.
        for (const std::string& t : seen.rxTimes)
            EXPECT_EQ(t.size(), 19u) << t; // long stamps are cut after the seconds
        // The hooks record one call per data frame and none per timestamp frame, so the two counts
        // must match.
        ASSERT_EQ(hooks.calls.size(), static_cast<std::size_t>(c.dataFrames));
        EXPECT_EQ(hooks.calls.back(), c.lastCall);
        // Nothing here calls ClearRecords and no frame adds a record, so the count stays unset
        // rather than 0.
        EXPECT_EQ(state->RecordCount, std::nullopt); // no telemetry frame in any
    }
}

TEST(RealCaptures, UnshiftedCallsRoundHalvesToEven)
{
    auto state = std::make_unique<ardune::DecoderState>();
    ardune::testing::RecordingHooks hooks;
    // DecodeKissFile reads the whole capture in one call, without the chunk callback used above.
    ardune::DecodeKissFile(*state, hooks, std::string(ARDUNE_TEST_DATA) + "/realdata/qb01_tartu_17052017_0634.kss");
    int on01se = 0;
    for (const std::string& call : hooks.calls)
        on01se += call == kOn01seHalved ? 1 : 0;
    // 81 is the count of 82-byte data frames listed for this capture above.
    EXPECT_GE(on01se, 81);
}

} // namespace
