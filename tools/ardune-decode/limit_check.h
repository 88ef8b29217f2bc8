// SPDX-License-Identifier: MIT
// ardune-decode with --limits: the limits file read and reported, and with
// --check-limits the limit events of the batch and its summary.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"
#include "core/line_spool.h"
#include "derived/derived_file.h"
#include "output/record_lines.h"
#include "tools/ardune-decode/options.h"

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ardune::decode {

// Exit status of --check-limits when it cannot tell (a monitoring plugin's
// "unknown"): also for wrong usage, which otherwise exits with 2 ("red").
inline constexpr int kCheckUnknown = 3;

// Reads the limits file at `path` and says on standard error what could not
// be read: the whole file, or each bad line with its number (warnings too).
// `trouble` is set when the file or a line of it could not be read. Lines
// name the channels of `channels`, those of `derived` (null: none, no
// --derived) among them; a line on a derived channel that is not there says
// why: its line of `derived` was left out, or no derived file was given.
std::unique_ptr<const limits::LimitTable> ReadLimitsReported(const std::string& path, bool& trouble,
                                                             const ChannelList& channels = ChannelList::Telemetry(),
                                                             const DerivedFile* derived = nullptr);

// The first line of a check that could not tell: "LIMITS UNKNOWN - REASON",
// with LF.
std::string UnknownLine(const std::string& reason);

// Follows the records of a batch in the order the CSV writes them and makes
// the line of each limit event:
// record TAB time TAB channel TAB caption TAB value TAB from TAB to LF
// (record from 1; time as the CSV writes it with control characters as
// blanks; the channel's id: its number, or dK for a derived one; the caption
// as the CSV header names it (a derived channel's name in UTF-8 when it has
// no ISO 8859-1 form); the value in the CSV's number text).
class LimitCheck {
public:
    // `table` and `channels` (those `table` was read for) outlive the check.
    LimitCheck(const limits::LimitTable& table, char decimalSeparator,
               const ChannelList& channels = ChannelList::Telemetry());

    // The next record of the batch; the lines of its events are appended to
    // Lines().
    void Feed(const TelemetryRecord& record);
    // The event lines made so far, for the caller to keep and clear.
    std::string& Lines() { return lines_; }
    // 0 every channel stayed nominal, 1 some went yellow and none red, 2 some
    // went red, even if it came back (monitoring plugin statuses; 3 is the
    // caller's).
    int Status() const;
    // The monitoring plugin's first line, with LF:
    // "LIMITS CRITICAL - 57 records, 3 events (1 to red, 1 to yellow, 1 to
    // nominal); 2 channels out of limits at the end (1 red); RF Amp Temp,
    // Payload 3v3 Temp | red=1 yellow=1 records=57" (OK, WARNING, CRITICAL as
    // Status(); the captions trimmed, red channels first). With an
    // `unknownReason`, "LIMITS UNKNOWN - REASON | red=1 yellow=1 records=57".
    std::string FirstLine(const std::string& unknownReason) const;

private:
    void AppendLine(const limits::Event& event);
    std::string_view CaptionOf(int slot) const;

    const limits::LimitTable& table_;
    const ChannelList& channels_;
    const char separator_;
    limits::EventTracker tracker_;
    std::vector<limits::Event> events_;
    // The reception times of the last records, as many as the largest
    // persist: an event names the first record of its streak.
    std::deque<std::string> times_;
    std::size_t keptTimes_ = 1;
    std::array<long long, 3> eventsTo_{}; // by severity of the new state
    std::string lines_;
};

// What --limits and --check-limits add to a run over files or an archive:
// the limits file read and reported once, JSON Lines naming the channels out
// of limits, and the check following the records in output order (the
// limits and the check name the channels of options.channels). The event
// lines wait in a temporary file until the first line, which needs every
// record, is written.
class RunLimits {
public:
    // Reads options.limitsPath, if given.
    RunLimits(const Options& options, char decimalSeparator);

    // JSON Lines of `lines` name the channels out of limits (nothing without
    // a readable limits file).
    void Apply(RecordLines& lines) const;
    // A limits file was given and could not be read at all.
    bool Unreadable() const { return table_ && !table_->error.empty(); }
    bool Checking() const { return check_.has_value(); }
    // The limits read, for the pass reports; nullptr without a readable file.
    const limits::LimitTable* Table() const { return table_ && table_->error.empty() ? table_.get() : nullptr; }
    // The next record in output order; the lines of its events are kept
    // (nothing without --check-limits).
    void Feed(const TelemetryRecord& record);
    // The check's report through `print`: the first line, then the event
    // lines. `failure`: why the run failed (an input not read, an output not
    // written; "" when nothing failed), which makes the check UNKNOWN, as a
    // bad line of the limits file or a temporary file that failed does.
    void Report(const std::string& failure, const std::function<void(std::string_view)>& print);
    // The exit status of --check-limits; `failed` as for Report.
    int Status(bool failed) const;
    // The only line of --check-limits when the limits file could not be read.
    std::string UnreadableLine() const;

private:
    void Spool(bool all);
    std::string UnknownReason(const std::string& failure) const;

    std::unique_ptr<const limits::LimitTable> table_;
    bool trouble_ = false;     // the file or a line of it could not be read
    std::string firstProblem_; // the first bad line, "limits.conf: line 2: ..."
    std::optional<LimitCheck> check_;
    LineSpool spool_; // the event lines until the first line is written
};

} // namespace ardune::decode
