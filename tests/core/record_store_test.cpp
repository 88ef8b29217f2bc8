// SPDX-License-Identifier: MIT
#include "core/decoder_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using ardune::DecoderState;

// A fresh state has no count: Count() reads it as 0, but RecordCountText gives empty text. Only
// ClearRecords turns it into 0, which shows as "0".
TEST(RecordStore, CountIsUnsetUntilFirstClear)
{
    auto state = std::make_unique<DecoderState>();
    EXPECT_FALSE(state->RecordCount.has_value());
    EXPECT_EQ(state->Count(), 0);
    EXPECT_EQ(ardune::RecordCountText(*state), "");
    state->ClearRecords();
    EXPECT_EQ(ardune::RecordCountText(*state), "0");
}

// AddRecord treats an unset count as 0, so the first record goes to slot 1.
TEST(RecordStore, AddRecordWorksOnUnsetCount)
{
    auto state = std::make_unique<DecoderState>();
    EXPECT_EQ(state->AddRecord(), 1);
    EXPECT_EQ(state->RecordCount, 1);
}

// Slots are numbered from 1 and hold at most 1000 records. Once full, every further AddRecord
// returns nullopt and leaves the count at 1000.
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

// ClearRecords resets only the count. Slot contents remain until a new record overwrites them.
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

// Stores records numbered 1..n (in Value[0]) the way the decoder does.
void AddNumbered(DecoderState& state, int from, int to)
{
    // Each record carries its number in Value[0] and "t<n>" in RxTime, so a test can tell which
    // record ended up in which slot.
    for (int i = from; i <= to; ++i) {
        const auto slot = state.AddRecord();
        // ASSERT inside a void helper returns only from the helper, so the calling test carries on
        // after a failure here.
        ASSERT_TRUE(slot.has_value());
        state.Records[static_cast<std::size_t>(*slot)].Value[0] = i;
        state.Records[static_cast<std::size_t>(*slot)].RxTime = "t" + std::to_string(i);
    }
}

// With KeepNewest set, adding past 1000 drops the oldest and keeps the slots oldest first. With
// 1001 added, slot 1 holds record 2 and slot 1000 holds 1001. With 2500 added, the slots hold 1501
// to 2500.
TEST(RecordStore, KeepNewestDropsTheOldest)
{
    struct Case {
        int added;
        int expectedFirst;
    };
    for (const Case c :
         {Case{999, 1}, Case{1000, 1}, Case{1001, 2}, Case{1002, 3}, Case{2500, 1501}, Case{3000, 2001}}) {
        auto state = std::make_unique<DecoderState>();
        state->ClearRecords();
        state->KeepNewest = true;
        AddNumbered(*state, 1, c.added);
        // The store holds at most 1000, so any larger number of additions still leaves a count of
        // 1000.
        const int count = std::min(c.added, 1000);
        EXPECT_EQ(state->Count(), count) << c.added;
        for (int slot = 1; slot <= count; ++slot) {
            ASSERT_EQ(state->Records[static_cast<std::size_t>(slot)].Value[0], c.expectedFirst + slot - 1)
                << c.added << " slot " << slot;
            ASSERT_EQ(state->Records[static_cast<std::size_t>(slot)].RxTime,
                      "t" + std::to_string(c.expectedFirst + slot - 1));
        }
    }
}

// After 1234 additions with KeepNewest, slot s holds record 234 + s, so slot 4 holds 238. Clearing
// and adding three records rewrites only slots 1 to 3.
TEST(RecordStore, ClearAfterDroppingStartsAtSlotOneAgain)
{
    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    state->KeepNewest = true;
    AddNumbered(*state, 1, 1234);
    state->ClearRecords();
    state->KeepNewest = false;
    AddNumbered(*state, 5001, 5003);
    EXPECT_EQ(state->Count(), 3);
    EXPECT_EQ(state->Records[1].Value[0], 5001);
    EXPECT_EQ(state->Records[3].Value[0], 5003);
    EXPECT_EQ(state->Records[4].Value[0], 238); // an old slot keeps its contents
    // 3 + 997 records fill the store to 1000. With KeepNewest off, the next addition is refused
    // instead of dropping the oldest.
    AddNumbered(*state, 5004, 6000);
    EXPECT_EQ(state->AddRecord(), std::nullopt); // the file rule again
}
