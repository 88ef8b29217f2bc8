// SPDX-License-Identifier: MIT
// The values of derived channels against values worked out by hand.
#include "derived/derived_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace ardune {
namespace {

// Checks the derived-channel evaluator against values worked out by hand. Each test parses a text
// of channel definitions, builds a DerivedEvaluator from it, and feeds it a current record and
// optionally the previous one. It then compares every derived slot with an expected array in which
// NaN means "no value". The cases cover normal values, the first record of a pass, division by
// zero, non-finite inputs, hand-made channels with bad expressions or ids, and evaluators running
// at the same time on separate threads.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
using Values = std::array<double, kChannelCount>;
using Derived = std::array<double, kMaxDerivedChannels>;

// Channels are written as "dN", a quoted name, a unit and an expression. In an expression, cN
// reads channel N of the current record, pN reads channel N of the previous record, and dN reads
// another derived channel. A "const" line names a number that later expressions can use, as d5
// does with CAPACITY_MAH.
constexpr const char* kPowerFile = "d1 \"Solar Power Total\" mW c31 + c35 + c39 + c43\n"
                                   "d2 \"Magn Field\" nT sqrt(c97^2 + c98^2 + c99^2)\n"
                                   "d3 \"Battery 1 Power\" W c45 * c46\n"
                                   "d4 \"CPU Busy\" % 100 * (1 - (c58 - p58) / (c55 + c56 + c57 + c58 - p55 - p56 - "
                                   "p57 - p58))\n"
                                   "const CAPACITY_MAH 1800\n"
                                   "d5 \"Battery 1 Charge\" % 100 * c48 / CAPACITY_MAH\n";

// Builds an evaluator and fails the test if the text has parse problems. The message after
// EXPECT_TRUE is evaluated only when the check fails, so front() is called only when problems is
// not empty.
DerivedEvaluator EvaluatorOf(const std::string& text)
{
    const DerivedFile file = ParseDerived(text);
    EXPECT_TRUE(file.problems.empty()) << file.problems.front();
    return DerivedEvaluator(file);
}

// Every slot starts at -1, which no expected value here uses. A slot the evaluator leaves
// unwritten therefore fails the comparison instead of passing as NaN. A null previous stands for
// the first record of a pass.
Derived Evaluate(DerivedEvaluator& evaluator, const Values& current, const Values* previous)
{
    Derived out;
    out.fill(-1);
    evaluator.Evaluate(current, previous ? previous->data() : nullptr, out);
    return out;
}

// gtest's EXPECT_EQ cannot say NaN == NaN.
void ExpectSameValues(const Derived& actual, const Derived& expected, const std::string& what)
{
    // Walks every slot, including ids with no channel, so each empty id must come out as NaN.
    for (std::size_t k = 0; k < actual.size(); ++k) {
        if (std::isnan(expected[k]))
            EXPECT_TRUE(std::isnan(actual[k])) << what << ": d" << k + 1 << " = " << actual[k];
        else
            EXPECT_DOUBLE_EQ(actual[k], expected[k]) << what << ": d" << k + 1;
    }
}

// Builds an expected array from (id, value) pairs. Ids are 1-based and stored at id - 1, and every
// id not listed expects no value.
Derived Expected(std::initializer_list<std::pair<int, double>> values)
{
    Derived out;
    out.fill(kNoValue);
    for (const auto& [id, value] : values)
        out[static_cast<std::size_t>(id - 1)] = value;
    return out;
}

// By hand: d1 = 1.5 + 2 - 0.5 + 4 = 7. d2 = sqrt(9 + 16 + 144) = 13. d3 = 4 * -0.25 = -1. d5 = 100
// * 900 / 1800 = 50. For d4, the counter sums are 400 now and 340 before, so 60 moved, of which
// c58 moved 40; 100 * (1 - 40 / 60) = 100/3.
TEST(DerivedValues, TheTeamsChannelsByHand)
{
    Values previous{};
    Values current{};
    current[31] = 1.5, current[35] = 2, current[39] = -0.5, current[43] = 4; // solar panels, mW
    current[97] = 3, current[98] = -4, current[99] = 12;                     // magnetometer, nT
    current[45] = 4, current[46] = -0.25;                                    // battery 1: V, A
    previous[55] = 100, previous[56] = 20, previous[57] = 20, previous[58] = 200;
    current[55] = 110, current[56] = 20, current[57] = 30, current[58] = 240; // 60 jiffies, 40 idle
    current[48] = 900;                                                        // mAh
    DerivedEvaluator evaluator = EvaluatorOf(kPowerFile);
    ExpectSameValues(Evaluate(evaluator, current, &previous),
                     Expected({{1, 7}, {2, 13}, {3, -1}, {4, 100.0 / 3}, {5, 50}}), "within a pass");
    // At a pass's first record a channel reading pN has no value; the rest do.
    ExpectSameValues(Evaluate(evaluator, current, nullptr), Expected({{1, 7}, {2, 13}, {3, -1}, {5, 50}}),
                     "first of a pass");
    // Counters that did not move: 0 / 0 is no value.
    ExpectSameValues(Evaluate(evaluator, current, &current), Expected({{1, 7}, {2, 13}, {3, -1}, {5, 50}}),
                     "no counter moved");
    // A value without one among the inputs.
    Values missing = current;
    // A NaN in c35 takes away d1, and the infinite c97 takes away d2, so a non-finite input counts
    // as no value. The derived channels that do not read either input keep their values.
    missing[35] = kNoValue;
    missing[97] = std::numeric_limits<double>::infinity();
    ExpectSameValues(Evaluate(evaluator, missing, &previous), Expected({{3, -1}, {4, 100.0 / 3}, {5, 50}}),
                     "NaN and infinite inputs");
}

// A derived channel may read one defined later in the text with a higher id: d2 reads d7. Ids the
// file leaves out, such as d1 or d5, must stay empty.
TEST(DerivedValues, NoValueSpreadsAndIdsWithoutAChannelStayEmpty)
{
    DerivedEvaluator evaluator = EvaluatorOf("d7 \"Step\" - c1 - p1\n"
                                             "d2 \"Twice\" - 2 * d7\n"
                                             "d9 \"Inverse\" - 1 / c2\n"
                                             "d3 \"Sign\" - c3 > 0 ? 1 : -1\n"
                                             "d4 \"Log\" - ln(c4)\n"
                                             "d50 \"Last\" - sum(c1, c2, c3) / 3\n");
    // First pass: d7 = 4 - 1 = 3, d2 = 2 * 3 = 6, and d3 = 1 because 2 > 0. d50 = (4 + 0 + 2) / 3
    // = 2. d9 = 1/0 and d4 = ln(-1) give no value.
    Values previous{};
    previous[1] = 1;
    Values current{};
    current[1] = 4, current[2] = 0, current[3] = 2, current[4] = -1;
    ExpectSameValues(Evaluate(evaluator, current, &previous), Expected({{7, 3}, {2, 6}, {3, 1}, {50, 2}}),
                     "1/0 and ln(-1) have no value");
    // Second pass: there is no previous record, so d7 and through it d2 have no value. d9 = 1/0.5
    // = 2 and d4 = ln(e^2) = 2. The NaN in c3 empties both d3 and d50.
    current[2] = 0.5, current[3] = kNoValue, current[4] = std::exp(2.0);
    // A comparison with NaN would give -1: an input without value gives no value instead.
    ExpectSameValues(Evaluate(evaluator, current, nullptr), Expected({{9, 2}, {4, 2}}), "first of a pass");
}

TEST(DerivedValues, AHandMadeFileWithABadExpressionHasNoValueThere)
{
    // Channels pushed straight into the parsed file skip the parser's checks. The evaluator must
    // then cope with the expression "c1 = 5", which it cannot evaluate, and with id 60.
    DerivedFile file = ParseDerived("d1 \"One\" - c1 + 1\nd2 \"Two\" - d1 * 2\n");
    file.channels.push_back({3, "Bad", "", DisplayFormat::Fixed2, "c1 = 5", 3, false});
    file.channels.push_back({60, "Out of range", "", DisplayFormat::Fixed2, "1", 4, false});
    DerivedEvaluator evaluator(file);
    Values current{};
    current[1] = 2;
    // d1 = 2 + 1 = 3 and d2 = 3 * 2 = 6. The bad channel d3 and the channel with id 60 give
    // nothing.
    ExpectSameValues(Evaluate(evaluator, current, nullptr), Expected({{1, 3}, {2, 6}}), "hand-made");
    EXPECT_EQ(current[1], 2); // bound to copies: the caller's values are never written
}

// Two evaluators built from the same const DerivedFile run at once on two threads. Each must give,
// record for record, what a single evaluator gives when run alone.
TEST(DerivedValues, EvaluatorsRunSideBySideInThreads)
{
    const DerivedFile file = ParseDerived(kPowerFile);
    std::vector<Values> records(500);
    // The records are varied, deterministic values: each channel differs and each record is
    // shifted by its index, so the pN terms see real changes.
    for (std::size_t i = 0; i < records.size(); ++i)
        for (std::size_t ch = 0; ch < kChannelCount; ++ch)
            records[i][ch] = static_cast<double>((i * 7919 + ch * 104729) % 1000) + static_cast<double>(i);
    // Each run has its own evaluator and walks the records in order, passing the record before as
    // the previous one. The first record gets null, as at the start of a pass.
    const auto run = [&file, &records](std::vector<Derived>& out) {
        DerivedEvaluator evaluator(file);
        out.resize(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            evaluator.Evaluate(records[i], i > 0 ? records[i - 1].data() : nullptr, out[i]);
    };
    std::vector<Derived> alone;
    run(alone);
    std::array<std::vector<Derived>, 2> together;
    std::thread other([&] { run(together[1]); });
    run(together[0]);
    other.join();
    for (const std::vector<Derived>& results : together)
        for (std::size_t i = 0; i < records.size(); ++i)
            ExpectSameValues(results[i], alone[i], "record " + std::to_string(i));
}

} // namespace
} // namespace ardune
