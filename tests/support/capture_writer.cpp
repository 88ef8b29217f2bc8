// SPDX-License-Identifier: MIT
#include "tests/support/capture_writer.h"

#include "core/channel_table.h"
#include "core/kiss_framer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace ardune::capture {
namespace {

// Writes `value` into `width` bytes from `offset`, most significant first, by filling from the
// last byte backwards and taking the low byte each time: width 2 and 5000 (0x1388) give 0x13 then
// 0x88. Bits above `width` bytes are dropped, so a negative raw value cast to uint64 leaves its
// two's complement low bytes.
void PutBigEndian(Bytes& frame, int offset, int width, std::uint64_t value)
{
    for (int i = width - 1; i >= 0; --i) {
        frame[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Byte width of a field type; None gives 0, and the channel loop skips None fields before asking.
int FieldWidth(FieldType type)
{
    switch (type) {
    case FieldType::U8:
    case FieldType::S8:
        return 1;
    case FieldType::U16:
        return 2;
    case FieldType::U32:
    case FieldType::S32:
        return 4;
    case FieldType::None:
        break;
    }
    return 0;
}

// Always writes exactly six bytes: short calls are padded with spaces and characters past six are
// ignored.
void PutCall(Bytes& frame, int offset, std::string_view call, bool shifted)
{
    for (std::size_t i = 0; i < 6; ++i) {
        const auto c = static_cast<std::uint8_t>(i < call.size() ? call[i] : ' ');
        frame[offset + i] = shifted ? static_cast<std::uint8_t>(c << 1) : c;
    }
}

// Bounds are inclusive. With fill 0 the zeroed frame is left unchanged.
void FillUnread(Bytes& frame, std::uint8_t fill)
{
    const auto fillRange = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            frame[static_cast<std::size_t>(i)] = fill;
    };
    fillRange(15, 28);
    fillRange(41, 45);
    fillRange(55, 55);
    fillRange(259, 262);
}

} // namespace

Bytes EncodeTelemetryFrame(const TelemetryFields& fields)
{
    // The fill goes in first so that every later write takes precedence where a filled range
    // overlaps a written field.
    Bytes frame(kTelemetryFrameSize, 0);
    FillUnread(frame, fields.unreadFill);
    frame[0] = fields.command;
    PutCall(frame, 1, fields.destCall, true);
    frame[7] = 0xE0;
    PutCall(frame, 8, fields.sourceCall, true);
    frame[14] = fields.sourceSsid;
    if (fields.unreadFill == 0) { // a plausible UI frame carrying IPv4/UDP
        frame[15] = 0x03;
        frame[16] = 0xCC;
        frame[17] = 0x45;
        frame[26] = 17; // protocol UDP
    }
    // Addresses take bytes 29..36 and the two big-endian ports bytes 37..40.
    for (std::size_t i = 0; i < 4; ++i) {
        frame[29 + i] = fields.ipSource[i];
        frame[33 + i] = fields.ipDest[i];
    }
    PutBigEndian(frame, 37, 2, fields.udpSourcePort);
    PutBigEndian(frame, 39, 2, fields.udpDestPort);
    // Channels are written in table order, so where fields overlap, the later channel's bytes win.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelDef& def = ChannelTable[static_cast<std::size_t>(ch)];
        if (def.type != FieldType::None)
            PutBigEndian(frame, def.offset, FieldWidth(def.type),
                         static_cast<std::uint64_t>(fields.raw[static_cast<std::size_t>(ch)]));
    }
    // Each heard station takes seven bytes: six unshifted call bytes, then its number at offset +
    // 6.
    const int heardOffsets[3] = {187, 198, 209};
    for (std::size_t i = 0; i < 3; ++i) {
        PutCall(frame, heardOffsets[i], fields.heard[i].call, false);
        frame[static_cast<std::size_t>(heardOffsets[i] + 6)] = fields.heard[i].number;
    }
    return frame;
}

std::int64_t RawForValue(int channel, double value)
{
    const ChannelDef& def = ChannelTable[static_cast<std::size_t>(channel)];
    double raw = value;
    // Inverts the channel's decoding rule; other rules keep the value as the raw number. For
    // Temperature, 21.5 gives (21.5 + 75) * 2 = 193.
    switch (def.rule) {
    case Rule::Divide:
        raw = value * def.factor;
        break;
    case Rule::Temperature:
        raw = (value + 75) * 2;
        break;
    case Rule::Accel:
        raw = value * 16777216 / 9.80661;
        break;
    default:
        break;
    }
    // Clamp to the field's range so that an out-of-range value saturates
    // instead of wrapping around.
    double low = 0;
    double high = 0;
    switch (def.type) {
    case FieldType::U8:
        high = 255;
        break;
    case FieldType::S8:
        low = -128;
        high = 127;
        break;
    case FieldType::U16:
        high = 65535;
        break;
    case FieldType::U32:
        high = 4294967295.0;
        break;
    case FieldType::S32:
        low = -2147483648.0;
        high = 2147483647.0;
        break;
    // A channel with no field has nothing to encode and gives 0 without clamping.
    case FieldType::None:
        return 0;
    }
    // Clamped before rounding: 300 in a U8 field gives 255. llround rounds halves away from zero.
    return std::llround(std::clamp(raw, low, high));
}

Bytes BinaryTimestampFrame(std::uint64_t ms)
{
    // All nine bytes start at 9, so byte 0 keeps command 9 while bytes 1..8 are overwritten with
    // `ms`.
    Bytes frame(9, 9);
    PutBigEndian(frame, 1, 8, ms);
    return frame;
}

CaptureWriter& CaptureWriter::Frame(std::span<const std::uint8_t> frame)
{
    // Returns *this so that calls chain.
    bytes_.push_back(FEND);
    const Bytes escaped = KissEscape(frame);
    bytes_.insert(bytes_.end(), escaped.begin(), escaped.end());
    bytes_.push_back(FEND);
    return *this;
}

CaptureWriter& CaptureWriter::Raw(std::span<const std::uint8_t> bytes)
{
    // Not escaped or delimited, so these bytes can form broken or partial frames on purpose.
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

void CaptureWriter::Save(const std::string& path) const
{
    WriteFile(path, bytes_);
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes)
{
    // trunc replaces any existing file. A failed open leaves the stream bad, so the flush check
    // also reports it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace ardune::capture
