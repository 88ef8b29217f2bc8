// SPDX-License-Identifier: MIT
#include "derived/expression.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

namespace ardune::derived {
namespace {

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// The names in `expression` that could be muParser identifiers, each once.
// Only names the scope knows get bound; muParser itself decides what the
// text means and names anything it does not know.
std::vector<std::string> CandidateNames(std::string_view expression)
{
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < expression.size()) {
        if (!IsNameChar(expression[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < expression.size() && IsNameChar(expression[i]))
            ++i;
        if (IsNameStart(expression[start]))
            names.emplace_back(expression.substr(start, i - start));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The offset of an assignment's '=' (not part of ==, <=, >= or !=), or npos.
std::size_t AssignmentOffset(std::string_view expression)
{
    for (std::size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] != '=')
            continue;
        const char before = i > 0 ? expression[i - 1] : ' ';
        const char after = i + 1 < expression.size() ? expression[i + 1] : ' ';
        if (after == '=') {
            ++i; // "==" or "<=" etc.: skip the pair
            continue;
        }
        if (before != '<' && before != '>' && before != '!')
            return i;
    }
    return std::string_view::npos;
}

// The offset of the first ',' outside every parenthesis, or the end.
std::size_t TopLevelCommaOffset(std::string_view expression)
{
    int depth = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] == '(')
            ++depth;
        else if (expression[i] == ')')
            --depth;
        else if (expression[i] == ',' && depth <= 0)
            return i;
    }
    return expression.size();
}

// muParser's message without its own position ("... found at position 4."),
// which counts in the expression, not in the line.
std::string WithoutPosition(std::string message)
{
    static constexpr std::string_view kMarkers[] = {" found at position ", " at expression position ", " at position ",
                                                    " (position: "};
    for (const std::string_view marker : kMarkers) {
        const std::size_t at = message.find(marker);
        if (at == std::string::npos)
            continue;
        std::size_t end = at + marker.size();
        while (end < message.size() && ((message[end] >= '0' && message[end] <= '9') || message[end] == '-'))
            ++end;
        if (end < message.size() && message[end] == ')')
            ++end;
        message.erase(at, end - at);
        break;
    }
    while (!message.empty() && (message.back() == '.' || message.back() == ' '))
        message.pop_back();
    return message;
}

void Bind(mu::Parser& parser, const std::string& name, const ExpressionScope& scope, ExpressionSlots& slots)
{
    if (const int n = NumberedName(name, 'c'); n >= 0 && n < kChannelCount)
        parser.DefineVar(name, &slots.current[static_cast<std::size_t>(n)]);
    else if (const int m = NumberedName(name, 'p'); m >= 0 && m < kChannelCount)
        parser.DefineVar(name, &slots.previous[static_cast<std::size_t>(m)]);
    else if (const int k = NumberedName(name, 'd'); k >= 1 && k <= kMaxDerivedChannels) {
        if (scope.derivedDefined[static_cast<std::size_t>(k - 1)])
            parser.DefineVar(name, &slots.derived[static_cast<std::size_t>(k - 1)]);
    } else if (scope.constants) {
        if (const auto constant = scope.constants->find(name); constant != scope.constants->end())
            parser.DefineConst(name, constant->second);
    }
}

// The slots an expression reads: the variables muParser found in it.
void CollectUse(const mu::Parser& parser, ExpressionUse& use)
{
    use = {};
    for (const auto& entry : parser.GetUsedVar()) {
        const std::string& name = entry.first;
        if (const int n = NumberedName(name, 'c'); n >= 0)
            use.current.push_back(n);
        else if (const int m = NumberedName(name, 'p'); m >= 0)
            use.previous.push_back(m);
        else if (const int k = NumberedName(name, 'd'); k >= 1)
            use.derived.push_back(k - 1);
    }
}

} // namespace

int NumberedName(std::string_view name, char prefix)
{
    if (name.size() < 2 || name.size() > 4 || name[0] != prefix || (name[1] == '0' && name.size() > 2))
        return -1;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    return error == std::errc() && end == name.data() + name.size() && number >= 0 ? number : -1;
}

bool IsFunctionName(std::string_view name)
{
    static const std::set<std::string, std::less<>> functions = [] {
        std::set<std::string, std::less<>> all;
        const mu::Parser parser;
        for (const auto& entry : parser.GetFunDef())
            all.insert(entry.first);
        return all;
    }();
    return functions.contains(name);
}

bool CompileExpression(mu::Parser& parser, const std::string& expression, const ExpressionScope& scope,
                       ExpressionSlots& slots, ExpressionUse& use, ExpressionProblem& problem)
{
    use = {};
    if (const std::size_t at = AssignmentOffset(expression); at != std::string_view::npos) {
        problem = {at, "assignment (=) is not allowed", {}};
        return false;
    }
    try {
        parser.ClearConst(); // no _pi (cut short in some builds) or _e: constants come from the file
        parser.ClearVar();
        for (const std::string& name : CandidateNames(expression))
            Bind(parser, name, scope, slots);
        parser.SetExpr(expression);
        parser.Eval(); // compiles, naming what is wrong with the text
        if (parser.GetNumResults() != 1) {
            problem = {TopLevelCommaOffset(expression), "several results (a comma outside a function's arguments)", {}};
            return false;
        }
        // muParser's list of the names used drops the compiled form, so the
        // expression is compiled once more, for every later Eval to reuse.
        CollectUse(parser, use);
        parser.Eval();
        return true;
    } catch (const mu::Parser::exception_type& error) {
        const int pos = error.GetPos();
        problem.offset = std::min(pos < 0 ? expression.size() : static_cast<std::size_t>(pos), expression.size());
        problem.reason = WithoutPosition(error.GetMsg());
        problem.unknownName = error.GetCode() == mu::ecUNASSIGNABLE_TOKEN ? error.GetToken() : std::string();
        return false;
    }
}

} // namespace ardune::derived
