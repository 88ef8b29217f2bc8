// SPDX-License-Identifier: MIT
// The JSON Lines and line-protocol builders with arbitrary texts and values:
// one line each (a point with exactly two blanks outside escapes), valid
// UTF-8 without raw control characters, and every
// number reads back as exactly its value. Readable reception times convert
// back to the same text.
#include "output/influx_lines.h"
#include "output/json_lines.h"
#include "output/reception_time.h"
#include "tests/support/influx_point.h"
#include "text/round_trip_number.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using ardune::testing::UnescapedBlanks;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A stray continuation byte, or a lead byte of 0xF8 or above, ends the scan as invalid. So does a
// sequence that runs past the end.
bool ValidUtf8WithoutControls(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Only lead bytes need the control test, because continuation bytes are always 0x80 or
        // above.
        if (b < 0x20 || b == 0x7F)
            return false;
        // The high bits of the lead byte give the sequence length. For example, 0xC3 begins a
        // 2-byte sequence, and 0xE2 begins a 3-byte sequence.
        const std::size_t n = b < 0x80             ? 1
                              : (b & 0xE0) == 0xC0 ? 2
                              : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            // Each continuation byte must match 10xxxxxx.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += n;
    }
    return true;
}

void CheckNumber(double value)
{
    // Non-finite values are skipped because they have no number text to read back.
    if (!std::isfinite(value))
        return;
    // The buffer is one byte longer than the longest text and starts zeroed, so the written text
    // is always NUL-terminated for strtod.
    char text[ardune::kMaxRoundTripLength + 1] = {};
    char* end = ardune::WriteRoundTripNumber(text, value);
    // The writer must produce at least one character and never more than kMaxRoundTripLength.
    Check(end > text && end <= text + ardune::kMaxRoundTripLength);
    Check(std::strtod(text, nullptr) == value + 0.0);
    // A value with a fractional part must give exactly the shortest text that std::to_chars gives;
    // for example, 0.1 must be written as "0.1". Whole numbers only need to read back to the same
    // value.
    if (value != std::trunc(value)) {
        char reference[64];
        const char* refEnd = std::to_chars(reference, reference + sizeof reference, value).ptr;
        Check(std::string_view(text, end) == std::string_view(reference, refEnd));
    }
}

void CheckTime(const std::string& rxTime)
{
    // Texts that ReceptionSeconds rejects are not checked further.
    const auto seconds = ardune::ReceptionSeconds(rxTime);
    if (!seconds)
        return;
    using namespace std::chrono;
    // The seconds are split into a calendar day and the time within that day, and then printed
    // with zero padding.
    const sys_seconds instant{std::chrono::seconds(*seconds)};
    const auto days = floor<std::chrono::days>(instant);
    const year_month_day date{days};
    const hh_mm_ss time{instant - days};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    std::string expected = rxTime;
    // The character at index 10, between the date and the time, is compared as a blank whatever it
    // is in the reception time.
    expected[10] = ' ';
    Check(expected == text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Four texts, each a length byte and its bytes, then values of 8 bytes.
    std::size_t p = 0;
    // Each call reads one length byte and then that many bytes. The length is capped at what
    // remains, so a length of 200 with 4 bytes left after it takes those 4. Past the end, a call
    // gives an empty text and p stays where it is.
    const auto text = [&]() {
        if (p >= size)
            return std::string();
        const std::size_t n = std::min<std::size_t>(data[p], size - p - 1);
        std::string t(reinterpret_cast<const char*>(data + p + 1), n);
        p += 1 + n;
        return t;
    };
    ardune::TelemetryRecord record;
    record.RxTime = text();
    record.Header = text();
    record.Call0 = text();
    const std::string file = text();
    // The other two calls are fixed texts, so only the first call comes from the input.
    record.Call1 = "ABCDEF:255";
    record.Call2 = "      :0";
    // The fourth text is also a station's name and a file's path.
    record.Receptions = {{ardune::SourceKind::Station, file, record.RxTime},
                         {ardune::SourceKind::File, file, record.Call0}};
    // Both receptions set up above are counted.
    record.ReceptionCount = 2;
    // Raw bits are copied in, so values can be NaN, infinities or negative zero. When fewer than 8
    // bytes remain, filling stops and the remaining values keep their defaults.
    for (std::size_t i = 0; i < record.Value.size() && p + 8 <= size; ++i, p += 8)
        std::memcpy(&record.Value[i], data + p, 8);

    CheckTime(record.RxTime);
    for (const double value : record.Value)
        CheckNumber(value);

    std::string json;
    ardune::AppendJsonRecordLine(json, record, 1);
    Check(json.size() > 2 && json.ends_with("}\n"));
    // The newline at the end is left out of the test, so any other newline or control character
    // fails.
    Check(ValidUtf8WithoutControls(std::string_view(json).substr(0, json.size() - 1)));

    std::string influx;
    ardune::AppendInfluxRecordLine(influx, record, ardune::InfluxFileTag(file), 1);
    // The line must end with a blank, the 1 that was passed in, and the newline.
    Check(influx.ends_with(" 1\n"));
    Check(UnescapedBlanks(influx) == 2);
    Check(ValidUtf8WithoutControls(std::string_view(influx).substr(0, influx.size() - 1)));
    return 0;
}
