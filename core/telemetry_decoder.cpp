// SPDX-License-Identifier: MIT
#include "core/telemetry_decoder.h"

#include "core/channel_table.h"
#include "core/kiss_reader.h"
#include "core/utc_time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace ardune {
namespace {

// Offsets of the link and IP fields that the header line sums up.
constexpr int kIpSource = 29;
constexpr int kIpDest = 33;
constexpr int kUdpSourcePort = 37;
constexpr int kUdpDestPort = 39;
// Heard stations: six call characters, then a number byte.
constexpr std::array<int, 3> kHeardStation = {187, 198, 209};

using FrameBytes = std::array<std::uint8_t, kFrameBufSize>;
using FrameData = const std::uint8_t*;

// Field readers at frame offset p, big-endian; every value of up to 32 bits
// is exact in a double.
std::int16_t GetS8(FrameData frame, int p)
{
    const int b = frame[static_cast<std::size_t>(p)];
    return static_cast<std::int16_t>(b > 127 ? b - 256 : b);
}

std::int32_t GetU16(FrameData frame, int p)
{
    const auto i = static_cast<std::size_t>(p);
    return static_cast<std::int32_t>(frame[i] << 8 | frame[i + 1]);
}

std::uint32_t GetU32(FrameData frame, int p)
{
    const auto i = static_cast<std::size_t>(p);
    return static_cast<std::uint32_t>(frame[i]) << 24 | static_cast<std::uint32_t>(frame[i + 1]) << 16 |
           static_cast<std::uint32_t>(frame[i + 2]) << 8 | frame[i + 3];
}

std::int32_t GetS32(FrameData frame, int p)
{
    return static_cast<std::int32_t>(GetU32(frame, p)); // two's complement
}

void AppendNumber(std::string& out, long long n)
{
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), n);
    out.append(digits, result.ptr);
}

void AppendIp(std::string& out, const FrameBytes& frame, int p)
{
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            out += '.';
        AppendNumber(out, frame[static_cast<std::size_t>(p + i)]);
    }
}

// Written over the record's old header, whose room it keeps: a record slot
// is filled again and again, and a new string each time cost an allocation.
void AssignHeader(const DecoderState& state, std::string& header)
{
    header = SourceCallText(state);
    header += " >UI,?,CC - IP: UDP, Source: ";
    AppendIp(header, state.FrameBuf, kIpSource);
    header += ':';
    AppendNumber(header, GetU16(state.FrameBuf.data(), kUdpSourcePort));
    header += ", Dest: ";
    AppendIp(header, state.FrameBuf, kIpDest);
    header += ':';
    AppendNumber(header, GetU16(state.FrameBuf.data(), kUdpDestPort));
}

std::string HeardStation(const FrameBytes& frame, int p)
{
    std::string entry(reinterpret_cast<const char*>(frame.data() + p), 6);
    entry += ':';
    AppendNumber(entry, frame[static_cast<std::size_t>(p + 6)]);
    return entry;
}

// The number in channel Ch's field, with its table row known when compiling.
template <int Ch> double FieldOf(FrameData frame)
{
    constexpr ChannelDef def = ChannelTable[Ch];
    if constexpr (def.type == FieldType::U8)
        return frame[def.offset];
    else if constexpr (def.type == FieldType::S8)
        return GetS8(frame, def.offset);
    else if constexpr (def.type == FieldType::U16)
        return GetU16(frame, def.offset);
    else if constexpr (def.type == FieldType::U32)
        return GetU32(frame, def.offset);
    else
        return GetS32(frame, def.offset);
}

// The value of channel Ch by its rule: the rule's switch folds away and
// divisions by powers of two become exact products.
template <int Ch> double FixedChannelValue(FrameData frame, const double* values)
{
    constexpr ChannelDef def = ChannelTable[Ch];
    if constexpr (def.type == FieldType::None)
        return ChannelRuleValue(def, 0, values[def.a], values[def.b]);
    else
        return ChannelRuleValue(def, FieldOf<Ch>(frame));
}

// The record's one reception: the current source at RxTime. Reuses the
// vector and strings of the slot's earlier record.
void SetFirstReception(TelemetryRecord& record, const DecoderState& state)
{
    record.Receptions.resize(1);
    Reception& first = record.Receptions.front();
    first.kind = state.CurrentSource.kind;
    first.source = state.CurrentSource.source;
    first.time = state.RxTime;
    record.ReceptionCount = 1;
}

// Whether reception time `time` lies before `than`; false when either is
// not a time.
bool HeardEarlier(const std::string& time, const std::string& than)
{
    const std::optional<std::int64_t> a = UtcSeconds(time);
    const std::optional<std::int64_t> b = a ? UtcSeconds(than) : std::nullopt;
    return b && *a < *b;
}

std::span<const std::uint8_t> Ax25Bytes(const DecoderState& state)
{
    return {state.FrameBuf.data() + 1, static_cast<std::size_t>(kTelemetryAx25Len)};
}

bool MergingLoad(const DecoderState& state)
{
    return !state.KeepNewest && state.CurrentSource.kind != SourceKind::Server;
}

