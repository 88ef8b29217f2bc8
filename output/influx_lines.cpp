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

} // namespace

std::string InfluxFileTag(std::string_view fileName)
{
    std::string tag;
    AppendInfluxTagValue(tag, AsUtf8(fileName));
    return tag;
}

void AppendInfluxTagValue(std::string& out, std::string_view utf8, std::size_t maxBytes)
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
            out += '\\';
        out += stored;
        i += n;
    }
}

void AppendInfluxRecordLine(std::string& out, const TelemetryRecord& record, std::string_view fileTag,
                            std::int64_t nanoseconds, const ChannelList& channels)
{
    out += kInfluxMeasurement;
    out += ",file=";
    out += fileTag;
    if (const std::string_view source = RecordSourceCall(record); !source.empty()) {
        out += ",source=";
        AppendInfluxTagValue(out, Latin1ToUtf8(source));
    }
    if (const std::string_view station = FirstStation(record); !station.empty()) {
        out += ",station=";
        AppendInfluxTagValue(out, AsUtf8(station), kStationTagBytes);
    }
    // The fields are written into a buffer on the stack, then appended at
    // once. Values that are not finite are left out: the protocol has no
    // text for them.
    char fields[ChannelFieldTexts::kRoom];
    char* const p = Fields().WriteFinite(fields, record.Telemetry());
    const std::size_t tagsEnd = out.size();
    out.append(fields, p);
    for (const ListedChannel& channel : channels.Derived()) {
        const double value = record.Value[static_cast<std::size_t>(channel.index)];
        if (!std::isfinite(value))
            continue;
        out += ',';
        out += channel.jsonName;
        out += '=';
        char text[kMaxRoundTripLength];
        out.append(text, WriteRoundTripNumber(text, value));
    }
    const bool anyField = out.size() != tagsEnd;
    if (anyField)
        out[tagsEnd] = ' '; // the first field follows the tags after a blank
    out += anyField ? ",receptions=" : " receptions=";
    char digits[24];
    out.append(digits, std::to_chars(std::begin(digits), std::end(digits), record.ReceptionCount).ptr);
    out += "i ";
    out.append(digits, std::to_chars(std::begin(digits), std::end(digits), nanoseconds).ptr);
    out += '\n';
}

} // namespace ardune
