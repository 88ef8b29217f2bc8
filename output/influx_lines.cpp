// SPDX-License-Identifier: MIT
#include "output/influx_lines.h"

#include "core/channel_names.h"
#include "core/utf8_text.h"
#include "output/channel_field_texts.h"
#include "output/record_fields.h"
#include "text/round_trip_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ardune {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// Bytes of a station tag's value, before escaping.
constexpr std::size_t kStationTagBytes = 64;

// Whether the UTF-8 sequence `c` is a character that a tag value cannot
// carry: a control character (U+0000-U+001F, U+007F, U+0080-U+009F) or "\".
bool Unfit(std::string_view c)
{
    const auto b = static_cast<unsigned char>(c[0]);
    if (c.size() == 1)
        return b < 0x20 || b == 0x7F || b == '\\';
    return c.size() == 2 && b == 0xC2 && static_cast<unsigned char>(c[1]) < 0xA0;
}

// The station of the record's first reception, when a station received it.
std::string_view FirstStation(const TelemetryRecord& record)
{
    if (record.Receptions.empty() || record.Receptions.front().kind != SourceKind::Station)
        return {};
    return record.Receptions.front().source;
}

// The fields of the channels, each after its `,name=`; made once.
const ChannelFieldTexts& Fields()
{
    static const ChannelFieldTexts fields([] {
        std::array<std::string, kChannelCount> prefixes;
        for (std::size_t i = 0; i < prefixes.size(); ++i)
            prefixes[i] = "," + ChannelNames()[i] + "=";
        return prefixes;
    }());
    return fields;
}

char* Put(char* out, std::string_view text)
{
    return std::copy(text.begin(), text.end(), out); // an empty view may have no data: no memcpy
}

// The most bytes that a tag value of `bytes` bytes of UTF-8 is written in:
// U+FFFD (three bytes) for a character of one byte, or "\" and the byte.
constexpr std::size_t TagValueRoom(std::size_t bytes)
{
    return 3 * bytes;
}

} // namespace

std::string InfluxFileTag(std::string_view fileName)
{
    std::string tag;
    AppendInfluxTagValue(tag, AsUtf8(fileName));
    return tag;
}

char* WriteInfluxTagValue(char* out, std::string_view utf8, std::size_t maxBytes)
{
    std::size_t kept = 0; // bytes of the value, before escaping
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = std::max<std::size_t>(1, Utf8SequenceLength(utf8, i));
        const std::string_view c = utf8.substr(i, n);
        const std::string_view stored = Unfit(c) ? kReplacement : c;
        if (kept + stored.size() > maxBytes)
            break; // a character is never cut
        kept += stored.size();
        if (c == "," || c == "=" || c == " ")
            *out++ = '\\';
        out = Put(out, stored);
        i += n;
    }
    return out;
}

void AppendInfluxTagValue(std::string& out, std::string_view utf8, std::size_t maxBytes)
{
    const std::size_t start = out.size();
    out.resize(start + TagValueRoom(utf8.size()));
    out.resize(static_cast<std::size_t>(WriteInfluxTagValue(out.data() + start, utf8, maxBytes) - out.data()));
}

std::size_t InfluxRecordLineRoom(const TelemetryRecord& record, std::string_view fileTag, const ChannelList& channels)
{
    std::size_t derived = 0;
    for (const ListedChannel& channel : channels.Derived())
        derived += channel.jsonName.size() + 2 + kMaxRoundTripLength;
    // The source call is ISO 8859-1: at most two bytes of UTF-8 a byte.
    return kInfluxMeasurement.size() + fileTag.size() + TagValueRoom(2 * RecordSourceCall(record).size()) +
           TagValueRoom(std::min(2 * FirstStation(record).size(), kStationTagBytes)) + ChannelFieldTexts::kRoom +
           derived + 96;
}

char* WriteInfluxRecordLine(char* out, const TelemetryRecord& record, std::string_view fileTag,
                            std::int64_t nanoseconds, const ChannelList& channels)
{
    char* p = Put(out, kInfluxMeasurement);
    p = Put(p, ",file=");
    p = Put(p, fileTag);
    if (const std::string_view source = RecordSourceCall(record); !source.empty()) {
        p = Put(p, ",source=");
        p = WriteInfluxTagValue(p, Latin1ToUtf8(source), std::string_view::npos);
    }
    if (const std::string_view station = FirstStation(record); !station.empty()) {
        p = Put(p, ",station=");
        p = WriteInfluxTagValue(p, AsUtf8(station), kStationTagBytes);
    }
    // Values that are not finite are left out: the protocol has no text for
    // them.
    char* const fields = p;
    p = Fields().WriteFinite(fields, record.Telemetry());
    for (const ListedChannel& channel : channels.Derived()) {
        const double value = record.Value[static_cast<std::size_t>(channel.index)];
        if (!std::isfinite(value))
            continue;
        *p++ = ',';
        p = Put(p, channel.jsonName);
        *p++ = '=';
        p = WriteRoundTripNumber(p, value);
    }
    if (p != fields)
        *fields = ' '; // the first field follows the tags after a blank
    p = Put(p, p != fields ? std::string_view(",receptions=") : std::string_view(" receptions="));
    p = std::to_chars(p, p + 24, record.ReceptionCount).ptr;
    p = Put(p, "i ");
    p = std::to_chars(p, p + 24, nanoseconds).ptr;
    *p++ = '\n';
    return p;
}

void AppendInfluxRecordLine(std::string& out, const TelemetryRecord& record, std::string_view fileTag,
                            std::int64_t nanoseconds, const ChannelList& channels)
{
    const std::size_t start = out.size();
    out.resize(start + InfluxRecordLineRoom(record, fileTag, channels));
    out.resize(static_cast<std::size_t>(
        WriteInfluxRecordLine(out.data() + start, record, fileTag, nanoseconds, channels) - out.data()));
}

} // namespace ardune
