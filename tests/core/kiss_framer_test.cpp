// SPDX-License-Identifier: MIT
#include "core/kiss_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ardune::FEND;
using ardune::FESC;
using ardune::TFEND;
using ardune::TFESC;
using Bytes = std::vector<std::uint8_t>;

// offset is where the frame's piece starts in the whole stream, counted across Feed calls.
struct CollectedFrame {
    std::uint64_t offset;
    Bytes bytes;
    bool operator==(const CollectedFrame&) const = default;
};

// Copies each frame's bytes, with its offset, in the order the framer reports them.
class Collector final : public ardune::FrameSink {
public:
    void OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame) override
    {
        frames.push_back({offset, Bytes(frame.begin(), frame.end())});
    }
    std::vector<CollectedFrame> frames;
};

// Drives one framer over the stream in chunkSize pieces, the last one possibly shorter; the frames
// must not depend on chunkSize.
std::vector<CollectedFrame> CutInChunks(const Bytes& stream, std::size_t chunkSize)
{
    ardune::KissFramer framer;
    Collector collector;
    for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
        const std::size_t n = std::min(chunkSize, stream.size() - at);
        framer.Feed(std::span<const std::uint8_t>(stream.data() + at, n), collector);
    }
    return collector.frames;
}

std::vector<Bytes> FramesOf(const std::vector<CollectedFrame>& frames)
{
    std::vector<Bytes> out;
    for (const auto& f : frames)
        out.push_back(f.bytes);
    return out;
}

struct FramingCase {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
};

Bytes Twenty()
{
    Bytes b;
    for (std::uint8_t i = 1; i <= 20; ++i)
        b.push_back(i);
    return b;
}

Bytes Framed(Bytes body, bool leading, bool trailing)
{
    if (leading)
        body.insert(body.begin(), FEND);
    if (trailing)
        body.push_back(FEND);
    return body;
}

// A FEND only closes a piece, so bytes after the last FEND are lost, and empty pieces give no
// frame. FESC followed by TFEND or TFESC unescapes to FEND or FESC; before any other byte, or at
// the end of a piece, the FESC is kept as a plain byte.
const std::vector<FramingCase>& FramingCases()
{
    static const std::vector<FramingCase> cases = {
        {"FramedOnBothSides", Framed(Twenty(), true, true), {Twenty()}},
        {"NoLeadingFend", Framed(Twenty(), false, true), {Twenty()}},
        {"NoClosingFendLosesFrame", Framed(Twenty(), true, false), {}},
        {"OnlyFends", {FEND, FEND, FEND}, {}},
        {"NoFendAtAll", Twenty(), {}},
        {"EmptyStream", {}, {}},
        {"TwoFrames", {FEND, 1, 2, FEND, FEND, 3, FEND}, {{1, 2}, {3}}},
        {"SharedFend", {1, FEND, 2, FEND, 3}, {{1}, {2}}},
        {"EscapedFend", {FESC, TFEND, FEND}, {{FEND}}},
        {"EscapedFesc", {FESC, TFESC, FEND}, {{FESC}}},
        {"EscapeThenPlainTfend", {FESC, TFESC, TFEND, FEND}, {{FESC, TFEND}}},
        {"FescBeforeOtherByteStays", {FESC, 0x41, FEND}, {{FESC, 0x41}}},
        {"FescEndingPieceStays", {0x41, FESC, FEND}, {{0x41, FESC}}},
        {"FescFescTfend", {FESC, FESC, TFEND, FEND}, {{FESC, FEND}}},
        {"LoneFescPiece", {FESC, FEND}, {{FESC}}},
        {"PlainTfendAndTfesc", {TFEND, TFESC, FEND}, {{TFEND, TFESC}}},
        {"FescAtStreamEndIsLost", {1, FEND, FESC}, {{1}}},
    };
    return cases;
}

class Framing : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Framing, SameFramesWhateverTheChunkSize)
{
    for (const FramingCase& c : FramingCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FramesOf(CutInChunks(c.stream, GetParam())), c.frames);
    }
}

// Sizes 1, 2, 3 and 7 split escapes and FENDs at every position of these short cases; 4096 feeds
// each case in one piece.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, Framing, ::testing::Values(1, 2, 3, 7, 4096));

TEST(KissFramer, ReportsPieceOffsets)
{
    // Offsets are each piece's first byte: 0, then 3 after the FENDs at 1 and 2, then 7 after the
    // FEND at 6. The empty piece between the FENDs at 1 and 2 gives no frame.
    const Bytes stream = {5, FEND, FEND, 1, FESC, TFEND, FEND, 9, 9, FEND};
    const std::vector<CollectedFrame> expected = {{0, {5}}, {3, {1, FEND}}, {7, {9, 9}}};
    EXPECT_EQ(CutInChunks(stream, 1), expected);
    EXPECT_EQ(CutInChunks(stream, 100), expected);
}

TEST(KissFramer, KeepsFramesUpToTheLimit)
{
    // A piece of exactly kMaxFrameLen bytes is still kept.
    Bytes stream(ardune::kMaxFrameLen, 0x55);
    stream.push_back(FEND);
    const auto frames = CutInChunks(stream, 1000);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), ardune::kMaxFrameLen);
}

TEST(KissFramer, SkipsPiecesOverTheLimitAndGoesOn)
{
    // 32767 plain bytes plus one escaped byte un-escape to 32768: too long.
    const Bytes tail = {FESC, TFEND, FEND, 7, FEND};
    // kMaxFrameLen plain bytes, then FESC TFEND at kMaxFrameLen and +1 and a FEND at +2, so the
    // surviving piece {7} starts at kMaxFrameLen + 3.
    Bytes stream(ardune::kMaxFrameLen + tail.size(), 0x55);
    std::copy(tail.begin(), tail.end(), stream.end() - static_cast<std::ptrdiff_t>(tail.size()));
    const auto frames = CutInChunks(stream, 333);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, Bytes{7});
    EXPECT_EQ(frames[0].offset, ardune::kMaxFrameLen + 3);
}

TEST(KissFramer, EscapeAcrossChunkBoundary)
{
    ardune::KissFramer framer;
    Collector collector;
    // FESC ends the first chunk, so the framer must carry the escape into the next Feed for TFEND
    // to become FEND.
    const Bytes a = {1, FESC};
    const Bytes b = {TFEND, FEND};
    framer.Feed(a, collector);
    framer.Feed(b, collector);
    ASSERT_EQ(collector.frames.size(), 1u);
    EXPECT_EQ(collector.frames[0].bytes, (Bytes{1, FEND}));
}

} // namespace
