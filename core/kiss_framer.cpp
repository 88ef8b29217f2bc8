// SPDX-License-Identifier: MIT
#include "core/kiss_framer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ardune {
namespace {

// The first FEND or FESC in [p, end), or end. Sixteen bytes at a time where
// SSE2 is there (every x86-64), byte by byte elsewhere.
const std::uint8_t* FindSpecial(const std::uint8_t* p, const std::uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i fend = _mm_set1_epi8(static_cast<char>(FEND));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(FESC));
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, fend), _mm_cmpeq_epi8(bytes, fesc)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && *p != FEND && *p != FESC)
        ++p;
    return p;
}

} // namespace

KissFramer::KissFramer() : frame_(kMaxFrameLen) {}

void KissFramer::Reset()
{
    length_ = 0;
    escape_ = false;
    consumed_ = 0;
    pieceStart_ = 0;
}

void KissFramer::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (length_ < kMaxFrameLen) {
        const std::size_t room = kMaxFrameLen - length_;
        std::memcpy(frame_.data() + length_, bytes, std::min(count, room));
    }
    // Past the limit only the length is counted, so the piece can be skipped.
    length_ += count;
    if (length_ > kMaxFrameLen)
        length_ = kMaxFrameLen + 1;
}

void KissFramer::EndPiece(FrameSink& sink)
{
    if (escape_) { // an FESC that ends the piece stays a plain byte
        Append(FESC);
        escape_ = false;
    }
    if (length_ > 0 && length_ <= kMaxFrameLen)
        sink.OnFrame(pieceStart_, std::span<const std::uint8_t>(frame_.data(), length_));
    length_ = 0;
}

void KissFramer::Feed(std::span<const std::uint8_t> chunk, FrameSink& sink)
{
    const std::uint8_t* const begin = chunk.data();
    const std::uint8_t* const end = begin + chunk.size();
    const std::uint8_t* p = begin;
    while (p < end) {
        if (escape_) {
            escape_ = false;
            if (*p == TFEND || *p == TFESC) {
                Append(*p == TFEND ? FEND : FESC);
                ++p;
                continue;
            }
            Append(FESC); // and *p is handled as any byte below
        }
        const std::uint8_t* run = p;
        p = FindSpecial(p, end);
        if (p != end && *p == FEND && length_ == 0 && !escape_ && p != run) {
            // A whole piece without escapes in this chunk: handed over as it
            // lies, without copying.
            if (static_cast<std::size_t>(p - run) <= kMaxFrameLen)
                sink.OnFrame(pieceStart_, std::span<const std::uint8_t>(run, static_cast<std::size_t>(p - run)));
            pieceStart_ = consumed_ + static_cast<std::uint64_t>(p - begin) + 1;
            ++p;
            continue;
        }
        if (p != run)
            Append(run, static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        if (*p == FESC) {
            escape_ = true;
        } else {
            EndPiece(sink);
            pieceStart_ = consumed_ + static_cast<std::uint64_t>(p - begin) + 1;
        }
        ++p;
    }
    consumed_ += chunk.size();
}

} // namespace ardune
