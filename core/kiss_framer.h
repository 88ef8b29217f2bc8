// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ardune {

// KISS special bytes.
inline constexpr std::uint8_t FEND = 0xC0;
inline constexpr std::uint8_t FESC = 0xDB;
inline constexpr std::uint8_t TFEND = 0xDC;
inline constexpr std::uint8_t TFESC = 0xDD;

// The longest frame the reader keeps (FrameLen is a 16-bit signed number).
// A piece that un-escapes to more is skipped like an empty one.
inline constexpr std::size_t kMaxFrameLen = 32767;

// Receives the frames a KissFramer cuts.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // `offset` is the position in the stream of the piece's first byte;
    // `frame` holds the un-escaped bytes (1 to kMaxFrameLen of them) and is
    // valid only during the call.
    virtual void OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame) = 0;
};

// Cuts a KISS byte stream, fed in chunks of any size, into un-escaped frames.
// Every FEND closes a piece; empty pieces and pieces longer than
// kMaxFrameLen are skipped; the bytes after the last FEND never form a frame.
// Un-escaping: FESC TFEND -> FEND, FESC TFESC -> FESC; any other FESC stays
// as it is and the byte after it is handled normally. Memory stays bounded
// by kMaxFrameLen whatever the input.
class KissFramer {
public:
    KissFramer();
    void Feed(std::span<const std::uint8_t> chunk, FrameSink& sink);
    // Forgets a partly read piece and starts counting offsets from 0.
    void Reset();

private:
    void Append(const std::uint8_t* bytes, std::size_t count);
    void Append(std::uint8_t byte) { Append(&byte, 1); }
    void EndPiece(FrameSink& sink);

    std::vector<std::uint8_t> frame_; // kMaxFrameLen bytes, allocated once
    std::size_t length_ = 0;          // un-escaped length of the open piece, may pass kMaxFrameLen
    bool escape_ = false;             // the open piece ends in an FESC not yet resolved
    std::uint64_t consumed_ = 0;      // bytes fed before the current chunk
    std::uint64_t pieceStart_ = 0;    // stream offset of the open piece
};

} // namespace ardune
