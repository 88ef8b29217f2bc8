// SPDX-License-Identifier: MIT
// The demo captures in samples/ must stay readable and plausible.
#include "core/kiss_reader.h"
#include "tests/support/recording_hooks.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Samples, TwoPassesOfSixtyFramesTenSecondsApart)
{
    auto state = std::make_unique<ardune::DecoderState>();
    ardune::testing::RecordingHooks hooks;
    state->ClearRecords();
    ardune::DecodeKissFile(*state, hooks, ARDUNE_SAMPLES "/pass1.kss");
    ardune::DecodeKissFile(*state, hooks, ARDUNE_SAMPLES "/pass2.kss");
    ASSERT_EQ(state->RecordCount, 120);
    EXPECT_EQ(state->Records[1].RxTime, "2026-03-01 14:05:09");
    EXPECT_EQ(state->Records[2].RxTime, "2026-03-01 14:05:19");
    EXPECT_EQ(state->Records[1].Call0, "DL1ABC:3");
    for (int r = 1; r <= 120; ++r) {
        const auto& v = state->Records[static_cast<std::size_t>(r)].Value;
        EXPECT_NEAR(v[15], 3.3, 0.1) << r; // bus 3v3
        EXPECT_NEAR(v[7], 5.0, 0.1) << r;  // payload 5v0
        EXPECT_GT(v[1], 3.0) << r;
    }
    EXPECT_LT(state->Records[1].Value[54], state->Records[120].Value[54]); // counters rise
    EXPECT_EQ(hooks.calls.size(), 120u + 6u);                              // plus the text beacons
}
