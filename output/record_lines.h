// SPDX-License-Identifier: MIT
// The streamed outputs of ardune-decode, one line per record: the viewer's
// CSV, JSON Lines and the InfluxDB line protocol.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ardune {

enum class RecordFormat { Csv, JsonLines, Influx };

// What the line of a record needs from the records before it.
struct LineStamp {
    long long number = 0;                       // position among the records written, from 1
    std::int64_t nanoseconds = 0;               // influx: the time of the point
    std::shared_ptr<const std::string> fileTag; // influx: escaped file tag
};

// Stamps records in output order (on one thread), then makes the line of
// any stamped record on any thread, in any order.
//
// InfluxDB keeps one point per measurement, tag set and time, and a station
// can receive several frames within one second of its reception times: each
// record's time is its second plus its position among the records of the
// same file and second, in nanoseconds (0, 1, 2, ...), so none replaces
// another, and decoding the same file again gives the same points.
class RecordLines {
public:
    // The lines carry the channels of `channels` (kept by the caller,
    // unchanged while lines are made): JSON Lines and influx write its
    // derived channels after the 100, the CSV only with `csvDerivedColumns`
    // (columns after the 100: the name as captionLatin1, each value in the
    // general number text or empty for none). With the 100 alone, every
    // line is as the builders of each format make it.
    RecordLines(RecordFormat format, char decimalSeparator, const ChannelList& channels = ChannelList::Telemetry(),
                bool csvDerivedColumns = false);

    // The text before the first line: the CSV header line; empty otherwise.
    std::string Header() const;
    // The records that follow come from `name` (a file's absolute path,
    // "stdin", a host:port), the file tag of their points.
    void StartFile(std::string_view name);
    // The stamp of the next record, or nullopt when it gets no line: in the
    // line protocol, a record without a readable reception time (counted).
    std::optional<LineStamp> Stamp(const TelemetryRecord& record);
    // Appends the line of a stamped record.
    void Append(std::string& out, const TelemetryRecord& record, const LineStamp& stamp) const;
    // The most bytes that the line of a stamped record can take.
    std::size_t Room(const TelemetryRecord& record, const LineStamp& stamp) const;
    // Writes the line of a stamped record at `out`, which has room for
    // Room(record, stamp) bytes; returns its end.
    char* Write(char* out, const TelemetryRecord& record, const LineStamp& stamp) const;
    // Records that got no line.
    long long Skipped() const { return skipped_; }
    // JSON Lines: each line names the record's channels out of `table`
    // (kept by the caller, unchanged while lines are made); nullptr: none.
    void SetLimits(const limits::LimitTable* table) { limits_ = table; }

private:
    char* WriteCsvLine(char* out, const TelemetryRecord& record) const;

    RecordFormat format_;
    char separator_;
    const ChannelList* channels_;
    bool csvDerived_; // the CSV has columns for the derived channels
    long long written_ = 0;
    long long skipped_ = 0;
    const limits::LimitTable* limits_ = nullptr;
    std::shared_ptr<const std::string> fileTag_;
    // Records seen per second in the current file, in the order of the
    // seconds (times mostly grow: a new second is usually added at the end);
    // the oldest seconds are forgotten beyond a bound, so memory stays flat
    // on endless input.
    struct SecondCount {
        std::int64_t second;
        std::int64_t count;
    };
    std::deque<SecondCount> perSecond_;
};

} // namespace ardune
