// SPDX-License-Identifier: MIT
#include "output/json_lines.h"

#include "core/channel_names.h"
#include "core/utf8_text.h"
#include "output/channel_field_texts.h"
#include "output/reception_time.h"
#include "output/record_fields.h"
#include "text/round_trip_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// Writes the escape of an ASCII or C1 control character, `"` or `\`.
char* WriteEscape(char* out, unsigned char b)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    switch (b) {
    case '"':
    case '\\':
        *out++ = static_cast<char>(b);
        break;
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
    return out;
}

// Whether an ASCII byte is written as it is.
constexpr bool Plain(unsigned char b)
{
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
}

// Whether every byte of `text` is written as it is, looked at eight at a
// time: the texts of most records (times, calls, file paths) are such.
bool AllPlain(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // The high bit of each byte that is zero in `w`.
    const auto zeros = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
    std::size_t i = 0;
    std::uint64_t bad = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + i, sizeof w);
        // Bytes from 0x80 up, below 0x20 (w - 0x20 borrows into their high
        // bit), 0x7F, '"' and '\'.
        bad |= (w | ((w - 0x20 * kOnes) & ~w)) & kHighs;
        bad |= zeros(w ^ (0x7F * kOnes)) | zeros(w ^ ('"' * kOnes)) | zeros(w ^ ('\\' * kOnes));
    }
    for (; i < text.size(); ++i)
        bad |= Plain(static_cast<unsigned char>(text[i])) ? 0 : 1;
    return bad == 0;
}

// A text whose every byte is written as it is, quoted.
char* WritePlainString(char* out, std::string_view text)
{
    *out++ = '"';
    out = std::copy(text.begin(), text.end(), out); // an empty view may have no data: no memcpy
    *out++ = '"';
    return out;
}

// Writes `text` as AppendJsonString appends it; returns the end.
char* WriteJsonString(char* out, std::string_view text)
{
    if (AllPlain(text))
        return WritePlainString(out, text);
    *out++ = '"';
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (Plain(b)) {
            *out++ = c;
        } else if (b < 0xA0) { // control characters: U+0000-U+001F, U+007F-U+009F
            out = WriteEscape(out, b);
        } else { // ISO 8859-1 is the first 256 code points: two UTF-8 bytes
            *out++ = static_cast<char>(0xC0 | (b >> 6));
            *out++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    *out++ = '"';
    return out;
}

// Writes well-formed UTF-8 `text` as a JSON string, escaped as
// WriteJsonString escapes; returns the end.
char* WriteJsonUtf8String(char* out, std::string_view text)
{
    *out++ = '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 && !Plain(b)) {
            out = WriteEscape(out, b);
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            out = WriteEscape(out, static_cast<unsigned char>(text[++i])); // U+0080-U+009F
        } else {
            *out++ = text[i];
        }
    }
    *out++ = '"';
    return out;
}

// Writes a text of unknown encoding (a station, a file path) as a JSON
// string: UTF-8 when it is well-formed UTF-8, else ISO 8859-1.
char* WriteNameString(char* out, std::string_view text)
{
    if (AllPlain(text)) // ASCII, and the same in both ways
        return WritePlainString(out, text);
    return IsUtf8(text) ? WriteJsonUtf8String(out, text) : WriteJsonString(out, text);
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

// {"server":,"time":}, and the quotes of the texts
constexpr std::size_t kReceptionFixedRoom = 32;

char* WriteReception(char* out, const Reception& reception)
{
    switch (reception.kind) {
    case SourceKind::Station:
        out = Put(out, "{\"station\":");
        break;
    case SourceKind::Server:
        out = Put(out, "{\"server\":");
        break;
    case SourceKind::File:
        out = Put(out, "{\"file\":");
        break;
    }
    const bool standardInput = reception.kind == SourceKind::File && reception.source.empty();
    out = WriteNameString(out, standardInput ? std::string_view("-") : std::string_view(reception.source));
    out = Put(out, ",\"time\":");
    out = WriteJsonString(out, reception.time);
    *out++ = '}';
    return out;
}

// ,"receptions":[...],"reception_count":N
char* WriteReceptions(char* out, const TelemetryRecord& record)
{
    out = Put(out, ",\"receptions\":[");
    for (std::size_t i = 0; i < record.Receptions.size(); ++i) {
        if (i > 0)
            *out++ = ',';
        out = WriteReception(out, record.Receptions[i]);
    }
    out = Put(out, "],\"reception_count\":");
    return std::to_chars(out, out + 20, record.ReceptionCount).ptr;
}

// Bytes of the texts of a record's receptions ("-" for standard input).
std::size_t ReceptionBytes(const TelemetryRecord& record)
{
    std::size_t bytes = 0;
    for (const Reception& reception : record.Receptions)
        bytes += std::max<std::size_t>(1, reception.source.size()) + reception.time.size();
    return bytes;
}

// Room for the line of a record whose texts have `textBytes` bytes, with
// `receptions` receptions.
constexpr std::size_t LineRoom(std::size_t textBytes, std::size_t receptions)
{
    // {"record":N,"rx_time":,"rx_time_iso":,"source":,"heard":[,,]},
    // ,"receptions":[],"reception_count":N and LF
    constexpr std::size_t kFixed = 192 + 3 * kHeardFixedRoom;
    // the texts: rx_time twice (as itself and as ISO), the calls, the
    // receptions' stations and times
    return kFixed + receptions * kReceptionFixedRoom + 2 * JsonStringRoom(textBytes) + 4 * JsonStringRoom(0) +
           ChannelFieldTexts::kRoom;
}

char* PutText(char* out, std::string_view text)
{
    return std::copy(text.begin(), text.end(), out); // an empty view may have no data: no memcpy
}

// The longest state name.
std::size_t StateNameRoom()
{
    std::size_t state = 0;
    for (const auto s :
         {limits::State::YellowLow, limits::State::YellowHigh, limits::State::RedLow, limits::State::RedHigh})
        state = std::max(state, limits::StateName(s).size());
    return state;
}

// Room for the "limits" member at the most: every channel of `channels`
// named, with the longest state name.
std::size_t LimitsRoom(const ChannelList& channels)
{
    static const std::size_t telemetryNames = [] {
        std::size_t names = 0;
        for (const std::string& name : ChannelNames())
            names += name.size();
        return names;
    }();
    std::size_t names = telemetryNames;
    for (const ListedChannel& channel : channels.Derived())
        names += channel.jsonName.size();
    static const std::size_t state = StateNameRoom();
    return 32 + names + channels.size() * (state + 6);
}

// Room for the members of the derived channels of `channels`.
std::size_t DerivedMembersRoom(const ChannelList& channels)
{
    std::size_t room = 0;
    for (const ListedChannel& channel : channels.Derived())
        room += channel.jsonName.size() + 4 + kMaxRoundTripLength;
    return room;
}

// ,"name":value of each derived channel of `channels`.
char* WriteDerivedMembers(char* p, const TelemetryRecord& record, const ChannelList& channels)
{
    for (const ListedChannel& channel : channels.Derived()) {
        p = Put(p, ",\"");
        p = PutText(p, channel.jsonName);
        p = Put(p, "\":");
        const double value = record.Value[static_cast<std::size_t>(channel.index)];
        p = std::isfinite(value) ? WriteRoundTripNumber(p, value) : Put(p, "null");
    }
    return p;
}

// ,"limits":{...} before the line's closing "}\n" at `end` when a channel of
// `channels` is out of `limits`; returns the line's end.
char* WriteLimitsMember(char* end, const TelemetryRecord& record, const ChannelList& channels,
                        const limits::LimitTable& limits)
{
    char* p = end;
    bool first = true;
    for (const ListedChannel& channel : channels) {
        const limits::State state =
            limits.StateOf(channel.index, record.Value[static_cast<std::size_t>(channel.index)]);
        if (state == limits::State::Nominal)
            continue;
        if (first) {
            p -= 2; // reopens the object: its "}\n"
            p = Put(p, ",\"limits\":{\"");
        } else {
            p = Put(p, ",\"");
        }
        p = PutText(p, channel.jsonName);
        p = Put(p, "\":\"");
        p = PutText(p, limits::StateName(state));
        *p++ = '"';
        first = false;
    }
    if (!first)
        p = Put(p, "}}\n");
    return p;
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + JsonStringRoom(text.size()));
    out.resize(static_cast<std::size_t>(WriteJsonString(out.data() + start, text) - out.data()));
}

