// SPDX-License-Identifier: MIT
#include "core/input_decoder.h"

#include <filesystem>

namespace ardune {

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
    state_.InputMergesCopies = kind == InputKind::Satnogs || kind == InputKind::StationFrame;
    switch (kind) {
    case InputKind::Satnogs:
        satnogs_.emplace(state_, hooks_, observer_);
        break;
    case InputKind::StationFrame:
        frame_.emplace(state_, hooks_, StationFrameTime(fileName_).value_or(std::string()), observer_);
        break;
    case InputKind::Kiss:
    case InputKind::Auto:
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

void InputDecoder::Recognise()
{
    Start(LooksLikeSatnogsExport(Head())            ? InputKind::Satnogs
          : StationFrameTime(fileName_).has_value() ? InputKind::StationFrame
                                                    : InputKind::Kiss);
    Pass(Head());
    head_.clear();
}

void InputDecoder::Finish()
{
    if (kind_ == InputKind::Auto) // shorter than a SatNOGS line's start
        Recognise();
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
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetFileSource(DecoderState& state, const std::string& path)
{
    state.CurrentSource.kind = SourceKind::File;
    std::error_code error;
    const std::filesystem::path full = path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, error);
    state.CurrentSource.source = error ? path : full.lexically_normal().string();
}

FileCounts DecodeInputFile(DecoderState& state, WindowHooks& hooks, const std::string& path, InputKind kind)
{
    hooks.SetBusy(true);
    SetFileSource(state, path);
    FileCounts counts;
    const std::uint64_t merged = state.MergedCopies;
    InputDecoder decoder(state, hooks, kind, FileNameOf(path), [&counts](std::uint64_t, const DecoderState& s) {
        ++counts.frames;
        counts.telemetryFrames += IsTelemetryFrame(s) ? 1 : 0;
    });
    counts.read = ReadFileChunks(
        path, [&decoder](std::span<const std::uint8_t> chunk) { decoder.Feed(chunk); }, counts.readError);
    decoder.Finish();
    counts.badLines = static_cast<std::uint64_t>(decoder.badLines());
    counts.mergedCopies = state.MergedCopies - merged;
    counts.lines = decoder.lines();
    hooks.SetBusy(false);
    return counts;
}

} // namespace ardune
