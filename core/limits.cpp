// SPDX-License-Identifier: MIT
#include "core/limits.h"

#include "core/kiss_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <system_error>

namespace ardune::limits {
namespace {

// Reading a limits file stops here: a real one is a few kilobytes.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;
// Bad lines listed one by one; a file of thousands (the wrong file picked)
// ends with one line that counts the rest.
constexpr std::size_t kMaxListedProblems = 100;
constexpr int kMaxPersist = 100000;

std::string LineText(int line, std::string_view what)
{
    return "line " + std::to_string(line) + ": " + std::string(what);
}

// Splits a line (its comment removed) at blanks and tabs.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\v\f", pos);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find_first_of(" \t\v\f", start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// A finite number in C notation with '.' whatever the locale; nullopt for
// anything else (nan, inf, 1e400, "3,15", "0x10").
std::optional<double> ParseNumber(std::string_view text)
{
    std::string_view digits = text;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A whole number within [low, high]; nullopt otherwise.
std::optional<int> ParseInt(std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// What is wrong with the order of the limits ("" when they are in order).
// Each red limit lies strictly beyond its yellow limit; no low limit lies
// above a high one (equal is allowed: a status channel with one good value).
std::string OrderProblem(const ChannelLimits& l, const std::array<std::string_view, 4>& text)
{
    if (l.redLow && l.yellowLow && *l.redLow >= *l.yellowLow)
        return "red limit " + std::string(text[0]) + " inside yellow limit " + std::string(text[1]);
    if (l.redHigh && l.yellowHigh && *l.redHigh <= *l.yellowHigh)
        return "red limit " + std::string(text[3]) + " inside yellow limit " + std::string(text[2]);
    const std::array<std::pair<const std::optional<double>*, int>, 2> lows{{{&l.redLow, 0}, {&l.yellowLow, 1}}};
    const std::array<std::pair<const std::optional<double>*, int>, 2> highs{{{&l.yellowHigh, 2}, {&l.redHigh, 3}}};
    for (const auto& [low, lowIndex] : lows)
        for (const auto& [high, highIndex] : highs)
            if (*low && *high && **low > **high)
                return "low limit " + std::string(text[lowIndex]) + " above high limit " + std::string(text[highIndex]);
    return {};
}

// One channel's line, already split into fields; sets `channel` and
// `limits`, or returns what is wrong with it.
std::string ParseLine(const std::vector<std::string_view>& fields, const ChannelList& list,
                      const ListedChannel*& channel, ChannelLimits& limits)
{
    if (fields.size() < 5)
        return "expected a channel and four limits, found " + std::to_string(fields.size()) + " fields";
    channel = list.Find(fields[0]);
    if (!channel)
        return "unknown channel " + std::string(fields[0]);
    std::array<std::optional<double>*, 4> sides{&limits.redLow, &limits.yellowLow, &limits.yellowHigh, &limits.redHigh};
    std::array<std::string_view, 4> texts{};
    for (std::size_t i = 0; i < sides.size(); ++i) {
        texts[i] = fields[i + 1];
        if (texts[i] == "-")
            continue;
        *sides[i] = ParseNumber(texts[i]);
        if (!*sides[i])
            return "not a number: " + std::string(texts[i]);
    }
    if (fields.size() > 6)
        return "unexpected " + std::string(fields[6]);
    if (fields.size() == 6) {
        constexpr std::string_view kPersist = "persist=";
        const std::optional<int> persist = fields[5].starts_with(kPersist)
                                               ? ParseInt(fields[5].substr(kPersist.size()), 1, kMaxPersist)
                                               : std::nullopt;
        if (!persist)
            return "expected persist=N (N from 1 to " + std::to_string(kMaxPersist) + "), found " +
                   std::string(fields[5]);
        limits.persist = *persist;
    }
    return OrderProblem(limits, texts);
}

// Collects the problems of a parse, listing at most kMaxListedProblems.
class ProblemList {
public:
    explicit ProblemList(std::vector<LineProblem>& out) : out_(out) {}
    void Add(int line, const std::string& what, bool warning = false)
    {
        if (listed_ < kMaxListedProblems) {
            out_.push_back({line, LineText(line, what), warning});
            ++listed_;
            return;
        }
        if (unlisted_++ == 0)
            firstUnlisted_ = line;
    }
    void Finish()
    {
        if (unlisted_ > 0)
            out_.push_back({firstUnlisted_, LineText(firstUnlisted_, "and " + std::to_string(unlisted_) +
                                                                         " more problems not listed")});
    }

private:
    std::vector<LineProblem>& out_;
    std::size_t listed_ = 0;
    std::size_t unlisted_ = 0;
    int firstUnlisted_ = 0;
};

// Applies one line of the file to `table`.
void ApplyLine(std::string_view line, int lineNumber, const ChannelList& list, LimitTable& table,
               std::array<int, kAllChannelCount>& lineOf, ProblemList& problems)
{
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty())
        return;
    const ListedChannel* channel = nullptr;
    ChannelLimits limits;
    if (const std::string problem = ParseLine(fields, list, channel, limits); !problem.empty()) {
        problems.Add(lineNumber, problem);
        return;
    }
    const auto slot = static_cast<std::size_t>(channel->index);
    if (lineOf[slot] != 0)
        problems.Add(lineNumber,
                     "channel " + channel->id + " listed again (first on line " + std::to_string(lineOf[slot]) +
                         "), this line applies",
                     true);
    lineOf[slot] = lineNumber;
    table.channels[slot] = limits;
}

// Where in `bytes` is something a text file does not hold (a NUL or another
// control character than tab, line and page breaks); npos for text.
std::size_t BinaryOffset(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            return i;
    }
    return std::string_view::npos;
}

// Reads at most `limit` bytes of the regular file `path` into `bytes`;
// returns the reason it could not ("" when read).
std::string ReadPrefix(const std::string& path, std::size_t limit, std::string& bytes)
{
    bytes.clear();
    std::string reason;
    ReadFileChunksWhile(
        path,
        [&bytes, limit](std::span<const std::uint8_t> chunk) {
            bytes.append(reinterpret_cast<const char*>(chunk.data()), std::min(chunk.size(), limit - bytes.size()));
            return bytes.size() < limit;
        },
        reason);
    return reason;
}

} // namespace

std::string_view StateName(State state)
{
    switch (state) {
    case State::Nominal:
        return "nominal";
    case State::YellowLow:
        return "yellow_low";
    case State::YellowHigh:
        return "yellow_high";
    case State::RedLow:
        return "red_low";
    case State::RedHigh:
        return "red_high";
    }
    return "nominal";
}

std::string_view StateCaption(State state)
{
    switch (state) {
    case State::Nominal:
        return "Nominal";
    case State::YellowLow:
        return "Yellow low";
    case State::YellowHigh:
        return "Yellow high";
    case State::RedLow:
        return "Red low";
    case State::RedHigh:
        return "Red high";
    }
    return "Nominal";
}

Severity SeverityOf(State state)
{
    switch (state) {
    case State::Nominal:
        break;
    case State::YellowLow:
    case State::YellowHigh:
        return Severity::Yellow;
    case State::RedLow:
    case State::RedHigh:
        return Severity::Red;
    }
    return Severity::Nominal;
}

State Classify(const ChannelLimits& limits, double value)
{
    // Only strictly beyond a limit counts, so each limit belongs to the range
    // inside it. A red limit lies beyond its yellow one, so a value equal to
    // it is already past the yellow limit.
    if (limits.redHigh && value > *limits.redHigh)
        return State::RedHigh;
    if (limits.redLow && value < *limits.redLow)
        return State::RedLow;
    if (limits.yellowHigh && value > *limits.yellowHigh)
        return State::YellowHigh;
    if (limits.yellowLow && value < *limits.yellowLow)
        return State::YellowLow;
    return State::Nominal; // NaN compares false everywhere
}

bool LimitTable::Empty() const
{
    for (const std::optional<ChannelLimits>& limits : channels)
        if (limits && (limits->redLow || limits->yellowLow || limits->yellowHigh || limits->redHigh))
            return false;
    return true;
}

State LimitTable::StateOf(int slot, double value) const
{
    if (slot < 0 || slot >= kAllChannelCount || !channels[static_cast<std::size_t>(slot)])
        return State::Nominal;
    return Classify(*channels[static_cast<std::size_t>(slot)], value);
}

LimitTable ParseLimits(std::string_view text, const ChannelList& list)
{
    LimitTable table;
    ProblemList problems(table.problems);
    std::array<int, kAllChannelCount> lineOf{}; // the line that set each slot (0: none)
    int lineNumber = 0;
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF"; // some editors start UTF-8 text with it
    std::size_t pos = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        ApplyLine(text.substr(pos, end - pos), ++lineNumber, list, table, lineOf, problems);
        pos = end + 1;
    }
    problems.Finish();
    return table;
}

