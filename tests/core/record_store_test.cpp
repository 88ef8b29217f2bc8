// SPDX-License-Identifier: MIT
#include "decoder_state.h"

#include <gtest/gtest.h>

#include <memory>

using ardune::DecoderState;

TEST(RecordStore, CountIsUnsetUntilFirstClear)
{
    auto state = std::make_unique<DecoderState>();
    EXPECT_FALSE(state->RecordCount.has_value());
    EXPECT_EQ(state->Count(), 0);
    EXPECT_EQ(ardune::RecordCountText(*state), "");
    state->ClearRecords();
    EXPECT_EQ(ardune::RecordCountText(*state), "0");
}

TEST(RecordStore, AddRecordWorksOnUnsetCount)
{
    auto state = std::make_unique<DecoderState>();
    EXPECT_EQ(state->AddRecord(), 1);
    EXPECT_EQ(state->RecordCount, 1);
}

TEST(RecordStore, StopsAtThousandRecords)
{
    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    for (int i = 1; i <= 1000; ++i)
        ASSERT_EQ(state->AddRecord(), i);
    EXPECT_EQ(state->AddRecord(), std::nullopt);
    EXPECT_EQ(state->AddRecord(), std::nullopt);
    EXPECT_EQ(state->RecordCount, 1000);
}

TEST(RecordStore, ClearKeepsSlotContents)
{
    auto state = std::make_unique<DecoderState>();
    const int slot = *state->AddRecord();
    state->Records[slot].Header = "old";
    state->Records[slot].Value[5] = 1.5;
    state->ClearRecords();
    EXPECT_EQ(state->RecordCount, 0);
    EXPECT_EQ(state->Records[1].Header, "old");
    EXPECT_EQ(state->Records[1].Value[5], 1.5);
}
