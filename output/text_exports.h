// SPDX-License-Identifier: MIT
// The bytes of the CSV and TLM files. Texts are 8-bit (ISO 8859-1) strings;
// every line ends with CR LF.
#pragma once

#include "core/decoder_state.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ardune {

using ChannelTexts = std::array<std::string, kChannelCount>;

// The channel captions as the channel table gives them, trailing blanks kept.
ChannelTexts ChannelCaptions();

// The end of every CSV line.
inline constexpr std::string_view kCsvLineEnd = "\r\n";

// "time;" and each channel caption followed by ";", then CR LF.
std::string CsvHeaderLine(const ChannelTexts& captions);
// The reception time, ";", and each value in the general number text
// followed by ";", then CR LF.
void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator);
// The most bytes that the CSV line of `record` can take.
std::size_t CsvRecordLineRoom(const TelemetryRecord& record);
// Writes the line AppendCsvRecordLine appends at `out`, which has room for
// CsvRecordLineRoom(record) bytes; returns its end.
char* WriteCsvRecordLine(char* out, const TelemetryRecord& record, char decimalSeparator);
// The whole CSV file: the header and records 1 to RecordCount.
std::string BuildCsv(const DecoderState& state, const ChannelTexts& captions, char decimalSeparator);

// What the TLM file writes of one channel: as the window shows it.
struct TlmChannel {
    std::string caption;
    std::string value;
    std::string unit;
};
using TlmChannels = std::array<TlmChannel, kChannelCount>;

// The text followed by spaces up to `width` characters; never cut.
std::string PadRight(std::string_view text, int width);
inline constexpr std::string_view kTlmSeparator = " |  ";
// The 53 lines of the TLM file: a title, a rule, an empty line and 50 lines
// of two channels each.
std::string BuildTlm(const TlmChannels& channels);

} // namespace ardune
