// SPDX-License-Identifier: MIT
#include "output/text_exports.h"

#include "core/channel_table.h"
#include "text/byte_channel_texts.h"

#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace ardune {
namespace {

constexpr std::string_view kLineEnd = kCsvLineEnd;
constexpr std::string_view kTlmTitle = "Ardune Telemetry Decoder   (c) Brellow, for the Ardune CubeSat team";

// Appends `text` whole, then spaces up to `width`; a longer text is never cut and pushes the later
// columns right, so "Battery" at width 10 gets three spaces.
void AppendPadded(std::string& out, std::string_view text, int width)
{
    out += text;
    if (static_cast<int>(text.size()) < width)
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
}

// One channel takes 20 + 10 + 8 = 38 characters, so two channels and the 4-character kTlmSeparator
// make an 80-character line when no text overflows.
void AppendTlmChannel(std::string& out, const TlmChannel& channel)
{
    AppendPadded(out, channel.caption, 20);
    AppendPadded(out, channel.value, 10);
    AppendPadded(out, channel.unit, 8);
}

// Each channel's value followed by ";", in table order, each channel's way
// to its text known when compiled: the loop has no choice to make at run
// time.
template <std::size_t... Ch>
char* WriteCsvValues(char* out, const ByteChannelTexts& kept, std::span<const double, kChannelCount> values,
                     char separator, std::index_sequence<Ch...>)
{
    ((out = WriteChannelGeneralText<Ch>(out, kept, values[Ch], separator), *out++ = ';'), ...);
    return out;
}

} // namespace

ChannelTexts ChannelCaptions()
{
    ChannelTexts captions;
    // Copies each caption index for index, so captions[i] belongs to channel slot i of
    // ChannelTable.
    for (std::size_t i = 0; i < captions.size(); ++i)
        captions[i] = std::string(ChannelTable[i].caption);
    return captions;
}

std::string CsvHeaderLine(const ChannelTexts& captions)
{
    std::string line = "time;";
    for (const std::string& caption : captions) {
        line += caption;
        line += ';';
    }
    line += kLineEnd;
    return line;
}

// The 3 is the ';' after the time plus CR LF; each channel is allowed its longest number text plus
// its ';'.
std::size_t CsvRecordLineRoom(const TelemetryRecord& record)
{
    // The numbers are stored 16 bytes at a time, up to kMaxGeneralTextLength
    // past their start, whatever their length.
    return record.RxTime.size() + kChannelCount * (kMaxGeneralTextLength + 1) + 3;
}

char* WriteCsvRecordLine(char* out, const TelemetryRecord& record, char decimalSeparator)
{
    std::memcpy(out, record.RxTime.data(), record.RxTime.size());
    char* p = out + record.RxTime.size();
    *p++ = ';';
    // Every channel writes with the General form's kept texts, and values[Ch] goes out as channel
    // Ch.
    p = WriteCsvValues(p, ByteChannelTexts::Of(NumberForm::General), record.Telemetry(), decimalSeparator,
                       std::make_index_sequence<kChannelCount>());
    *p++ = kLineEnd[0];
    *p++ = kLineEnd[1];
    return p;
}

void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator)
{
    // The string first grows to the worst-case room so the raw pointer write cannot run past its
    // end, then shrinks to the end the writer returns; out.data() is read after the first resize,
    // because that resize may move the buffer.
    const std::size_t start = out.size();
    out.resize(start + CsvRecordLineRoom(record));
    out.resize(static_cast<std::size_t>(WriteCsvRecordLine(out.data() + start, record, decimalSeparator) - out.data()));
}

std::string BuildCsv(const DecoderState& state, const ChannelTexts& captions, char decimalSeparator)
{
    std::string csv = CsvHeaderLine(captions);
    // The 1200 bytes per record only pre-sizes the string; each line still resizes to the room it
    // needs.
    csv.reserve(csv.size() + static_cast<std::size_t>(state.Count()) * 1200);
    for (int n = 1; n <= state.Count(); ++n)
        AppendCsvRecordLine(csv, state.Records[static_cast<std::size_t>(n)], decimalSeparator);
    return csv;
}

std::string PadRight(std::string_view text, int width)
{
    std::string out;
    AppendPadded(out, text, width);
    return out;
}

std::string BuildTlm(const TlmChannels& channels)
{
    std::string tlm;
    tlm += kTlmTitle;
    tlm += kLineEnd;
    tlm.append(54, '=');
    tlm += kLineEnd;
    tlm += kLineEnd;
    // Channels go two to a line and channels[i + 1] is read unchecked, so the channel count must
    // be even.
    for (std::size_t i = 0; i < channels.size(); i += 2) {
        AppendTlmChannel(tlm, channels[i]);
        tlm += kTlmSeparator;
        AppendTlmChannel(tlm, channels[i + 1]);
        tlm += kLineEnd;
    }
    return tlm;
}

} // namespace ardune
