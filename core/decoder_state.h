// SPDX-License-Identifier: MIT
#pragma once

#include "core/frame_index.h"
#include "core/record_slots.h"

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ardune {

inline constexpr int kChannelCount = 100;
// Derived channels d1..d50, computed from the 100 by a team's definitions;
// their values follow the 100 in a record (dK at kChannelCount + K - 1).
inline constexpr int kMaxDerivedChannels = 50;
inline constexpr int kAllChannelCount = kChannelCount + kMaxDerivedChannels;
inline constexpr int kMaxRecords = 1000;
// Bytes of a frame that the frame buffer holds; longer frames are cut here.
inline constexpr int kFrameBufSize = 513;
// AX.25 bytes of a telemetry frame (its KISS frame less the command byte):
// the bytes that tell copies of a frame apart.
inline constexpr int kTelemetryAx25Len = 262;

// Where a frame was received: a SatNOGS station (the export's observer), a file (its full path), a server (host:port).
enum class SourceKind : std::uint8_t { File, Station, Server };
struct Reception {
    SourceKind kind = SourceKind::File;
    std::string source; // empty for a file read from standard input
    std::string time;   // the reception time, as RxTime
};
// Receptions a record lists; ReceptionCount goes on counting past them.
inline constexpr int kMaxReceptions = 16;

// The values of a record before anything is decoded into it: 0 for the
// 100 telemetry channels, NaN ("no value") for the derived slots until
// something computes them.
constexpr std::array<double, kAllChannelCount> EmptyRecordValues()
{
    std::array<double, kAllChannelCount> values{};
    for (int i = kChannelCount; i < kAllChannelCount; ++i)
        values[static_cast<std::size_t>(i)] = std::numeric_limits<double>::quiet_NaN();
    return values;
}

// One decoded telemetry frame. Texts are 8-bit (ISO 8859-1) byte strings.
struct TelemetryRecord {
    std::string RxTime;
    std::string Header;
    std::string Call0;
    std::string Call1;
    std::string Call2;
    // By slot: the 100 telemetry channels in channel order, then d1..d50.
    std::array<double, kAllChannelCount> Value = EmptyRecordValues();
    // The first kMaxReceptions receptions of the frame, the first one first,
    // and how many there were in all.
    std::vector<Reception> Receptions;
    std::int64_t ReceptionCount = 0;

    // The 100 telemetry channels' values, for what deals with those alone.
    std::span<const double, kChannelCount> Telemetry() const { return std::span(Value).first<kChannelCount>(); }
    std::span<double, kChannelCount> Telemetry() { return std::span(Value).first<kChannelCount>(); }
};

// Program-wide decoding state: the record store, the frame being handled,
// its reception time and the input it came from. Owned by the main window
// (or a test) and passed by reference; there is exactly one per running
// viewer. What the window and the exports remember lives with them.
struct DecoderState {
    // Slots 1..1000; slot 0 exists only so that slot numbers index directly.
    RecordSlots<TelemetryRecord, kMaxRecords> Records{};
    // Unset until the first ClearRecords; counts as 0 and shows as "".
    std::optional<int> RecordCount;
    // While live: a full store drops its oldest record for a new one instead
    // of refusing it. File loads leave it off.
    bool KeepNewest = false;

    // The frame being handled. FrameBuf is never cleared: a short frame
    // leaves the bytes of earlier, longer frames beyond its end.
    std::array<std::uint8_t, kFrameBufSize> FrameBuf{};
    std::int16_t FrameLen = 0;
    std::string FrameHex;

    std::string RxTime;
    // Where the frame being handled was received (its time is unused: that
    // is RxTime). Set by whoever feeds frames: the file being read, a SatNOGS
    // export's observer, the server while live.
    Reception CurrentSource;
    // The file being read, or the recording while live; exports are named
    // after it.
    std::string InputPath;

    // Copies of a frame heard before in the load (identical bytes) become
    // receptions of its record instead of records: always for SatNOGS
    // exports and station frame files (InputMergesCopies, set by the input
    // reader), for KISS captures only with MergeKissCopies. Never while live
    // (KeepNewest, or a server as the source).
    bool MergeKissCopies = false;
    bool InputMergesCopies = false;
    // Whether the new frames of a KISS capture enter the load's index when
    // MergeKissCopies is off, for the copies a later export may hold. A
    // reader that knows no later input of the load merges copies clears it,
    // so that a batch of captures keeps no memory per frame; a capture's
    // frame is still looked up among the frames indexed before.
    bool IndexCaptureFrames = true;
    // The load's distinct telemetry frames, and the slot of the record of
    // each (FrameSlots[n - FirstSlotFrame] for frame n; -1: none).
    FrameIndex Frames{kTelemetryAx25Len};
    std::vector<int> FrameSlots;
    // Where each of the load's distinct frames was first heard, so that a
    // KISS copy and an export's copy merge whichever file came first
    // (FrameOrigins[n] for frame n).
    enum FrameOrigin : std::uint8_t { HeardInCapture, HeardInExport, ExportHeardInCapture };
    std::deque<FrameOrigin> FrameOrigins; // grows without copying itself
    std::uint32_t FirstSlotFrame = 0;
    // Copies merged since ClearRecords; the frame the last telemetry frame
    // was merged into (unset when it made a record or was dropped), and the
    // frame of the last record made.
    std::uint64_t MergedCopies = 0;
    std::optional<std::uint32_t> MergedInto;
    std::uint32_t LastRecordFrame = 0;

    // RecordCount as a number (0 while unset).
    int Count() const { return RecordCount.value_or(0); }

    // Empties the store and starts a new load: no frame heard before. The
    // slots keep their old contents.
    void ClearRecords()
    {
        RecordCount = 0;
        Frames.Clear();
        FrameSlots.clear();
        FrameOrigins.clear();
        FirstSlotFrame = 0;
        MergedCopies = 0;
    }

    // Empties the store within the load, for a reader that writes each record
    // away as it is made: the frames heard stay known, but no longer have a
    // slot (a later copy only sets MergedInto).
    void ReleaseRecords()
    {
        RecordCount = 0;
        FrameSlots.clear();
        FirstSlotFrame = Frames.size();
    }

    // Returns the slot number for a new record, or nullopt when the store
    // already holds kMaxRecords records (then nothing changes). With
    // KeepNewest a full store drops record 1 instead, every later record
    // moves down one slot, and slot kMaxRecords is returned.
    std::optional<int> AddRecord()
    {
        const int count = Count();
        if (count >= kMaxRecords && KeepNewest) {
            Records.RotateDown();
            RecordCount = kMaxRecords;
            return kMaxRecords;
        }
        if (count >= kMaxRecords)
            return std::nullopt;
        RecordCount = count + 1;
        return count + 1;
    }
};

// RecordCount as the window shows it: "" while unset.
inline std::string RecordCountText(const DecoderState& state)
{
    return state.RecordCount ? std::to_string(*state.RecordCount) : std::string();
}

} // namespace ardune
