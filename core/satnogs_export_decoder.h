// SPDX-License-Identifier: MIT
#pragma once

#include "core/line_spool.h"
#include "core/timed_frame_feeder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardune {

// The start of every line of a SatNOGS DB frame export: "YYYY-MM-DD HH:MM:SS|".
inline constexpr std::size_t kSatnogsPrefixLength = 20;
// The most bytes that recognition looks at: a byte-order mark and blank
// lines may come before the first line.
inline constexpr std::size_t kSatnogsHeadLimit = 4096;
// The most bytes of an observer that are kept (cut where a UTF-8 character
// starts).
inline constexpr std::size_t kMaxObserverLength = 256;

// Whether `start` (the first bytes of a file) begins with a SatNOGS export
// line: after an optional UTF-8 byte-order mark and blank lines, a line that
// starts with four digits, "-", two digits, "-", two digits, " ", two digits,
// ":", two digits, ":", two digits and "|".
bool LooksLikeSatnogsExport(std::span<const std::uint8_t> start);

// How many first bytes LooksLikeSatnogsExport needs to decide, knowing the
// `start` collected so far: the line start after the byte-order mark and the
// blank lines, and kSatnogsPrefixLength bytes more; never more than
// kSatnogsHeadLimit. Call again as `start` grows.
std::size_t SatnogsHeadNeeded(std::span<const std::uint8_t> start);

// Reads a SatNOGS DB frame export, fed in chunks of any size: no header, one
// frame a line, "TIME|HEXFRAME|...|OBSERVER|...". TIME is "YYYY-MM-DD
// HH:MM:SS" (UTC), HEXFRAME hex digits of either case; the third field is
// not read; a fourth that is not blank is the observer (blanks at both ends
// dropped, at most kMaxObserverLength bytes kept as written); further fields
// are not read. Older exports have the first two fields only.
//
// Lines end in LF or CR LF; an export whose first line ends in a CR alone has
// CR line ends, and then CR, LF and CR LF (one line end) all end a line. A
// UTF-8 byte-order mark before the first line is dropped; the last line may
// have no end.
//
// The frames come out oldest first, whatever the order of the lines: records
// of the same time in the order of the lines read from the last to the first
// (so a newest-first export gives the order it has read backwards). While fed,
// each good line goes to an unnamed temporary file (LineSpool) and its time
// and place to an index of 16 bytes a line; Finish sorts the index and reads
// the lines back. Each becomes a timestamp frame with its time and a data
// frame of command byte 0 and the frame's bytes (TimedFrameFeeder), with the
// line's observer as the state's CurrentSource (a line without one: the
// CurrentSource the state had when Finish was called, the file); the observer
// sees both with the offset of the line's first byte.
//
// Blank lines are skipped without a word. A bad line (no "|", a time that is
// not a time, no frame, an odd number or a non-hex digit, a frame of more than
// TimedFrameFeeder::kMaxPayload bytes) is skipped when met: it adds one to
// badLines() and gives one debug line such as "line 17: not hex", and reading
// goes on. Good lines that the temporary file cannot keep or give back are
// counted as bad lines too, with one debug line saying how many and why.
// An overlong line is judged by its first bytes: those of the longest good
// two-field line and 1024 more for the fields after the frame. Memory: the
// index, those bytes of one line, and the spool's two buffers.
class SatnogsExportDecoder {
public:
    SatnogsExportDecoder(DecoderState& state, WindowHooks& hooks, KissStreamDecoder::FrameObserver observer = {});
    // As above, spooling to the open descriptor `spoolFd` (owned from now on)
    // instead of a temporary file of its own; for tests.
    SatnogsExportDecoder(DecoderState& state, WindowHooks& hooks, int spoolFd,
                         KissStreamDecoder::FrameObserver observer = {});

    void Feed(std::span<const std::uint8_t> chunk);
    // Reads a last line that has no line end, then hands on every frame in
    // time order. Call once, after the last chunk.
    void Finish();

    // Bad lines of this input, and the debug line of the first one.
    std::int64_t badLines() const { return badLines_; }
    // Lines read so far, blank and bad ones included.
    std::int64_t lines() const { return lineNumber_; }
    const std::string& firstBadLine() const { return firstBadLine_; }
    // Good lines of those bad ones that the temporary file lost (it could
    // not keep or give them back), and why; 0 and "" while it has not failed.
    std::int64_t spoolLostLines() const { return spoolLost_; }
    const std::string& spoolError() const { return spool_.error(); }

private:
    // Where a good line's time and frame lie: its time in seconds, and its
    // place in the spool (offset << 16 | size).
    struct IndexEntry {
        std::int64_t seconds;
        std::uint64_t place;
    };
    enum class LineEnds : std::uint8_t { Unknown, Lf, Cr };

    const char* FindLineEnd(const char* p, const char* end) const;
    void Hold(const char* p, const char* end);
    void EndLine(const char* p, const char* end);
    void EndHeldLine();
    void Line(std::string_view line, bool cut);
    void Keep(std::int64_t seconds, std::string_view time, std::size_t frameLength, std::string_view observer);
    void Bad(const char* why);
    void BadCount(std::int64_t lines, const std::string& why);
    void DropUnstored();
    void Replay();
    bool Hand(std::span<const std::uint8_t> entry, const Reception& file);

    DecoderState& state_;
    WindowHooks& hooks_;
    TimedFrameFeeder feeder_;
    LineSpool spool_;
    std::vector<IndexEntry> index_;
    std::vector<std::uint8_t> entry_; // the spool entry being made
    std::int64_t unspooled_ = 0;      // good lines the spool did not take
    std::string pending_;             // the start of a line that a chunk cut
    bool cut_ = false;                // the pending line outgrew kMaxLineLength
    LineEnds ends_ = LineEnds::Unknown;
    bool crOpen_ = false;        // the last chunk ended in a CR that may start a CR LF
    bool skipLf_ = false;        // the last chunk ended in a CR that ended a line
    std::uint64_t consumed_ = 0; // bytes fed before the current chunk
    std::uint64_t lineStart_ = 0;
    std::int64_t lineNumber_ = 0;
    std::int64_t badLines_ = 0;
    std::int64_t spoolLost_ = 0;
    std::string firstBadLine_;
};

} // namespace ardune
