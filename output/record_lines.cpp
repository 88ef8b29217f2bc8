// SPDX-License-Identifier: MIT
#include "output/record_lines.h"

#include "output/influx_lines.h"
#include "output/json_lines.h"
#include "output/reception_time.h"
#include "output/text_exports.h"

#include <algorithm>
#include <iterator>

namespace ardune {
namespace {

constexpr std::size_t kRememberedSeconds = 4096;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

} // namespace

RecordLines::RecordLines(RecordFormat format, char decimalSeparator)
    : format_(format), separator_(decimalSeparator), fileTag_(std::make_shared<const std::string>())
{}

std::string RecordLines::Header() const
{
    return format_ == RecordFormat::Csv ? CsvHeaderLine(ChannelCaptions()) : std::string();
}

void RecordLines::StartFile(std::string_view name)
{
    perSecond_.clear();
    if (format_ == RecordFormat::Influx)
        fileTag_ = std::make_shared<const std::string>(InfluxFileTag(name));
}

std::optional<LineStamp> RecordLines::Stamp(const TelemetryRecord& record)
{
    LineStamp stamp;
    if (format_ == RecordFormat::Influx) {
        const std::optional<std::int64_t> second = ReceptionSeconds(record.RxTime);
        if (!second) {
            ++skipped_;
            return std::nullopt;
        }
        auto it = perSecond_.end();
        if (perSecond_.empty() || perSecond_.back().second < *second) {
            perSecond_.push_back({*second, 0});
            it = std::prev(perSecond_.end());
        } else {
            it = std::lower_bound(perSecond_.begin(), perSecond_.end(), *second,
                                  [](const SecondCount& s, std::int64_t t) { return s.second < t; });
            if (it->second != *second)
                it = perSecond_.insert(it, {*second, 0});
        }
        const std::int64_t position = it->count++;
        if (perSecond_.size() > kRememberedSeconds) // forget the earliest other second
            perSecond_.erase(perSecond_.front().second == *second ? std::next(perSecond_.begin()) : perSecond_.begin());
        stamp.nanoseconds = *second * kNanosecondsPerSecond + position;
        stamp.fileTag = fileTag_;
    }
    stamp.number = ++written_;
    return stamp;
}

std::size_t RecordLines::Room(const TelemetryRecord& record, const LineStamp& stamp) const
{
    switch (format_) {
    case RecordFormat::Csv:
        return CsvRecordLineRoom(record);
    case RecordFormat::JsonLines:
        return JsonRecordLineRoom(record, limits_ != nullptr);
    case RecordFormat::Influx:
        return InfluxRecordLineRoom(record, *stamp.fileTag);
    }
    return 0;
}

char* RecordLines::Write(char* out, const TelemetryRecord& record, const LineStamp& stamp) const
{
    switch (format_) {
    case RecordFormat::Csv:
        return WriteCsvRecordLine(out, record, separator_);
    case RecordFormat::JsonLines:
        return limits_ ? WriteJsonRecordLine(out, record, stamp.number, *limits_)
                       : WriteJsonRecordLine(out, record, stamp.number);
    case RecordFormat::Influx:
        return WriteInfluxRecordLine(out, record, *stamp.fileTag, stamp.nanoseconds);
    }
    return out;
}

void RecordLines::Append(std::string& out, const TelemetryRecord& record, const LineStamp& stamp) const
{
    const std::size_t start = out.size();
    out.resize(start + Room(record, stamp));
    out.resize(static_cast<std::size_t>(Write(out.data() + start, record, stamp) - out.data()));
}

} // namespace ardune
