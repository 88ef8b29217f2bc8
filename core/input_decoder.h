// SPDX-License-Identifier: MIT
#pragma once

#include "core/kiss_reader.h"
#include "core/load_summary.h"
#include "core/satnogs_export_decoder.h"
#include "core/station_frame_decoder.h"

#include <optional>
#include <string>

namespace ardune {

// What a ground station produced: a KISS capture, a SatNOGS DB frame export,
// or one frame a file as a SatNOGS station keeps it.
enum class InputKind { Auto, Kiss, Satnogs, StationFrame };

// Reads any input kind, fed in chunks, into HandleFrame. With Auto the kind
// is recognised from the first bytes and the name: a SatNOGS export by its
// first line (LooksLikeSatnogsExport, after a byte-order mark and blank
// lines), a station frame file by its name
// (StationFrameTime), anything else is KISS. `fileName` is the file's name
// without folders (empty for standard input). The observer sees every frame
// handled, as KissStreamDecoder's does. With `kissFrames`, the frames of a
// KISS input go there as the framer gives them (every byte of every frame,
// however long) instead of into HandleFrame.
class InputDecoder {
public:
    InputDecoder(DecoderState& state, WindowHooks& hooks, InputKind kind, std::string fileName,
                 KissStreamDecoder::FrameObserver observer = {}, FrameSink* kissFrames = nullptr);

    void Feed(std::span<const std::uint8_t> chunk);
    // Ends the input: recognises a short one, reads a last unended line.
    void Finish();

    // The kind being read; Auto until it is known.
    InputKind kind() const { return kind_; }
    // Bad lines of this input (SatNOGS exports and frame files only), and the
    // debug line of the first.
    std::int64_t badLines() const;
    // The lines of a SatNOGS export; unset for other kinds.
    std::optional<std::uint64_t> lines() const;
    std::string firstBadLine() const;
    // Good lines of a SatNOGS export lost to a failed temporary file (counted
    // among the bad lines too), and the file's failure; 0 and "" when none.
    std::int64_t spoolLostLines() const;
    std::string spoolError() const;

private:
    void Start(InputKind kind);
    void Pass(std::span<const std::uint8_t> chunk);
    std::span<const std::uint8_t> Head() const;
    void Recognise();

    DecoderState& state_;
    WindowHooks& hooks_;
    InputKind kind_;
    std::string fileName_;
    KissStreamDecoder::FrameObserver observer_;
    FrameSink* kissFrames_;
    std::optional<KissFramer> kissFramer_;
    std::string head_; // the first bytes, held until the kind is known
    std::optional<KissStreamDecoder> kiss_;
    std::optional<SatnogsExportDecoder> satnogs_;
    std::optional<StationFrameDecoder> frame_;
};

// The kind that Auto recognises from `start`, the first bytes of an input
// (at least SatnogsHeadNeeded of them, or the whole input when shorter), and
// the file's name without folders.
InputKind RecognisedKind(std::span<const std::uint8_t> start, const std::string& fileName);
// The kind the input at `path` will be read as, read from its first bytes
// before it is decoded: `kind` itself unless Auto; nullopt when that cannot
// be told in advance (standard input, "-", or a file that cannot be read
// now).
std::optional<InputKind> KindOfInputFile(const std::string& path, InputKind kind);

// Makes the file at `path` the source of the frames handled next: the state's
// CurrentSource becomes SourceKind::File and the path made absolute and
// normal ("" stays "": standard input).
void SetFileSource(DecoderState& state, const std::string& path);

// Reads the file at `path` as `kind` (Auto: recognised) and handles all its
// frames in order, inside SetBusy(true) and SetBusy(false), as DecodeKissFile
// does, with the file as their source (SetFileSource); a file that cannot be
// read yields nothing. Returns what it met.
FileCounts DecodeInputFile(DecoderState& state, WindowHooks& hooks, const std::string& path,
                           InputKind kind = InputKind::Auto);

// The name of a path without its folders.
std::string FileNameOf(const std::string& path);

} // namespace ardune
