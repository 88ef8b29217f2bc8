// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/limit_check.h"

#include "core/channel_table.h"
#include "text/byte_channel_texts.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ardune::decode {
namespace {

std::string Counted(long long n, const char* one, const char* many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The text with tabs, line breaks and other control characters as blanks,
// so that it stays one field of one line.
void AppendField(std::string& out, std::string_view text)
{
    for (const char c : text)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
}

} // namespace

std::unique_ptr<const limits::LimitTable> ReadLimitsReported(const std::string& path, bool& trouble)
{
    auto table = std::make_unique<limits::LimitTable>(limits::ReadLimitsFile(path));
    if (!table->error.empty()) {
        std::fprintf(stderr, "ardune-decode: could not read the limits file %s\n", table->error.c_str());
        trouble = true;
        return table;
    }
    for (const limits::LineProblem& problem : table->problems) {
        std::fprintf(stderr, "ardune-decode: %s: %s%s\n", path.c_str(), problem.warning ? "warning: " : "",
                     problem.text.c_str());
        trouble = trouble || !problem.warning;
    }
    return table;
}

LimitCheck::LimitCheck(const limits::LimitTable& table, char decimalSeparator)
    : table_(table), separator_(decimalSeparator), tracker_(&table)
{
    for (const std::optional<limits::ChannelLimits>& channel : table.channels)
        if (channel)
            keptTimes_ = std::max(keptTimes_, static_cast<std::size_t>(channel->persist));
}

void LimitCheck::Feed(const TelemetryRecord& record)
{
    times_.push_back(record.RxTime);
    if (times_.size() > keptTimes_)
        times_.pop_front();
    events_.clear();
    tracker_.Feed(record, events_);
    for (const limits::Event& event : events_) {
        ++eventsTo_[static_cast<std::size_t>(limits::SeverityOf(event.to))];
        AppendLine(event);
    }
}

void LimitCheck::AppendLine(const limits::Event& event)
{
    const std::size_t back = tracker_.Fed() - 1 - event.record; // records after the event's
    const auto ch = static_cast<std::size_t>(event.channel);
    lines_ += std::to_string(event.record + 1);
    lines_ += '\t';
    AppendField(lines_, back < times_.size() ? times_[times_.size() - 1 - back] : std::string());
    lines_ += '\t';
    lines_ += std::to_string(event.channel);
    lines_ += '\t';
    AppendField(lines_, ChannelTable[ch].caption);
    lines_ += '\t';
    char value[kMaxGeneralTextLength];
    lines_.append(value, WriteChannelGeneralText(value, ByteChannelTexts::Of(NumberForm::General), event.channel,
                                                 event.value, separator_));
    lines_ += '\t';
    lines_ += limits::StateName(event.from);
    lines_ += '\t';
    lines_ += limits::StateName(event.to);
    lines_ += '\n';
}

int LimitCheck::Status() const
{
    return eventsTo_[2] > 0 ? 2 : eventsTo_[1] > 0 ? 1 : 0;
}

std::string LimitCheck::Summary(bool unknown) const
{
    static constexpr const char* kWords[] = {"ok", "yellow", "red"};
    long long outside = 0;
    long long red = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const limits::Severity severity = limits::SeverityOf(tracker_.Confirmed(ch));
        outside += severity != limits::Severity::Nominal ? 1 : 0;
        red += severity == limits::Severity::Red ? 1 : 0;
    }
    const long long events = eventsTo_[0] + eventsTo_[1] + eventsTo_[2];
    return "limits " + std::string(unknown ? "unknown" : kWords[Status()]) + ": " +
           Counted(static_cast<long long>(tracker_.Fed()), "record", "records") + ", " +
           Counted(events, "event", "events") + " (" + std::to_string(eventsTo_[2]) + " to red, " +
           std::to_string(eventsTo_[1]) + " to yellow, " + std::to_string(eventsTo_[0]) + " to nominal); " +
           Counted(outside, "channel", "channels") + " out of limits at the end (" + std::to_string(red) + " red)\n";
}

RunLimits::RunLimits(const Options& options, char decimalSeparator)
{
    if (!options.limitsPath)
        return;
    table_ = ReadLimitsReported(*options.limitsPath, trouble_);
    if (table_->error.empty() && options.checkLimits)
        check_.emplace(*table_, decimalSeparator);
}

void RunLimits::Apply(RecordLines& lines) const
{
    if (table_ && table_->error.empty())
        lines.SetLimits(table_.get());
}

void RunLimits::Feed(const TelemetryRecord& record, std::string& out)
{
    if (!check_)
        return;
    check_->Feed(record);
    out += check_->Lines();
    check_->Lines().clear();
}

std::string RunLimits::Finish(bool failed)
{
    if (!check_)
        return {};
    std::string text = std::exchange(check_->Lines(), {});
    return text + check_->Summary(failed || trouble_);
}

int RunLimits::Status(bool failed) const
{
    return failed || trouble_ || !check_ ? kCheckUnknown : check_->Status();
}

std::string RunLimits::UnreadableLine() const
{
    return "limits unknown: could not read the limits file " + (table_ ? table_->error : std::string()) + "\n";
}

} // namespace ardune::decode
