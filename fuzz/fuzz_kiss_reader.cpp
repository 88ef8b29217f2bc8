// SPDX-License-Identifier: MIT
// Arbitrary bytes as a capture, fed through the reader and decoder in small
// chunks (the first byte picks their size) and also whole: both must give
// the same frames, records and texts, and the state must stay consistent.
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

class CountingHooks final : public ardune::WindowHooks {
public:
    // The busy flag is ignored. Only the source calls and the debug lines are counted, because
    // only they are compared between the two runs.
    void SetBusy(bool) override {}
    void ShowSourceCall(std::string_view call) override
    {
        ++calls;
        lastCall = call;
        // Any call text whose length is not 6 stops the run as a failure.
        if (call.size() != 6)
            __builtin_trap();
    }
    void AppendDebugLine(std::string_view line) override
    {
        ++lines;
        // Any debug line whose length is not 795 stops the run as a failure.
        if (line.size() != 795)
            __builtin_trap();
    }
    long calls = 0;
    long lines = 0;
    std::string lastCall;
};

// The state as the program starts, without allocating a new store each run.
void Reset(ardune::DecoderState& s)
{
    s.RecordCount.reset();
    // The whole buffer is zeroed, not just the first FrameLen bytes. The check further down
    // compares the entire FrameBuf of both states, so bytes left over from an earlier run must not
    // make them differ.
    s.FrameBuf.fill(0);
    s.FrameLen = 0;
    s.FrameHex.clear();
    s.RxTime.clear();
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Both states are created once and reused by every run. Reset puts them back into the starting
    // condition before each feed.
    static const auto chunked = std::make_unique<ardune::DecoderState>();
    static const auto whole = std::make_unique<ardune::DecoderState>();
    if (size == 0)
        return 0;
    // The chunk size is 1 to 16 bytes. For example, a first byte of 35 gives 35 % 16 = 3, so the
    // chunk size is 4.
    const std::size_t chunk = 1 + data[0] % 16;
    // The capture is everything after the first byte. An input of one byte gives an empty capture,
    // which is still fed and compared.
    const std::span<const std::uint8_t> capture(data + 1, size - 1);

    Reset(*chunked);
    CountingHooks chunkedHooks;
    {
        // Each decoder exists only inside its block, so whatever its destructor does has already
        // happened before the states are compared.
        ardune::KissStreamDecoder decoder(*chunked, chunkedHooks);
        // The last chunk may be shorter than the rest: with 10 bytes and chunks of 4, the decoder
        // is fed 4, 4 and then 2 bytes.
        for (std::size_t at = 0; at < capture.size(); at += chunk)
            decoder.Feed(capture.subspan(at, std::min(chunk, capture.size() - at)));
    }
    Reset(*whole);
    CountingHooks wholeHooks;
    {
        ardune::KissStreamDecoder decoder(*whole, wholeHooks);
        decoder.Feed(capture);
    }

    Check(chunked->Count() <= ardune::kMaxRecords);
    // The hex text takes three characters for each byte of the current frame, and an empty frame
    // has empty hex.
    Check(chunked->FrameHex.size() == 3 * static_cast<std::size_t>(chunked->FrameLen));
    Check(chunked->FrameLen >= 0);
    Check(chunked->RxTime.size() <= 19);
    Check(chunked->RecordCount == whole->RecordCount);
    Check(chunked->FrameLen == whole->FrameLen && chunked->FrameHex == whole->FrameHex);
    Check(chunked->FrameBuf == whole->FrameBuf && chunked->RxTime == whole->RxTime);
    Check(chunkedHooks.calls == wholeHooks.calls && chunkedHooks.lines == wholeHooks.lines);
    Check(chunkedHooks.lastCall == wholeHooks.lastCall);
    // The hook must have produced exactly one debug line for every record in the store.
    Check(chunkedHooks.lines == chunked->Count());
    // Records are compared from index 1 through Count(); index 0 is not compared.
    for (int r = 1; r <= chunked->Count(); ++r) {
        const auto& a = chunked->Records[static_cast<std::size_t>(r)];
        const auto& b = whole->Records[static_cast<std::size_t>(r)];
        Check(std::ranges::equal(a.Telemetry(), b.Telemetry()) && a.Header == b.Header && a.Call0 == b.Call0 &&
              a.RxTime == b.RxTime);
    }
    return 0;
}
