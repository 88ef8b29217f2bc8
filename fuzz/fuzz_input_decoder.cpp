// SPDX-License-Identifier: MIT
// Arbitrary bytes as any input kind (SatNOGS export, station frame file,
// KISS, recognised), fed in small chunks and whole: both must give the same
// frames, records, bad lines and texts, and the state must stay consistent.
// The first byte picks the chunk size and the kind.
#include "core/input_decoder.h"
#include "core/telemetry_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Counts the window calls so the chunked and whole runs can be compared; a source call of any
// length but 6 traps at once.
class CountingHooks final : public ardune::WindowHooks {
public:
    void SetBusy(bool) override {}
    void ShowSourceCall(std::string_view call) override
    {
        ++calls;
        if (call.size() != 6)
            __builtin_trap();
    }
    void AppendDebugLine(std::string_view line) override
    {
        ++lines;
        lastLine = line;
    }
    long calls = 0;
    long lines = 0;
    std::string lastLine;
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The state as the program starts, without allocating a new store each run.
void Reset(ardune::DecoderState& s)
{
    // The inputs reuse one state, so everything a decode leaves behind is cleared here; the
    // records are cleared in Decode.
    s.RecordCount.reset();
    s.FrameBuf.fill(0);
    s.FrameLen = 0;
    s.FrameHex.clear();
    s.RxTime.clear();
}

// One decoding's results, gathered to compare the two runs.
struct Run {
    explicit Run(ardune::DecoderState& s) : state(&s) { Reset(s); }
    ardune::DecoderState* state;
    CountingHooks hooks;
    long frames = 0;
    std::int64_t badLines = 0;
    ardune::InputKind kind = ardune::InputKind::Auto;
};

void Decode(Run& run, ardune::InputKind kind, std::span<const std::uint8_t> input, std::size_t chunk)
{
    run.state->ClearRecords();
    // The callback checks each decoded frame as it arrives: a frame is never empty and its hex
    // text takes 3 characters per byte.
    ardune::InputDecoder decoder(*run.state, run.hooks, kind, "data_1_2023-05-03T07-38-56",
                                 [&run](std::uint64_t, const ardune::DecoderState& s) {
                                     ++run.frames;
                                     Check(s.FrameLen > 0);
                                     Check(s.FrameHex.size() == 3 * static_cast<std::size_t>(s.FrameLen));
                                 });
    // The last piece may be shorter: 70 bytes in chunks of 32 are fed as 32, 32 and 6.
    for (std::size_t at = 0; at < input.size(); at += chunk)
        decoder.Feed(input.subspan(at, std::min(chunk, input.size() - at)));
    decoder.Finish();
    run.badLines = decoder.badLines();
    run.kind = decoder.kind();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte's low bits choose the chunk (1 to 32) and its high bits the kind (0 to 3):
    // e.g. 100 gives chunks of 5 and kind 3.
    const std::size_t chunk = 1 + data[0] % 32;
    const auto kind = static_cast<ardune::InputKind>(data[0] / 32 % 4);
    const std::span<const std::uint8_t> input(data + 1, size - 1);

    // Two separate states, so neither run can see what the other decoded.
    static const auto chunkedState = std::make_unique<ardune::DecoderState>();
    static const auto wholeState = std::make_unique<ardune::DecoderState>();
    Run chunked(*chunkedState);
    Decode(chunked, kind, input, chunk);
    Run whole(*wholeState);
    // A chunk larger than the input feeds it all in one Feed, or makes no Feed at all when the
    // input is empty.
    Decode(whole, kind, input, input.size() + 1);

    const ardune::DecoderState& a = *chunked.state;
    const ardune::DecoderState& b = *whole.state;
    // After Finish the kind must be settled, never left at Auto, and both runs must settle on the
    // same one.
    Check(chunked.kind == whole.kind && chunked.kind != ardune::InputKind::Auto);
    Check(a.Count() <= ardune::kMaxRecords && a.RecordCount == b.RecordCount);
    Check(a.FrameLen == b.FrameLen && a.FrameHex == b.FrameHex && a.FrameBuf == b.FrameBuf && a.RxTime == b.RxTime);
    Check(a.RxTime.size() <= 19);
    Check(chunked.frames == whole.frames && chunked.badLines == whole.badLines);
    Check(chunked.hooks.calls == whole.hooks.calls && chunked.hooks.lines == whole.hooks.lines);
    Check(chunked.hooks.lastLine == whole.hooks.lastLine);
    // Records are numbered from 1 to Count(), and each must match field for field between the two
    // runs.
    for (int r = 1; r <= a.Count(); ++r) {
        const auto& x = a.Records[static_cast<std::size_t>(r)];
        const auto& y = b.Records[static_cast<std::size_t>(r)];
        Check(std::ranges::equal(x.Telemetry(), y.Telemetry()) && x.Header == y.Header && x.RxTime == y.RxTime);
    }
    return 0;
}
