// SPDX-License-Identifier: MIT
#include "archive/file_import.h"

#include "core/frame_facts.h"
#include "core/input_decoder.h"
#include "core/kiss_reader.h"
#include "core/utc_time.h"
#include "core/window_hooks.h"

#include <unistd.h>

#include <optional>

namespace ardune::archive {

namespace {

// The input decoder recognises the kind. KISS frames come here straight from
// its framer (every byte of every frame, however long); the other kinds go
// through the viewer's own readers, which turn each item into a timestamp
// frame and a data frame, seen here by the observer.
class InputReader final : private FrameSink {
public:
    InputReader(std::string fileName, const Reception& source, const FrameTaker& take)
        : take_(take), decoder_(
                           state_, hooks_, InputKind::Auto, std::move(fileName),
                           [this](std::uint64_t, const DecoderState& state) { Observe(state); }, this)
    {
        state_.CurrentSource = source;
        reception_.kind = source.kind;
        reception_.source = source.source;
    }

    void Feed(std::span<const std::uint8_t> chunk)
    {
        if (status_.ok())
            decoder_.Feed(chunk);
    }

    void Finish() { decoder_.Finish(); }

    void CountLines(ImportCounts& counts) const
    {
        counts.badLines += decoder_.badLines();
        if (counts.firstBadLine.empty())
            counts.firstBadLine = decoder_.firstBadLine();
        counts.spoolLostLines += decoder_.spoolLostLines();
        if (counts.spoolError.empty())
            counts.spoolError = decoder_.spoolError();
    }

    const Status& status() const { return status_; }

private:
    // A frame of a KISS input.
    void OnFrame(std::uint64_t, std::span<const std::uint8_t> frame) override { Take(frame); }

    // A frame the viewer's reader handled: its time, source and bytes.
    void Observe(const DecoderState& state)
    {
        if (KindOfCurrentFrame(state) == FrameKind::Timestamp) {
            SetTime(state.RxTime);
            return;
        }
        reception_.kind = state.CurrentSource.kind;
        reception_.source = state.CurrentSource.source;
        // The reader keeps the first kFrameBufSize bytes of a frame: a longer
        // one cannot be stored whole and goes on empty (not valid).
        const auto length = static_cast<std::size_t>(std::max<int>(state.FrameLen, 0));
        Take({state.FrameBuf.data(), length <= state.FrameBuf.size() ? length : 0});
    }

    void Take(std::span<const std::uint8_t> frame)
    {
        if (!status_.ok())
            return;
        const FrameFacts facts = FactsOf(frame);
        if (facts.kind == FrameKind::Timestamp) {
            AssignTimestampText(frame, time_);
            SetTime(time_);
        } else {
            status_ = take_(frame, facts, reception_);
        }
    }

    void SetTime(const std::string& text)
    {
        if (text == reception_.timeText && hasTime_)
            return;
        hasTime_ = true;
        reception_.timeText = text;
        const std::optional<std::int64_t> seconds = UtcSeconds(text);
        reception_.utcMs = seconds ? std::optional<std::int64_t>(*seconds * 1000) : std::nullopt;
    }

    const FrameTaker& take_;
    DecoderState state_;
    NullWindowHooks hooks_;
    ReceptionIn reception_;
    std::string time_; // the last timestamp frame's text
    bool hasTime_ = false;
    InputDecoder decoder_;
    Status status_;
};

} // namespace

Status ReadInput(const std::string& path, const std::string& sourceName, const FrameTaker& take, ImportCounts& counts)
{
    const bool standardInput = path.empty() || path == "-";
    DecoderState state;
    SetFileSource(state, standardInput ? std::string() : path);
    if (!sourceName.empty())
        state.CurrentSource.source = sourceName;
    auto reader =
        std::make_unique<InputReader>(standardInput ? std::string() : FileNameOf(path), state.CurrentSource, take);
    const auto feed = [&reader](std::span<const std::uint8_t> chunk) { reader->Feed(chunk); };
    std::string reason;
    bool read = true;
    if (standardInput) {
        read = ReadDescriptorChunks(STDIN_FILENO, feed);
        reason = "cannot read standard input";
    } else {
        read = ReadFileChunks(path, feed, reason);
    }
    if (reader->status().ok())
        reader->Finish();
    reader->CountLines(counts);
    if (!reader->status().ok())
        return reader->status();
    if (!read)
        return Status{(standardInput ? std::string("-") : path) + ": " + reason};
    return {};
}

} // namespace ardune::archive
