// SPDX-License-Identifier: MIT
// The CSV and TLM builders with arbitrary reception-time bytes and values.
// The general number text must be exactly printf's %.15G for every double.
#include "core/channel_table.h"
#include "output/text_exports.h"
#include "text/number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Traps so the fuzzer records the failed condition as a crash.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The reference text. Adding 0.0 turns -0.0 into +0.0, so the expected text for negative zero is
// "0"; then every '.' becomes the chosen separator.
std::string PrintfG15(double v, char separator)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", v + 0.0);
    std::string text(buffer);
    for (char& c : text) {
        if (c == '.')
            c = separator;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept across runs so no new store is allocated per input; ClearRecords below empties it each
    // time.
    static const auto state = std::make_unique<ardune::DecoderState>();
    if (size < 2)
        return 0;
    const char separator = data[0] % 2 == 0 ? '.' : ',';
    // The length byte is clipped to what remains: with size 10 and data[1] = 200, rxTime takes 8
    // bytes and no bytes are left for values.
    const std::size_t timeLength = std::min<std::size_t>(data[1], size - 2);
    const std::string rxTime(reinterpret_cast<const char*>(data + 2), timeLength);
    const std::uint8_t* values = data + 2 + timeLength;
    const std::size_t valueBytes = size - 2 - timeLength;

    state->ClearRecords();
    ardune::TelemetryRecord& record = state->Records[static_cast<std::size_t>(*state->AddRecord())];
    record.RxTime = rxTime;
    record.Value.fill(0);
    // Each whole group of 8 bytes becomes one value's bit pattern, so NaN, infinities and
    // subnormals all reach the builders; a trailing partial group is ignored and unfilled values
    // stay 0.
    for (std::size_t i = 0; i < record.Value.size() && (i + 1) * 8 <= valueBytes; ++i)
        std::memcpy(&record.Value[i], values + i * 8, 8);

    const ardune::ChannelTexts captions = ardune::ChannelCaptions();
    ardune::TlmChannels tlm;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        tlm[i] = {captions[i], ardune::DisplayText(ardune::ChannelTable[i].format, record.Value[i], separator),
                  std::string(ardune::ChannelTable[i].unit)};
        const std::string expected = PrintfG15(record.Value[i], separator);
        Check(ardune::GeneralNumberText(record.Value[i], separator) == expected);
        // Both shapes must produce the same printf text as the plain function.
        for (const auto shape : {ardune::NumberShape::Whole, ardune::NumberShape::Other}) {
            char text[ardune::kMaxGeneralTextLength];
            const char* end = ardune::WriteGeneralNumberText(text, record.Value[i], separator, shape);
            Check(std::string(static_cast<const char*>(text), end) == expected);
        }
    }
    const std::string csv = ardune::BuildCsv(*state, captions, separator);
    Check(csv.starts_with(ardune::CsvHeaderLine(captions) + rxTime + ";"));
    Check(csv.ends_with(";\r\n"));
    const std::string text = ardune::BuildTlm(tlm);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    // The TLM text must hold exactly 53 CRLF line ends whatever the values.
    Check(lines == 53);
    return 0;
}
