// SPDX-License-Identifier: MIT
// Passes: the gap value and the splitting of a sequence of records.
#include "core/passes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ardune {
namespace {

// Tests how the pass gap is read from text and how a PassSplitter marks the records that start a
// new pass. Times that cannot be read never start a pass; they join the pass before. The gap is
// measured from the last readable time, and a step backwards also starts a pass. Reset returns the
// splitter to its first-record state. Each case runs a fresh splitter through one sequence of
// times.
TEST(PassGap, DecimalMinutesAboveZeroWithAPoint)
{
    struct Case {
        const char* text;
        std::optional<double> minutes;
    };
    // Only plain decimal numbers above zero are accepted, with an optional point that may lead or
    // trail. Zero, signs, exponents, commas, surrounding spaces, nan or inf, a lone point, a
    // second point and hex all give nullopt.
    const Case cases[] = {
        {"20", 20},
        {"7.5", 7.5},
        {"0.25", 0.25},
        {".5", 0.5},
        {"5.", 5},
        {"0", std::nullopt},
        {"0.0", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"7,5", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePassGapMinutes(c.text), c.minutes) << '"' << c.text << '"';
}

// Which records of a sequence start a pass.
std::vector<bool> Starts(const std::vector<std::string>& times, double gapMinutes = kDefaultPassGapMinutes)
{
    // A fresh splitter for each sequence, so the first record of every sequence starts a pass.
    PassSplitter splitter(gapMinutes);
    std::vector<bool> starts;
    for (const std::string& time : times)
        starts.push_back(splitter.StartsPass(time));
    return starts;
}

// With the default gap, these cases take 20 minutes apart to be the same pass and 20:01 to be a
// new one, so a pass breaks only when the gap is strictly exceeded.
TEST(Passes, ANewPassAfterMoreThanTheGapSinceTheLastReadableTime)
{
    struct Case {
        const char* what;
        std::vector<std::string> times;
        std::vector<bool> starts;
        double gap = kDefaultPassGapMinutes;
    };
    // The unreadable case shows that the form with a non-breaking space between date and time is
    // not read. The last record, at 10:21, starts a pass because it is 21 minutes after 10:00.
    // With a 0.5-minute gap, 30 s stays in the pass but 31 s (10:00:30 to 10:01:01) does not.
    // Across midnight, 23:55 to 00:10 is 15 minutes and stays in the pass, while 00:10 to 00:40 is
    // 30 minutes and starts a new one.
    const Case cases[] = {
        {"exactly the gap apart: one pass", {"2026-03-01 10:00:00", "2026-03-01 10:20:00"}, {true, false}},
        {"a second more: two", {"2026-03-01 10:00:00", "2026-03-01 10:20:01"}, {true, true}},
        {"each step within the gap, the whole far beyond it",
         {"2026-03-01 10:00:00", "2026-03-01 10:15:00", "2026-03-01 10:30:00", "2026-03-01 10:45:00"},
         {true, false, false, false}},
        {"unreadable times stay in the pass before; the gap runs from the last readable time",
         {"2026-03-01 10:00:00", "", "2018-0",
          "2026-03-01\xA0"
          "10:25:00",
          "2026-03-01 10:21:00"},
         {true, false, false, false, true}},
        {"unreadable at the start: the first record starts the pass, the first time joins it",
         {"", "garbage", "2026-03-01 10:00:00", "2026-03-01 10:05:00"},
         {true, false, false, false}},
        {"a jump back in time is a gap too",
         {"2026-03-01 10:00:00", "2026-03-01 09:00:00", "2026-03-01 09:10:00"},
         {true, true, false}},
        {"the ISO form with T is read", {"2026-03-01T10:00:00", "2026-03-01 11:00:00"}, {true, true}},
        {"a gap in fractions of a minute",
         {"2026-03-01 10:00:00", "2026-03-01 10:00:30", "2026-03-01 10:01:01"},
         {true, false, true},
         0.5},
        {"across midnight and a month's end",
         {"2026-02-28 23:55:00", "2026-03-01 00:10:00", "2026-03-01 00:40:00"},
         {true, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Starts(c.times, c.gap), c.starts) << c.what;
}

TEST(Passes, ResetStartsOver)
{
    PassSplitter splitter;
    EXPECT_TRUE(splitter.StartsPass("2026-03-01 10:00:00"));
    EXPECT_FALSE(splitter.StartsPass("2026-03-01 10:01:00"));
    // After Reset the next readable time starts a pass again, however close it is to the time
    // before.
    splitter.Reset();
    EXPECT_TRUE(splitter.StartsPass("2026-03-01 10:02:00"));
    // An unreadable time right after a pass start joins that pass.
    EXPECT_FALSE(splitter.StartsPass(""));
    EXPECT_EQ(splitter.gapMinutes(), kDefaultPassGapMinutes);
}

} // namespace
} // namespace ardune
