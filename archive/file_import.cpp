// SPDX-License-Identifier: MIT
#include "archive/file_import.h"

#include "core/input_decoder.h"
#include "core/kiss_framer.h"
#include "core/kiss_reader.h"
#include "core/utc_time.h"
#include "core/window_hooks.h"

#include <unistd.h>

#include <optional>

namespace ardune::archive {

namespace {

// KISS goes straight through a framer (every byte of every frame, however
// long); the other kinds through the viewer's own readers, which turn each
// item into a timestamp frame and a data frame.
class InputReader final : private FrameSink {
public:
    InputReader(std::string fileName, const Reception& source, const FrameTaker& take)
        : fileName_(std::move(fileName)), take_(take)
    {
        state_.CurrentSource = source;
        reception_.kind = source.kind;
        reception_.source = source.source;
    }

    void Feed(std::span<const std::uint8_t> chunk)
    {
        while (!decided_ && !chunk.empty()) {
            const std::size_t need = SatnogsHeadNeeded(Head());
            const std::size_t take = std::min(chunk.size(), need - std::min(need, head_.size()));
            head_.insert(head_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
            chunk = chunk.subspan(take);
            if (head_.size() >= SatnogsHeadNeeded(Head()))
                Decide();
        }
        Pass(chunk);
    }

    void Finish()
    {
        if (!decided_)
            Decide();
        if (other_)
            other_->Finish();
    }

    const Status& status() const { return status_; }

private:
    std::span<const std::uint8_t> Head() const { return head_; }

    void Decide()
    {
        decided_ = true;
        if (LooksLikeSatnogsExport(Head()) || StationFrameTime(fileName_))
            other_.emplace(state_, hooks_, InputKind::Auto, fileName_,
                           [this](std::uint64_t, const DecoderState& state) { Observe(state); });
        Pass(Head());
        head_.clear();
    }

    void Pass(std::span<const std::uint8_t> chunk)
    {
        if (chunk.empty() || !status_.ok())
            return;
        if (other_)
            other_->Feed(chunk);
        else
            framer_.Feed(chunk, *this);
    }

    void OnFrame(std::uint64_t, std::span<const std::uint8_t> frame) override
    {
        if (frame[0] != kTimestampCommand) {
            Take(frame);
            return;
        }
        state_.FrameLen = static_cast<std::int16_t>(frame.size());
        std::copy_n(frame.begin(), std::min(frame.size(), state_.FrameBuf.size()), state_.FrameBuf.begin());
        TakeRxTime(state_);
        SetTime(state_.RxTime);
    }

    // A frame the viewer's reader handled: its time, source and bytes.
    void Observe(const DecoderState& state)
    {
        if (state.FrameBuf[0] == kTimestampCommand) {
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

    void SetTime(const std::string& text)
    {
        if (text == reception_.timeText && hasTime_)
            return;
        hasTime_ = true;
        reception_.timeText = text;
        const std::optional<std::int64_t> seconds = UtcSeconds(text);
        reception_.utcMs = seconds ? std::optional<std::int64_t>(*seconds * 1000) : std::nullopt;
    }

    void Take(std::span<const std::uint8_t> frame)
    {
        if (status_.ok())
            status_ = take_(frame, reception_);
    }

    std::string fileName_;
    const FrameTaker& take_;
    DecoderState state_;
    NullWindowHooks hooks_;
    ReceptionIn reception_;
    bool hasTime_ = false;
    bool decided_ = false;
    std::vector<std::uint8_t> head_;
    KissFramer framer_;
    std::optional<InputDecoder> other_;
    Status status_;
};

} // namespace

Status ReadInput(const std::string& path, const std::string& sourceName, const FrameTaker& take)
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
    if (!reader->status().ok())
        return reader->status();
    if (!read)
        return Status{(standardInput ? std::string("-") : path) + ": " + reason};
    return {};
}

} // namespace ardune::archive