LimitTable ReadLimitsFile(const std::string& path, const ChannelList& list)
{
    std::string bytes;
    std::string reason = ReadPrefix(path, kMaxFileBytes + 1, bytes);
    const std::size_t binaryAt = reason.empty() ? BinaryOffset(bytes) : std::string_view::npos;
    if (binaryAt != std::string_view::npos)
        reason = "not a text file (control byte " + std::to_string(static_cast<unsigned char>(bytes[binaryAt])) +
                 " at offset " + std::to_string(binaryAt) + ")";
    if (!reason.empty()) {
        LimitTable failed;
        failed.error = path + ": " + reason;
        failed.path = path;
        return failed;
    }
    const bool cut = bytes.size() > kMaxFileBytes;
    std::string_view text(bytes);
    if (cut) // the line cut in two is dropped with everything after it
        text = text.substr(0, text.substr(0, kMaxFileBytes).rfind('\n') + 1);
    LimitTable table = ParseLimits(text, list);
    table.path = path;
    if (cut) {
        const int line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
        table.problems.push_back({line, LineText(line, "file larger than 1 MB, read stopped here")});
    }
    return table;
}

EventTracker::EventTracker(const LimitTable* table)
{
    Reset(table);
}

void EventTracker::Reset(const LimitTable* table)
{
    table_ = table;
    confirmed_.fill(State::Nominal);
    streak_.fill(Streak{});
    fed_ = 0;
}

