// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/frame_facts.h"
#include "core/kiss_framer.h"
#include "core/load_summary.h"
#include "core/window_hooks.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace ardune {

// Reads the capture file at `path` and handles all its frames in file order
// (HandleFrame). Calls SetBusy(true) first and SetBusy(false) last. Only
// regular files are read: a missing or unreadable path, a directory, a FIFO
// or a device yields no frame. Never throws; returns what it met.
FileCounts DecodeKissFile(DecoderState& state, WindowHooks& hooks, const std::string& path);

// Handles one un-escaped frame as the reader does: it becomes the current
// frame (FrameBuf, FrameLen, and FrameHex when the hooks take debug lines,
// else FrameHex is left empty); a timestamp frame sets RxTime; any
// other frame shows its source call, and one of exactly 263 bytes is decoded
// as telemetry. `frame` holds 1 to 32767 bytes. Returns the slot of the
// record the frame made, if it made one.
std::optional<int> HandleFrame(DecoderState& state, WindowHooks& hooks, std::span<const std::uint8_t> frame);

// Feeds a byte stream in chunks through the framer into HandleFrame, exactly
// as DecodeKissFile does with a file (but without the busy state).
class KissStreamDecoder final : private FrameSink {
public:
    // Called after each frame has been handled, with the stream offset of its
    // piece; for tools that list frames.
    using FrameObserver = std::function<void(std::uint64_t offset, const DecoderState& state)>;

    KissStreamDecoder(DecoderState& state, WindowHooks& hooks, FrameObserver observer = {});
    void Feed(std::span<const std::uint8_t> chunk) { framer_.Feed(chunk, *this); }

private:
    void OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame) override;

    DecoderState& state_;
    WindowHooks& hooks_;
    FrameObserver observer_;
    KissFramer framer_;
};

// Reads the regular file at `path` in chunks. Returns false, without calling
// `onChunk`, when it is not a regular file or cannot be opened; a read error
// later stops reading and also returns false.
bool ReadFileChunks(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& onChunk);
// The same; on failure `reason` is the system's reason ("No such file or
// directory", "Is a directory", ...).
bool ReadFileChunks(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& onChunk,
                    std::string& reason);

// What the frame in FrameBuf is (FrameLen long, its first kFrameBufSize
// bytes kept).
FrameKind KindOfCurrentFrame(const DecoderState& state);
inline bool IsTelemetryFrame(const DecoderState& state)
{
    return KindOfCurrentFrame(state) == FrameKind::Telemetry;
}

// The same for a reader that wants only the start of a file: reading stops
// (successfully) once `onChunk` returns false.
bool ReadFileChunksWhile(const std::string& path, const std::function<bool(std::span<const std::uint8_t>)>& onChunk,
                         std::string& reason);

// Reads the open descriptor `fd` (a pipe, a terminal, a file) to its end in
// chunks, without closing it. Returns false when a read fails.
bool ReadDescriptorChunks(int fd, const std::function<void(std::span<const std::uint8_t>)>& onChunk);

// Sets RxTime from the timestamp frame in FrameBuf (TimestampText).
void TakeRxTime(DecoderState& state);

// Two upper-case hexadecimal digits: 10 -> "0A", 192 -> "C0".
std::string HexByte(std::uint8_t b);

// The six-character AX.25 source call of the frame in FrameBuf: positions 8
// to 13, each halved and rounded to the nearest integer (an exact half to the
// even neighbour). Short frames read what earlier frames left there.
std::string SourceCallText(const DecoderState& state);

} // namespace ardune
