// SPDX-License-Identifier: MIT
#include "output/record_lines.h"

#include "output/influx_lines.h"
#include "output/json_lines.h"
#include "output/reception_time.h"
#include "output/text_exports.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ardune {
namespace {

constexpr std::size_t kRememberedSeconds = 4096;
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

} // namespace

// csvDerived_ holds only when the list has derived channels; fileTag_ starts as an empty string,
// so influx stamps taken before StartFile still have a tag to point at.
RecordLines::RecordLines(RecordFormat format, char decimalSeparator, const ChannelList& channels,
                         bool csvDerivedColumns)
    : format_(format), separator_(decimalSeparator), channels_(&channels),
      csvDerived_(csvDerivedColumns && channels.HasDerived()), fileTag_(std::make_shared<const std::string>())
{}

std::string RecordLines::Header() const
{
    if (format_ != RecordFormat::Csv)
        return {};
    std::string header = CsvHeaderLine(ChannelCaptions());
    if (csvDerived_) {
        // The derived captions, each followed by ';', go between the last column and CR LF, which
        // is put back after them.
        header.resize(header.size() - kCsvLineEnd.size()); // the derived columns go before it
        for (const ListedChannel& channel : channels_->Derived()) {
            header += channel.captionLatin1;
            header += ';';
        }
        header += kCsvLineEnd;
    }
    return header;
}

// The CSV line of the builders, with the derived columns when asked.
char* RecordLines::WriteCsvLine(char* out, const TelemetryRecord& record) const
{
    char* p = WriteCsvRecordLine(out, record, separator_);
    if (!csvDerived_)
        return p;
    // Steps back over the builder's line end; a NaN value leaves an empty field, but its ';' is
    // still written.
    p -= kCsvLineEnd.size();
    for (const ListedChannel& channel : channels_->Derived()) {
        const double value = record.Value[static_cast<std::size_t>(channel.index)];
        if (!std::isnan(value))
            p = WriteGeneralNumberText(p, value, separator_);
        *p++ = ';';
    }
    return std::copy(kCsvLineEnd.begin(), kCsvLineEnd.end(), p);
}

void RecordLines::StartFile(std::string_view name)
{
    // Counts are kept per file, so the same second in another file counts again from 0.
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
        // A second later than every remembered one is appended; otherwise a binary search over the
        // ascending seconds finds it, or inserts it at its place.
        if (perSecond_.empty() || perSecond_.back().second < *second) {
            perSecond_.push_back({*second, 0});
            it = std::prev(perSecond_.end());
        } else {
            it = std::lower_bound(perSecond_.begin(), perSecond_.end(), *second,
                                  [](const SecondCount& s, std::int64_t t) { return s.second < t; });
            if (it->second != *second)
                it = perSecond_.insert(it, {*second, 0});
        }
        // The count before the increment: the first record of a second gets 0, the next 1.
        const std::int64_t position = it->count++;
        if (perSecond_.size() > kRememberedSeconds) // forget the earliest other second
            perSecond_.erase(perSecond_.front().second == *second ? std::next(perSecond_.begin()) : perSecond_.begin());
        // E.g. the third record of second 1700000000 gets 1700000000000000002.
        stamp.nanoseconds = *second * kNanosecondsPerSecond + position;
        stamp.fileTag = fileTag_;
    }
    // Only stamped records are numbered, so a skipped record takes no number.
    stamp.number = ++written_;
    return stamp;
}

std::size_t RecordLines::Room(const TelemetryRecord& record, const LineStamp& stamp) const
{
    switch (format_) {
    case RecordFormat::Csv:
        return CsvRecordLineRoom(record) +
               (csvDerived_ ? channels_->Derived().size() * (kMaxGeneralTextLength + 1) : 0);
    case RecordFormat::JsonLines:
        return JsonRecordLineRoom(record, *channels_, limits_ != nullptr);
    case RecordFormat::Influx:
        return InfluxRecordLineRoom(record, *stamp.fileTag, *channels_);
    }
    return 0;
}

char* RecordLines::Write(char* out, const TelemetryRecord& record, const LineStamp& stamp) const
{
    switch (format_) {
    case RecordFormat::Csv:
        return WriteCsvLine(out, record);
    case RecordFormat::JsonLines:
        return WriteJsonRecordLine(out, record, stamp.number, *channels_, limits_);
    case RecordFormat::Influx:
        return WriteInfluxRecordLine(out, record, *stamp.fileTag, stamp.nanoseconds, *channels_);
    }
    return out;
}

void RecordLines::Append(std::string& out, const TelemetryRecord& record, const LineStamp& stamp) const
{
    const std::size_t start = out.size();
    // Grows to the most the line can take, writes, then shrinks to where Write ended.
    out.resize(start + Room(record, stamp));
    out.resize(static_cast<std::size_t>(Write(out.data() + start, record, stamp) - out.data()));
}

} // namespace ardune
