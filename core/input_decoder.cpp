// SPDX-License-Identifier: MIT
#include "core/input_decoder.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune {

// kind_ starts as Auto whatever is asked. Start runs here only for a known kind; otherwise it runs
// on recognition, so with Auto no decoder exists until then.
InputDecoder::InputDecoder(DecoderState& state, WindowHooks& hooks, InputKind kind, std::string fileName,
                           KissStreamDecoder::FrameObserver observer, FrameSink* kissFrames)
    : state_(state), hooks_(hooks), kind_(InputKind::Auto), fileName_(std::move(fileName)),
      observer_(std::move(observer)), kissFrames_(kissFrames)
{
    if (kind != InputKind::Auto)
        Start(kind);
}

void InputDecoder::Start(InputKind kind)
{
    kind_ = kind;
    // Only these two kinds set InputMergesCopies; a KISS start clears it, so the flag follows the
    // latest Start.
    state_.InputMergesCopies = kind == InputKind::Satnogs || kind == InputKind::StationFrame;
    switch (kind) {
    case InputKind::Satnogs:
        satnogs_.emplace(state_, hooks_, observer_);
        break;
    case InputKind::StationFrame:
        // A name that StationFrameTime does not read gives an empty time.
        frame_.emplace(state_, hooks_, StationFrameTime(fileName_).value_or(std::string()), observer_);
        break;
    case InputKind::Kiss:
    case InputKind::Auto:
        // Auto is read as KISS. Setting kind_ here also ends Feed's collecting of the head.
        kind_ = InputKind::Kiss;
        if (kissFrames_)
            kissFramer_.emplace();
        else
            kiss_.emplace(state_, hooks_, observer_);
        break;
    }
}

void InputDecoder::Pass(std::span<const std::uint8_t> chunk)
{
    // After Start exactly one decoder is set. Before Start none is, and Feed never calls this
    // then.
    if (kiss_)
        kiss_->Feed(chunk);
    else if (kissFramer_)
        kissFramer_->Feed(chunk, *kissFrames_);
    else if (satnogs_)
        satnogs_->Feed(chunk);
    else if (frame_)
        frame_->Feed(chunk);
}

void InputDecoder::Feed(std::span<const std::uint8_t> chunk)
{
    // Collect the first line's start; chunks may be as short as one byte.
    while (kind_ == InputKind::Auto && !chunk.empty()) {
        // SatnogsHeadNeeded may ask for more once it sees the bytes so far. Each round therefore
        // takes only what the current need lacks and then asks again, and the subtraction is
        // clamped in case the head already holds that much. Bytes left over once the kind is known
        // pass straight on below.
        const std::size_t need = SatnogsHeadNeeded(Head());
        const std::size_t take = std::min(chunk.size(), need - std::min(need, head_.size()));
        head_.append(reinterpret_cast<const char*>(chunk.data()), take);
        chunk = chunk.subspan(take);
        if (head_.size() >= SatnogsHeadNeeded(Head()))
            Recognise();
    }
    if (!chunk.empty())
        Pass(chunk);
}

std::span<const std::uint8_t> InputDecoder::Head() const
{
    return {reinterpret_cast<const std::uint8_t*>(head_.data()), head_.size()};
}

InputKind RecognisedKind(std::span<const std::uint8_t> start, const std::string& fileName)
{
    // The content is checked before the name, so a SatNOGS export wins even under a station frame
    // file's name.
    return LooksLikeSatnogsExport(start)            ? InputKind::Satnogs
           : StationFrameTime(fileName).has_value() ? InputKind::StationFrame
                                                    : InputKind::Kiss;
}

