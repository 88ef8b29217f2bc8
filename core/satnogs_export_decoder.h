// SPDX-License-Identifier: MIT
#pragma once

#include "core/timed_frame_feeder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ardune {

// The start of every line of a SatNOGS DB frame export: "YYYY-MM-DD HH:MM:SS|".
inline constexpr std::size_t kSatnogsPrefixLength = 20;

// Whether `start` (the first bytes of a file) begins with a SatNOGS export
// line: four digits, "-", two digits, "-", two digits, " ", two digits, ":",
// two digits, ":", two digits and "|".
bool LooksLikeSatnogsExport(std::span<const std::uint8_t> start);

// Reads a SatNOGS DB frame export, fed in chunks of any size: no header, one
// frame a line, "YYYY-MM-DD HH:MM:SS|HEXFRAME" (UTC; hex digits of either
// case; lines end in LF or CR LF; the last line may have no end). Each line
// becomes a timestamp frame with its time and a data frame of command byte 0
// and the frame's bytes (TimedFrameFeeder); the observer sees both with the
// offset of the line's first byte.
//
// Blank lines are skipped without a word. A bad line (no "|", a time that is
// not a time, no frame, an odd number or a non-hex digit, a frame of more than
// TimedFrameFeeder::kMaxPayload bytes) is skipped: it adds one to badLines() and gives one debug line such as "line 17:
// not hex", and reading goes on. Memory stays bounded by the longest good line.
class SatnogsExportDecoder {
public:
    SatnogsExportDecoder(DecoderState& state, WindowHooks& hooks, KissStreamDecoder::FrameObserver observer = {});

    void Feed(std::span<const std::uint8_t> chunk);
    // Reads a last line that has no line end. Call once, after the last chunk.
    void Finish();

    // Bad lines of this input, and the debug line of the first one.
    std::int64_t badLines() const { return badLines_; }
    const std::string& firstBadLine() const { return firstBadLine_; }

private:
    void Line(std::string_view line);
    void Bad(const char* why);

    WindowHooks& hooks_;
    TimedFrameFeeder feeder_;
    std::string pending_;        // the start of a line that a chunk cut
    bool overlong_ = false;      // the pending line outgrew every good line
    std::uint64_t consumed_ = 0; // bytes fed before the current chunk
    std::uint64_t lineStart_ = 0;
    std::int64_t lineNumber_ = 0;
    std::int64_t badLines_ = 0;
    std::string firstBadLine_;
};

} // namespace ardune