void EventTracker::Feed(const TelemetryRecord& record, std::vector<Event>& events)
{
    const std::size_t position = fed_++;
    if (!table_)
        return;
    for (std::size_t ch = 0; ch < confirmed_.size(); ++ch) {
        const std::optional<ChannelLimits>& limits = table_->channels[ch];
        if (!limits)
            continue;
        const double value = record.Value[ch];
        if (std::isnan(value))
            continue; // no value: neither a state nor a break in a streak
        const State state = Classify(*limits, value);
        Streak& streak = streak_[ch];
        if (state == confirmed_[ch]) {
            streak = Streak{};
            continue;
        }
        if (streak.length == 0 || streak.candidate != state)
            streak = Streak{state, 0, position, value};
        ++streak.length;
        if (streak.length < limits->persist)
            continue;
        events.push_back({streak.first, static_cast<int>(ch), streak.value, confirmed_[ch], state});
        confirmed_[ch] = state;
        streak = Streak{};
    }
}

State EventTracker::Confirmed(int slot) const
{
    if (slot < 0 || slot >= kAllChannelCount)
        return State::Nominal;
    return confirmed_[static_cast<std::size_t>(slot)];
}

OutOfLimits EventTracker::outOfLimits() const
{
    OutOfLimits out;
    for (std::size_t ch = 0; ch < confirmed_.size(); ++ch) {
        const Severity severity = SeverityOf(confirmed_[ch]);
        if (severity != Severity::Nominal)
            (severity == Severity::Red ? out.red : out.yellow).push_back(static_cast<int>(ch));
    }
    return out;
}

std::vector<int> OutOfLimits::channels() const
{
    std::vector<int> all = red;
    all.insert(all.end(), yellow.begin(), yellow.end());
    return all;
}

std::size_t EventTracker::Fed() const
{
    return fed_;
}

std::vector<Event> EventsOf(const LimitTable& table, const std::vector<const TelemetryRecord*>& records)
{
    std::vector<Event> events;
    EventTracker tracker(&table);
    for (const TelemetryRecord* record : records)
        tracker.Feed(*record, events);
    return events;
}

} // namespace ardune::limits
