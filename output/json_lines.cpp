// SPDX-License-Identifier: MIT
#include "output/json_lines.h"

#include "output/channel_field_texts.h"
#include "output/channel_names.h"
#include "output/reception_time.h"
#include "output/record_fields.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>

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

template <std::size_t N> char* Put(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// The most that WriteJsonString writes for `size` bytes: quotes and \u00XX.
constexpr std::size_t JsonStringRoom(std::size_t size)
{
    return 2 + 6 * size;
}

// Writes `text` as AppendJsonString appends it; returns the end.
char* WriteJsonString(char* out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '"';
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            *out++ = c;
            continue;
        }
        if (b == '"' || b == '\\') {
            *out++ = '\\';
            *out++ = c;
        } else if (b < 0xA0) { // control characters: U+0000-U+001F, U+007F-U+009F
            *out++ = '\\';
            switch (b) {
            case '\b':
                *out++ = 'b';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\r':
                *out++ = 'r';
                break;
            case '\t':
                *out++ = 't';
                break;
            default:
                out = Put(out, "u00");
                *out++ = kHex[b >> 4];
                *out++ = kHex[b & 0x0F];
            }
        } else { // ISO 8859-1 is the first 256 code points: two UTF-8 bytes
            *out++ = static_cast<char>(0xC0 | (b >> 6));
            *out++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    *out++ = '"';
    return out;
}

constexpr std::size_t kHeardFixedRoom = 32; // {"call":,"number":123}

char* WriteHeard(char* out, std::string_view entry)
{
    const HeardStation station = SplitHeardStation(entry);
    out = Put(out, "{\"call\":");
    out = WriteJsonString(out, station.call);
    out = Put(out, ",\"number\":");
    int number = 0;
    const char* end = station.number.data() + station.number.size();
    if (station.number.empty() || std::from_chars(station.number.data(), end, number).ptr != end)
        out = Put(out, "null");
    else // written anew: JSON numbers have no leading zeros
        out = std::to_chars(out, out + 8, number).ptr;
    *out++ = '}';
    return out;
}

// Room for the line of a record whose texts have `textBytes` bytes.
constexpr std::size_t LineRoom(std::size_t textBytes)
{
    // {"record":N,"rx_time":,"rx_time_iso":,"source":,"heard":[,,]} and LF
    constexpr std::size_t kFixed = 128 + 3 * kHeardFixedRoom;
    // the texts: rx_time twice (as itself and as ISO), the calls
    return kFixed + 2 * JsonStringRoom(textBytes) + 4 * JsonStringRoom(0) + ChannelFieldTexts::kRoom;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + JsonStringRoom(text.size()));
    out.resize(static_cast<std::size_t>(WriteJsonString(out.data() + start, text) - out.data()));
}

void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number)
{
    const std::string_view source = RecordSourceCall(record);
    const std::size_t textBytes =
        record.RxTime.size() + source.size() + record.Call0.size() + record.Call1.size() + record.Call2.size();
    // The line is written into a buffer on the stack (on the heap for
    // unusually long texts), then appended at once.
    constexpr std::size_t kStackTextBytes = 256;
    char stackLine[LineRoom(kStackTextBytes)];
    std::unique_ptr<char[]> heapLine;
    char* const line = textBytes <= kStackTextBytes
                           ? stackLine
                           : (heapLine = std::make_unique_for_overwrite<char[]>(LineRoom(textBytes))).get();
    char* p = Put(line, "{\"record\":");
    p = std::to_chars(p, p + 24, number).ptr;
    p = Put(p, ",\"rx_time\":");
    p = WriteJsonString(p, record.RxTime);
    p = Put(p, ",\"rx_time_iso\":");
    if (ReceptionSeconds(record.RxTime)) { // ReceptionIsoText's text, made in place: digits, "-", ":" only
        *p++ = '"';
        std::memcpy(p, record.RxTime.data(), record.RxTime.size());
        p[10] = 'T';
        p += record.RxTime.size();
        p = Put(p, "Z\"");
    } else {
        p = Put(p, "null");
    }
    p = Put(p, ",\"source\":");
    p = WriteJsonString(p, source);
    p = Put(p, ",\"heard\":[");
    p = WriteHeard(p, record.Call0);
    *p++ = ',';
    p = WriteHeard(p, record.Call1);
    *p++ = ',';
    p = WriteHeard(p, record.Call2);
    *p++ = ']';
    p = Members().WriteWithNulls(p, record.Value);
    *p++ = '}';
    *p++ = '\n';
    out.append(line, p);
}

} // namespace ardune