// Whether the current frame, a copy of the load's frame `found`, merges into
// that frame's record. Exports and station files merge their copies always,
// KISS captures with MergeKissCopies; without it a capture's copy still joins
// a frame an export heard first, once, as the export's copy would have joined
// the capture's frame had the capture come first.
bool Merges(DecoderState& state, std::uint32_t found)
{
    if (state.InputMergesCopies || state.MergeKissCopies)
        return true;
    DecoderState::FrameOrigin& origin = state.FrameOrigins[found];
    if (origin != DecoderState::HeardInExport)
        return false;
    origin = DecoderState::ExportHeardInCapture;
    return true;
}

// Merges the current frame into the record of an earlier copy when the load
// merges it; true when it did. `found` is the earlier copy's frame number.
bool MergeCopy(DecoderState& state, std::optional<std::uint32_t> found)
{
    if (!found || !Merges(state, *found))
        return false;
    ++state.MergedCopies;
    state.MergedInto = *found;
    if (*found >= state.FirstSlotFrame && *found - state.FirstSlotFrame < state.FrameSlots.size()) {
        const int slot = state.FrameSlots[*found - state.FirstSlotFrame];
        if (slot > 0)
            AddReception(state.Records[static_cast<std::size_t>(slot)], state);
    }
    return true;
}

// Makes the new record's frame known to the load, unless a copy is known.
void IndexRecord(DecoderState& state, int slot, std::uint64_t hash, bool known)
{
    if (known || !state.Frames.Add(hash, Ax25Bytes(state)))
        return;
    state.LastRecordFrame = state.Frames.size() - 1;
    state.FrameSlots.resize(state.Frames.size() - state.FirstSlotFrame, -1);
    state.FrameSlots.back() = slot;
    state.FrameOrigins.push_back(state.InputMergesCopies ? DecoderState::HeardInExport : DecoderState::HeardInCapture);
}

template <std::size_t... Ch>
void DecodeChannels(FrameData frame, std::span<double, kChannelCount> values, std::index_sequence<Ch...>)
{
    ((values[Ch] = FixedChannelValue<static_cast<int>(Ch)>(frame, values.data())), ...);
}

// Every field lies within a telemetry frame.
constexpr bool FieldsWithinFrame()
{
    for (const ChannelDef& def : ChannelTable) {
        const int size = def.type == FieldType::None                              ? 0
                         : def.type == FieldType::U8 || def.type == FieldType::S8 ? 1
                         : def.type == FieldType::U16                             ? 2
                                                                                  : 4;
        if (def.offset + size > kTelemetryFrameLen)
            return false;
    }
    return true;
}
static_assert(FieldsWithinFrame());

} // namespace

void DecodeChannelValues(std::span<const std::uint8_t> frame, std::span<double, kChannelCount> values)
{
    DecodeChannels(frame.data(), values, std::make_index_sequence<kChannelCount>());
}

void AddReception(TelemetryRecord& record, const DecoderState& state)
{
    ++record.ReceptionCount;
    Reception reception{state.CurrentSource.kind, state.CurrentSource.source, state.RxTime};
    constexpr auto kListed = static_cast<std::size_t>(kMaxReceptions);
    if (HeardEarlier(state.RxTime, record.RxTime)) { // the record is at its earliest reception
        record.RxTime = state.RxTime;
        if (record.Receptions.size() >= kListed)
            record.Receptions.pop_back();
        record.Receptions.insert(record.Receptions.begin(), std::move(reception));
        return;
    }
    if (record.Receptions.size() < kListed)
        record.Receptions.push_back(std::move(reception));
}

std::optional<int> DecodeTelemetry(DecoderState& state, WindowHooks& hooks)
{
    state.MergedInto.reset();
    const bool merging = MergingLoad(state);
    const bool indexing = merging && (state.InputMergesCopies || state.MergeKissCopies || state.IndexCaptureFrames);
    const bool lookingUp = indexing || (merging && state.Frames.size() > 0);
    const std::uint64_t hash = lookingUp ? FrameIndex::Hash(Ax25Bytes(state)) : 0;
    const std::optional<std::uint32_t> found = lookingUp ? state.Frames.Find(hash, Ax25Bytes(state)) : std::nullopt;
    if (MergeCopy(state, found))
        return std::nullopt;
    const std::optional<int> slot = state.AddRecord();
    if (!slot)
        return std::nullopt;
    if (indexing)
        IndexRecord(state, *slot, hash, found.has_value());
    TelemetryRecord& record = state.Records[static_cast<std::size_t>(*slot)];
    record.RxTime = state.RxTime;
    SetFirstReception(record, state);

    if (hooks.WantsDebugLines()) {
        std::string line;
        line.reserve(state.FrameHex.size() + 8);
        AppendNumber(line, state.FrameLen);
        line += " | ";
        line += state.FrameHex;
        hooks.AppendDebugLine(line);
    }

    AssignHeader(state, record.Header);
    DecodeChannelValues({state.FrameBuf.data(), static_cast<std::size_t>(kTelemetryFrameLen)}, record.Telemetry());
    // A reused slot forgets the derived values of its earlier record.
    std::fill(record.Value.begin() + kChannelCount, record.Value.end(), std::numeric_limits<double>::quiet_NaN());
    record.Call0 = HeardStation(state.FrameBuf, kHeardStation[0]);
    record.Call1 = HeardStation(state.FrameBuf, kHeardStation[1]);
    record.Call2 = HeardStation(state.FrameBuf, kHeardStation[2]);
    return slot;
}

} // namespace ardune