std::size_t JsonRecordLineRoom(const TelemetryRecord& record, bool limits)
{
    const std::string_view source = RecordSourceCall(record);
    const std::size_t textBytes = record.RxTime.size() + source.size() + record.Call0.size() + record.Call1.size() +
                                  record.Call2.size() + ReceptionBytes(record);
    return LineRoom(textBytes, record.Receptions.size()) + (limits ? LimitsRoom(ChannelList::Telemetry()) : 0);
}

char* WriteJsonRecordLine(char* out, const TelemetryRecord& record, long long number)
{
    char* p = Put(out, "{\"record\":");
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
    p = WriteJsonString(p, RecordSourceCall(record));
    p = Put(p, ",\"heard\":[");
    p = WriteHeard(p, record.Call0);
    *p++ = ',';
    p = WriteHeard(p, record.Call1);
    *p++ = ',';
    p = WriteHeard(p, record.Call2);
    *p++ = ']';
    p = WriteReceptions(p, record);
    p = Members().WriteWithNulls(p, record.Telemetry());
    *p++ = '}';
    *p++ = '\n';
    return p;
}

char* WriteJsonRecordLine(char* out, const TelemetryRecord& record, long long number, const limits::LimitTable& limits)
{
    return WriteJsonRecordLine(out, record, number, ChannelList::Telemetry(), &limits);
}

char* WriteJsonRecordLine(char* out, const TelemetryRecord& record, long long number, const ChannelList& channels,
                          const limits::LimitTable* limits)
{
    char* p = WriteJsonRecordLine(out, record, number);
    if (channels.HasDerived()) {
        p = WriteDerivedMembers(p - 2, record, channels); // before the object's "}\n"
        *p++ = '}';
        *p++ = '\n';
    }
    return limits ? WriteLimitsMember(p, record, channels, *limits) : p;
}

std::size_t JsonRecordLineRoom(const TelemetryRecord& record, const ChannelList& channels, bool limits)
{
    return JsonRecordLineRoom(record, false) + DerivedMembersRoom(channels) + (limits ? LimitsRoom(channels) : 0);
}

void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number)
{
    const std::size_t start = out.size();
    out.resize(start + JsonRecordLineRoom(record, false));
    out.resize(static_cast<std::size_t>(WriteJsonRecordLine(out.data() + start, record, number) - out.data()));
}

void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number,
                          const limits::LimitTable& limits)
{
    AppendJsonRecordLine(out, record, number, ChannelList::Telemetry(), &limits);
}

void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number,
                          const ChannelList& channels, const limits::LimitTable* limits)
{
    const std::size_t start = out.size();
    out.resize(start + JsonRecordLineRoom(record, channels, limits != nullptr));
    out.resize(static_cast<std::size_t>(WriteJsonRecordLine(out.data() + start, record, number, channels, limits) -
                                        out.data()));
}

} // namespace ardune
