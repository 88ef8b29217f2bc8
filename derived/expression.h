// SPDX-License-Identifier: MIT
// One derived channel's expression in a muParser parser: the names it uses
// bound to slots, compiled once. Shared by the file's checks and the
// evaluator, so both accept exactly the same expressions.
#pragma once

#include "core/decoder_state.h"
#include "derived/derived_file.h"

#include <muParser.h>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardune::derived {

// Where the names of expressions point: the current record's values (cN), the
// record before's (pN) and the derived values computed so far (dK at K-1).
struct ExpressionSlots {
    std::array<double, kChannelCount> current{};
    std::array<double, kChannelCount> previous{};
    std::array<double, kMaxDerivedChannels> derived{};
};

// The slots an expression reads, by index into each array of ExpressionSlots.
struct ExpressionUse {
    std::vector<int> current;
    std::vector<int> previous;
    std::vector<int> derived;
};

// Why an expression was refused, at a byte offset into it.
struct ExpressionProblem {
    std::size_t offset = 0;
    std::string reason;
    std::string unknownName; // the name muParser did not know, if that was the reason
};

// What an expression may name besides c0..c99 and p0..p99.
struct ExpressionScope {
    std::array<bool, kMaxDerivedChannels> derivedDefined{};                // dK defined at K-1
    const std::map<std::string, double, std::less<>>* constants = nullptr; // by name
};

// Prepares `parser` for `expression`: muParser's own constants (_pi, _e)
// removed, the names the expression uses that `scope` knows bound to
// `slots` (constants as constants), the expression compiled. Returns
// whether it compiled to a single result without an assignment; otherwise
// fills `problem` (muParser's words for its syntax errors, the position
// part of them left to the caller's column). Fills `use` with the slots
// the expression reads.
bool CompileExpression(mu::Parser& parser, const std::string& expression, const ExpressionScope& scope,
                       ExpressionSlots& slots, ExpressionUse& use, ExpressionProblem& problem);

// Whether `name` is one of muParser's function names (sin, sum, ...).
bool IsFunctionName(std::string_view name);

// The channel K of "cK"/"pK"/"dK" names (prefix and digits only, no leading
// zero): its number, or -1 for any other text.
int NumberedName(std::string_view name, char prefix);

} // namespace ardune::derived
