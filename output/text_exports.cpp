// SPDX-License-Identifier: MIT
#include "output/text_exports.h"

#include "core/channel_table.h"
#include "text/byte_channel_texts.h"

#include <memory>
#include <span>

namespace ardune {
namespace {

constexpr std::string_view kLineEnd = kCsvLineEnd;
constexpr std::string_view kTlmTitle = "Ardune Telemetry Decoder   (c) Brellow, for the Ardune CubeSat team";

void AppendPadded(std::string& out, std::string_view text, int width)
{
    out += text;
    if (static_cast<int>(text.size()) < width)
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
}

void AppendTlmChannel(std::string& out, const TlmChannel& channel)
{
    AppendPadded(out, channel.caption, 20);
    AppendPadded(out, channel.value, 10);
    AppendPadded(out, channel.unit, 8);
}

} // namespace

ChannelTexts ChannelCaptions()
{
    ChannelTexts captions;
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

void AppendCsvRecordLine(std::string& out, const TelemetryRecord& record, char decimalSeparator)
{
    out += record.RxTime;
    const ByteChannelTexts& kept = ByteChannelTexts::Of(NumberForm::General);
    // Numbers are written into a buffer on the stack, then appended at once.
    char line[kChannelCount * (kMaxGeneralTextLength + 1) + 3];
    char* p = line;
    *p++ = ';';
    const std::span<const double, kChannelCount> values = record.Telemetry();
    for (std::size_t ch = 0; ch < values.size(); ++ch) {
        p = WriteChannelGeneralText(p, kept, static_cast<int>(ch), values[ch], decimalSeparator);
        *p++ = ';';
    }
    *p++ = kLineEnd[0];
    *p++ = kLineEnd[1];
    out.append(line, p);
}

std::string BuildCsv(const DecoderState& state, const ChannelTexts& captions, char decimalSeparator)
{
    std::string csv = CsvHeaderLine(captions);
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
    for (std::size_t i = 0; i < channels.size(); i += 2) {
        AppendTlmChannel(tlm, channels[i]);
        tlm += kTlmSeparator;
        AppendTlmChannel(tlm, channels[i + 1]);
        tlm += kLineEnd;
    }
    return tlm;
}

} // namespace ardune
