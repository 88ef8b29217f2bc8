// SPDX-License-Identifier: MIT
#include "derived/derived_values.h"

#include "derived/expression.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace ardune {
namespace {

// NaN stands for "no value" throughout: Evaluate tests inputs with isnan, so a missing value in
// any slot a channel reads leaves that channel without a value too.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

// The parsers bind their names to addresses inside `slots`, so this block lives on the heap behind
// compiled_ and never moves while the parsers exist.
struct DerivedEvaluator::Compiled {
    // One channel ready to evaluate: its parser and the slots it reads.
    struct Channel {
        std::size_t index = 0; // K-1
        bool ok = false;
        bool usesPrevious = false;
        // Every pointer here points into `slots` of the same Compiled, so it stays valid for the
        // evaluator's whole life.
        std::vector<const double*> inputs; // every slot it reads, checked for a value first
        mu::Parser parser;
    };
    derived::ExpressionSlots slots;
    std::vector<Channel> channels; // in file order: a dK before its users
    std::vector<int> current;      // the channels any expression reads, each once
    std::vector<int> previous;     // the same for pN
};

DerivedEvaluator::DerivedEvaluator(const DerivedFile& file) : compiled_(std::make_unique<Compiled>())
{
    Compiled& c = *compiled_;
    c.channels.reserve(file.channels.size()); // the parsers must not move: muParser keeps pointers into them
    const std::map<std::string, double, std::less<>> constants(file.constants.begin(), file.constants.end());
    derived::ExpressionScope scope;
    scope.constants = &constants;
    for (const DerivedChannel& channel : file.channels) {
        // An id outside 1..kMaxDerivedChannels gets no entry, so its out slot stays NaN on every
        // Evaluate.
        if (channel.id < 1 || channel.id > kMaxDerivedChannels)
            continue;
        // Because of the reserve above, at most file.channels.size() entries are added and none
        // reallocates.
        Compiled::Channel& compiled = c.channels.emplace_back();
        compiled.index = static_cast<std::size_t>(channel.id - 1);
        derived::ExpressionUse use;
        derived::ExpressionProblem problem;
        compiled.ok = derived::CompileExpression(compiled.parser, channel.expression, scope, c.slots, use, problem);
        // Set only after compiling, so an expression can bind dK only for channels earlier in the
        // file. It is set even when compiling failed, so a later user of that dK compiles but
        // always reads NaN.
        scope.derivedDefined[compiled.index] = true;
        compiled.usesPrevious = !use.previous.empty();
        for (const int i : use.current)
            compiled.inputs.push_back(&c.slots.current[static_cast<std::size_t>(i)]);
        for (const int i : use.previous)
            compiled.inputs.push_back(&c.slots.previous[static_cast<std::size_t>(i)]);
        for (const int i : use.derived)
            compiled.inputs.push_back(&c.slots.derived[static_cast<std::size_t>(i)]);
        c.current.insert(c.current.end(), use.current.begin(), use.current.end());
        c.previous.insert(c.previous.end(), use.previous.begin(), use.previous.end());
    }
    // Sorted and deduplicated, so Evaluate copies each read channel once per record, however many
    // expressions name it.
    for (std::vector<int>* list : {&c.current, &c.previous}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    c.slots.derived.fill(kNoValue);
}

DerivedEvaluator::~DerivedEvaluator() = default;

void DerivedEvaluator::Evaluate(std::span<const double, kChannelCount> current, const double* previous,
                                std::span<double, kMaxDerivedChannels> out)
{
    Compiled& c = *compiled_;
    // Only channels some expression reads are copied; the other slots are never read.
    for (const int i : c.current)
        c.slots.current[static_cast<std::size_t>(i)] = current[static_cast<std::size_t>(i)];
    for (const int i : c.previous)
        c.slots.previous[static_cast<std::size_t>(i)] = previous ? previous[i] : kNoValue;
    std::fill(out.begin(), out.end(), kNoValue);
    for (Compiled::Channel& channel : c.channels) {
        double value = kNoValue;
        // A channel is evaluated only when it compiled and every slot it reads has a value; e.g.
        // d2 = c5 - p5 at a pass's first record (previous is nullptr) gets NaN without calling the
        // parser.
        const bool hasInputs = channel.ok && (previous || !channel.usesPrevious) &&
                               std::none_of(channel.inputs.begin(), channel.inputs.end(),
                                            [](const double* input) { return std::isnan(*input); });
        if (hasInputs) {
            try {
                value = channel.parser.Eval();
            } catch (const mu::Parser::exception_type&) {
                value = kNoValue;
            }
            // A result such as 1/0 (infinite) is stored as no value, so out never holds an
            // infinity.
            if (!std::isfinite(value))
                value = kNoValue;
        }
        // Written to the slot as well, so later channels in file order that read this dK see this
        // record's value.
        c.slots.derived[channel.index] = value;
        out[channel.index] = value;
    }
}

} // namespace ardune
