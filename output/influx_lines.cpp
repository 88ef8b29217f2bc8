// SPDX-License-Identifier: MIT
#include "output/influx_lines.h"

#include "output/channel_field_texts.h"
#include "output/channel_names.h"
#include "output/record_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ardune {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80                   ? 1
                          : (b & 0xE0) == 0xC0       ? 2
                          : (b & 0xF0) == 0xE0       ? 3
                          : (b >= 0xF0 && b <= 0xF4) ? 4
                                                     : 0;
    if (b >= 0xC0 && b < 0xC2)
        return 0; // overlong
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    const auto b1 = static_cast<unsigned char>(n > 1 ? text[i + 1] : 0);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return n;
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text)
{
    std::string utf8;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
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
    AppendInfluxTagValue(tag, IsUtf8(fileName) ? std::string(fileName) : Latin1ToUtf8(fileName));
    return tag;
}

void AppendInfluxTagValue(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == ',' || c == '=' || c == ' ') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F || c == '\\') {
            out += kReplacement;
        } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            out += kReplacement; // U+0080-U+009F, the C1 control characters
            ++i;
        } else {
            out += c;
        }
    }
}

void AppendInfluxRecordLine(std::string& out, const TelemetryRecord& record, std::string_view fileTag,
                            std::int64_t nanoseconds)
{
    out += kInfluxMeasurement;
    out += ",file=";
    out += fileTag;
    if (const std::string_view source = RecordSourceCall(record); !source.empty()) {
        out += ",source=";
        AppendInfluxTagValue(out, Latin1ToUtf8(source));
    }
    // The fields are written into a buffer on the stack, then appended at
    // once. Values that are not finite are left out: the protocol has no
    // text for them.
    char fields[ChannelFieldTexts::kRoom];
    char* const p = Fields().WriteFinite(fields, record.Value);
    if (p != fields)
        fields[0] = ' '; // the first field follows the tags after a blank
    out.append(fields, p);
    out += ' ';
    char digits[24];
    out.append(digits, std::to_chars(std::begin(digits), std::end(digits), nanoseconds).ptr);
    out += '\n';
}

} // namespace ardune
