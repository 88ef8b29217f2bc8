// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/limit_check.h"

#include "core/channel_list.h"
#include "text/byte_channel_texts.h"
#include "text/number_text.h"
#include "tools/ardune-decode/report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

namespace ardune::decode {
namespace {

// Joins the count to the word that agrees with it: Counted(1, "record", "records") gives "1
// record", and 0 gives "0 records".
std::string Counted(long long n, const char* one, const char* many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The text with tabs, line breaks and other control characters as blanks,
// so that it stays one field of one line.
void AppendField(std::string& out, std::string_view text)
{
    // Only ASCII controls and DEL become blanks, so bytes from 0x80 up pass unchanged and a UTF-8
    // caption keeps its multibyte sequences.
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
}

// Why the derived channel of a limits line's "unknown channel dK" is not
// there ("" for another problem, or a dK the derived file never defined).
std::string WhyNoDerived(std::string_view problem, const DerivedFile* derived)
{
    constexpr std::string_view kUnknown = "unknown channel d";
    // rfind takes the last "unknown channel d", so the channel read is the one at the end of the
    // problem text.
    const std::size_t at = problem.rfind(kUnknown);
    if (at == std::string_view::npos)
        return {};
    const std::string_view digits = problem.substr(at + kUnknown.size());
    int k = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    // The digits must run to the end of the text: "unknown channel d12" gives k = 12, while "d3
    // x", "d0" or a k above kMaxDerivedChannels gives no reason, and the problem text stays as it
    // was.
    if (error != std::errc() || end != digits.data() + digits.size() || k < 1 || k > kMaxDerivedChannels)
        return {};
    // With no derived file given, any well-formed dK is reported as needing the option rather than
    // as a bad line.
    if (!derived)
        return "derived channels need --derived FILE";
    // Only a left-out line gives a reason; a dK the derived file never defined falls through to
    // "".
    for (const LeftOutChannel& left : derived->leftOut)
        if (left.id == k)
            return "left out: line " + std::to_string(left.line) + " of " + derived->path + " is bad";
    return {};
}

} // namespace

std::unique_ptr<const limits::LimitTable> ReadLimitsReported(const std::string& path, bool& trouble,
                                                             const ChannelList& channels, const DerivedFile* derived)
{
    // The reasons are added before anything is printed, so the lines on standard error and the
    // text RunLimits keeps in firstProblem_ both carry them.
    auto table = std::make_unique<limits::LimitTable>(limits::ReadLimitsFile(path, channels));
    for (limits::LineProblem& problem : table->problems)
        if (const std::string why = WhyNoDerived(problem.text, derived); !why.empty())
            problem.text += " (" + why + ")";
    // A file that could not be read is reported on its own: its line problems are not printed.
    if (!table->error.empty()) {
        std::fprintf(stderr, "ardune-decode: could not read the limits file %s\n", table->error.c_str());
        trouble = true;
        return table;
    }
    for (const limits::LineProblem& problem : table->problems) {
        std::fprintf(stderr, "ardune-decode: %s: %s%s\n", path.c_str(), problem.warning ? "warning: " : "",
                     problem.text.c_str());
        // Warnings are printed but leave trouble as it was; a non-warning problem sets it, and
        // nothing here clears a caller's earlier true.
        trouble = trouble || !problem.warning;
    }
    return table;
}

LimitCheck::LimitCheck(const limits::LimitTable& table, char decimalSeparator, const ChannelList& channels)
    : table_(table), channels_(channels), separator_(decimalSeparator), tracker_(&table)
{
    // keptTimes_ starts at 1 and grows to the largest persist among the channels that have limits;
    // with persists 1, 3 and 2 it keeps 3 times.
    for (const std::optional<limits::ChannelLimits>& channel : table.channels)
        if (channel)
            keptTimes_ = std::max(keptTimes_, static_cast<std::size_t>(channel->persist));
}

void LimitCheck::Feed(const TelemetryRecord& record)
{
    // The time is pushed before the tracker runs, so the newest time is already there when
    // AppendLine looks back for an event's record.
    times_.push_back(record.RxTime);
    if (times_.size() > keptTimes_)
        times_.pop_front();
    // The vector is reused for every record; clearing it first leaves only this record's events.
    events_.clear();
    tracker_.Feed(record, events_);
    for (const limits::Event& event : events_) {
        // Counted by the severity of the new state: index 0 nominal, 1 yellow, 2 red, as Status
        // and FirstLine read them.
        ++eventsTo_[static_cast<std::size_t>(limits::SeverityOf(event.to))];
        AppendLine(event);
    }
}

// The caption of the channel at `slot` as the CSV header writes it; a
// derived name without an ISO 8859-1 form as it is.
std::string_view LimitCheck::CaptionOf(int slot) const
{
    const ListedChannel* channel = channels_.ByIndex(slot);
    if (!channel)
        return {};
    return channel->captionLatin1.empty() ? std::string_view(channel->caption) : channel->captionLatin1;
}

void LimitCheck::AppendLine(const limits::Event& event)
{
    // Fed() - 1 is the newest record, counted from 0. With 10 records fed and an event on record
    // 7, back is 2 and the time is times_[size - 3]. An event further back than the kept times
    // gets an empty time field.
    const std::size_t back = tracker_.Fed() - 1 - event.record; // records after the event's
    lines_ += std::to_string(event.record + 1);
    lines_ += '\t';
    AppendField(lines_, back < times_.size() ? times_[times_.size() - 1 - back] : std::string());
    lines_ += '\t';
    const ListedChannel* channel = channels_.ByIndex(event.channel);
    // A slot that is not in the channel list is written by its number.
    lines_ += channel ? channel->id : std::to_string(event.channel);
    lines_ += '\t';
    AppendField(lines_, CaptionOf(event.channel));
    lines_ += '\t';
    // Slots below kChannelCount use their channel's own general text form, and others use the
    // plain general number text. The channel writer fills a stack buffer, and its result is the
    // length appended.
    if (event.channel < kChannelCount) {
        char value[kMaxGeneralTextLength];
        lines_.append(value, WriteChannelGeneralText(value, ByteChannelTexts::Of(NumberForm::General), event.channel,
                                                     event.value, separator_));
    } else {
        AppendGeneralNumberText(lines_, event.value, separator_);
    }
    lines_ += '\t';
    lines_ += limits::StateName(event.from);
    lines_ += '\t';
    lines_ += limits::StateName(event.to);
    lines_ += '\n';
}

int LimitCheck::Status() const
{
    // Red outranks yellow: a single event to red gives 2 even if later events went back to
    // nominal.
    return eventsTo_[2] > 0 ? 2 : eventsTo_[1] > 0 ? 1 : 0;
}

std::string LimitCheck::FirstLine(const std::string& unknownReason) const
{
    // Indexed by Status(): 0, 1 and 2 give OK, WARNING and CRITICAL.
    static constexpr const char* kStates[] = {"OK", "WARNING", "CRITICAL"};
    const std::string records = std::to_string(tracker_.Fed());
    // The part after '|' is the same for the UNKNOWN line and the normal line.
    const std::string perf = " | red=" + std::to_string(eventsTo_[2]) + " yellow=" + std::to_string(eventsTo_[1]) +
                             " records=" + records + "\n";
    if (!unknownReason.empty()) {
        std::string line = UnknownLine(unknownReason);
        line.pop_back(); // its LF: the performance data follows
        return line + perf;
    }
    const limits::OutOfLimits out = tracker_.outOfLimits();
    // Every change of state counts, returns to nominal included; 1 to red, 1 to yellow and 1 to
    // nominal make 3 events.
    const long long events = eventsTo_[0] + eventsTo_[1] + eventsTo_[2];
    std::string line = "LIMITS " + std::string(kStates[Status()]) + " - " +
                       Counted(static_cast<long long>(tracker_.Fed()), "record", "records") + ", " +
                       Counted(events, "event", "events") + " (" + std::to_string(eventsTo_[2]) + " to red, " +
                       std::to_string(eventsTo_[1]) + " to yellow, " + std::to_string(eventsTo_[0]) + " to nominal); " +
                       Counted(static_cast<long long>(out.count()), "channel", "channels") +
                       " out of limits at the end (" + std::to_string(out.red.size()) + " red)";
    // The first caption is set off from the counts by "; " and each later one by ", ".
    const char* separator = "; ";
    for (const int channel : out.channels()) {
        std::string_view caption = CaptionOf(channel);
        // Only trailing blanks are trimmed; AppendField then blanks any control characters.
        while (!caption.empty() && caption.back() == ' ')
            caption.remove_suffix(1);
        line += separator;
        AppendField(line, caption);
        separator = ", ";
    }
    return line + perf;
}

RunLimits::RunLimits(const Options& options, char decimalSeparator)
{
    // Without --limits the table stays null: Apply does nothing, Checking is false and Status
    // gives kCheckUnknown.
    if (!options.limitsPath)
        return;
    table_ = ReadLimitsReported(*options.limitsPath, trouble_, options.channels, options.derived.get());
    // Only the first non-warning problem is kept, with any reason WhyNoDerived added to it.
    for (const limits::LineProblem& problem : table_->problems) {
        if (!problem.warning) {
            firstProblem_ = *options.limitsPath + ": " + problem.text;
            break;
        }
    }
    // A table that has bad lines still makes a check; trouble_ then turns its result into UNKNOWN.
    if (table_->error.empty() && options.checkLimits)
        check_.emplace(*table_, decimalSeparator, options.channels);
}

void RunLimits::Apply(RecordLines& lines) const
{
    if (table_ && table_->error.empty())
        lines.SetLimits(table_.get());
}

void RunLimits::Feed(const TelemetryRecord& record)
{
    if (!check_)
        return;
    check_->Feed(record);
    // Spooling after each record keeps the lines held in memory under one buffer size plus the
    // lines of one record.
    Spool(false);
}

// Moves the event lines into the spool: whole pieces of the spool's buffer
// size, or with `all` every line made so far.
void RunLimits::Spool(bool all)
{
    std::string& lines = check_->Lines();
    std::size_t done = 0;
    // Without all, only whole buffer-size pieces move: with a buffer size of 4096 and 10000 bytes
    // of lines, 8192 bytes move and 1808 wait. With all, the last short piece moves too.
    while (lines.size() - done >= LineSpool::kBufferSize || (all && done < lines.size())) {
        const std::size_t piece = std::min(LineSpool::kBufferSize, lines.size() - done);
        spool_.Append(std::span(reinterpret_cast<const std::uint8_t*>(lines.data() + done), piece));
        done += piece;
    }
    // One erase removes everything moved, instead of shifting the string once per piece.
    lines.erase(0, done);
}

std::string RunLimits::UnknownReason(const std::string& failure) const
{
    // Reasons are taken in this order: the spool's failure, then the run's failure, then a bad
    // limits file.
    if (!spool_.error().empty())
        return "the limit events could not be kept: " + spool_.error();
    if (!failure.empty())
        return failure;
    if (trouble_)
        return firstProblem_.empty() ? std::string("the limits file could not be read") : firstProblem_;
    return {};
}

void RunLimits::Report(const std::string& failure, const std::function<void(std::string_view)>& print)
{
    if (!check_)
        return;
    // Moves the lines still in memory, so that the spool holds every event before the first line
    // is printed.
    Spool(true);
    const std::string reason = UnknownReason(failure);
    print(check_->FirstLine(reason));
    if (!spool_.error().empty())
        return; // the events are not all there: none is printed
    for (std::uint64_t offset = 0; offset < spool_.size();) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(LineSpool::kBufferSize, spool_.size() - offset));
        const std::span<const std::uint8_t> bytes = spool_.Read(offset, piece);
        // A short read stops the printing after the pieces already given, and the spool's error is
        // said on standard error.
        if (bytes.size() != piece) {
            Say("the limit events could not be read back: " + spool_.error());
            return;
        }
        print(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        offset += piece;
    }
}

int RunLimits::Status(bool failed) const
{
    // Any failure, a bad limits file, no check or a failed spool gives kCheckUnknown; otherwise
    // the result is the check's 0, 1 or 2.
    return failed || trouble_ || !check_ || !spool_.error().empty() ? kCheckUnknown : check_->Status();
}

std::string RunLimits::UnreadableLine() const
{
    // With no table the reason ends after the words, with an empty error text.
    return UnknownLine("could not read the limits file " + (table_ ? table_->error : std::string()));
}

std::string UnknownLine(const std::string& reason)
{
    // The reason passes through AppendField, so its control characters become blanks and the line
    // stays one line.
    std::string line = "LIMITS UNKNOWN - ";
    AppendField(line, reason);
    // A '|' would start the performance data.
    std::replace(line.begin(), line.end(), '|', '/');
    return line + "\n";
}

} // namespace ardune::decode
