// SPDX-License-Identifier: MIT
#include "json_lines.h"

#include "channel_names.h"
#include "channel_field_texts.h"
#include "reception_time.h"
#include "record_fields.h"
#include "round_trip_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ardune {
namespace {

// The members of the channels, each after its `,"name":`; made once.
const ChannelFieldTexts& Members()
{
    static const ChannelFieldTexts members([] {
        std::array<std::string, kChannelCount> prefixes;
        for (std::size_t i = 0; i < prefixes.size(); ++i)
            prefixes[i] = ",\"" + ChannelNames()[i] + "\":";
        return prefixes;
    }());
    return members;
}

void AppendEscape(std::string& out, unsigned char b)
{
    static constexpr char kHex[] = "0123456789abcdef";
    switch (b) {
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

void AppendHeard(std::string& out, std::string_view entry)
{
    const HeardStation station = SplitHeardStation(entry);
    out += "{\"call\":";
    AppendJsonString(out, station.call);
    out += ",\"number\":";
    int number = 0;
    const char* end = station.number.data() + station.number.size();
    if (station.number.empty() || std::from_chars(station.number.data(), end, number).ptr != end) {
        out += "null";
    } else { // written anew: JSON numbers have no leading zeros
        char digits[8];
        out.append(digits, std::to_chars(std::begin(digits), std::end(digits), number).ptr);
    }
    out += '}';
}

} // namespace

namespace {

bool NeedsNoEscape(unsigned char b)
{
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Runs of plain characters are appended whole.
        std::size_t run = i;
        while (run < text.size() && NeedsNoEscape(static_cast<unsigned char>(text[run])))
            ++run;
        if (run > i) {
            out.append(text.data() + i, run - i);
            i = run;
            continue;
        }
        const char c = text[i++];
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
            AppendEscape(out, b);
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x80) {
            out += c;
        } else { // ISO 8859-1 is the first 256 code points: two UTF-8 bytes
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    out += '"';
}

void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number)
{
    char digits[24];
    out += "{\"record\":";
    out.append(digits, std::to_chars(std::begin(digits), std::end(digits), number).ptr);
    out += ",\"rx_time\":";
    AppendJsonString(out, record.RxTime);
    out += ",\"rx_time_iso\":";
    if (const auto iso = ReceptionIsoText(record.RxTime))
        AppendJsonString(out, *iso);
    else
        out += "null";
    out += ",\"source\":";
    AppendJsonString(out, RecordSourceCall(record));
    out += ",\"heard\":[";
    AppendHeard(out, record.Call0);
    out += ',';
    AppendHeard(out, record.Call1);
    out += ',';
    AppendHeard(out, record.Call2);
    out += ']';
    // The members are written into a buffer on the stack, then appended at once.
    char members[ChannelFieldTexts::kRoom + 2];
    char* p = Members().WriteWithNulls(members, record.Value);
    *p++ = '}';
    *p++ = '\n';
    out.append(members, p);
}

} // namespace ardune