std::optional<InputKind> KindOfInputFile(const std::string& path, InputKind kind)
{
    if (kind != InputKind::Auto)
        return kind;
    if (path == "-")
        return std::nullopt;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; fstat then turns away
    // anything that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) { // a pipe's bytes are read once only
        ::close(fd);
        return std::nullopt;
    }
    std::array<std::uint8_t, kSatnogsHeadLimit> bytes{};
    std::size_t have = 0;
    bool readable = true;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got <= 0) {
            // End of file keeps what was read; a read error gives nothing.
            readable = got == 0;
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (!readable)
        return std::nullopt;
    // The head InputDecoder::Feed collects: as many bytes as SatnogsHeadNeeded
    // asks for the bytes before them.
    const std::span<const std::uint8_t> all(bytes.data(), have);
    // For example, if the need for no bytes is N and the need for those N bytes is still N, head
    // becomes N and the loop ends. A file shorter than the need ends the loop at `have`.
    std::size_t head = 0;
    while (head < have && head < SatnogsHeadNeeded(all.first(head)))
        head = std::min(have, SatnogsHeadNeeded(all.first(head)));
    return RecognisedKind(all.first(head), FileNameOf(path));
}

void InputDecoder::Recognise()
{
    // Start runs first so that a decoder exists. The held head then goes to it ahead of any later
    // chunk, keeping the input's byte order.
    Start(RecognisedKind(Head(), fileName_));
    Pass(Head());
    head_.clear();
}

void InputDecoder::Finish()
{
    // Recognises the kind from whatever was collected, even nothing.
    if (kind_ == InputKind::Auto) // shorter than a SatNOGS line's start
        Recognise();
    // A KISS input has no end step here.
    if (satnogs_)
        satnogs_->Finish();
    else if (frame_)
        frame_->Finish();
}

std::int64_t InputDecoder::badLines() const
{
    return satnogs_ ? satnogs_->badLines() : frame_ ? frame_->badLines() : 0;
}

std::int64_t InputDecoder::spoolLostLines() const
{
    return satnogs_ ? satnogs_->spoolLostLines() : 0;
}

std::string InputDecoder::spoolError() const
{
    return satnogs_ ? satnogs_->spoolError() : std::string();
}

std::optional<std::uint64_t> InputDecoder::lines() const
{
    if (!satnogs_)
        return std::nullopt;
    return static_cast<std::uint64_t>(satnogs_->lines());
}

std::string InputDecoder::firstBadLine() const
{
    return satnogs_ ? satnogs_->firstBadLine() : frame_ ? frame_->firstBadLine() : std::string();
}

std::string FileNameOf(const std::string& path)
{
    // Only '/' separates folders, so a path ending in '/' gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetFileSource(DecoderState& state, const std::string& path)
{
    state.CurrentSource.kind = SourceKind::File;
    std::error_code error;
    // absolute can fail, and then the path is kept as given. lexically_normal drops '.' and '..'
    // without touching the file system.
    const std::filesystem::path full = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, error);
    state.CurrentSource.source = error ? path : full.lexically_normal().string();
}

FileCounts DecodeInputFile(DecoderState& state, WindowHooks& hooks, const std::string& path, InputKind kind)
{
    hooks.SetBusy(true);
    SetFileSource(state, path);
    FileCounts counts;
    // The state's count runs across files, so the difference taken after Finish is this file's
    // share.
    const std::uint64_t merged = state.MergedCopies;
    InputDecoder decoder(state, hooks, kind, FileNameOf(path), [&counts](std::uint64_t, const DecoderState& s) {
        ++counts.frames;
        counts.telemetryFrames += IsTelemetryFrame(s) ? 1 : 0;
    });
    counts.read = ReadFileChunks(
        path, [&decoder](std::span<const std::uint8_t> chunk) { decoder.Feed(chunk); }, counts.readError);
    // Finish comes before the counts are read, so a short input's frames and a last unended line
    // are counted.
    decoder.Finish();
    counts.badLines = static_cast<std::uint64_t>(decoder.badLines());
    counts.mergedCopies = state.MergedCopies - merged;
    counts.lines = decoder.lines();
    hooks.SetBusy(false);
    return counts;
}

} // namespace ardune
