// SPDX-License-Identifier: MIT
#include "core/capture_encoding.h"

#include "core/kiss_framer.h"

#include <algorithm>

namespace ardune {
namespace {

void AppendEscaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame)
{
    for (const std::uint8_t b : frame) {
        // Each FEND or FESC becomes two bytes, so the bytes {FEND, 1} become {FESC, TFEND, 1}.
        if (b == FEND) {
            out.push_back(FESC);
            out.push_back(TFEND);
        } else if (b == FESC) {
            out.push_back(FESC);
            out.push_back(TFESC);
        } else {
            out.push_back(b);
        }
    }
}

} // namespace

std::vector<std::uint8_t> TimestampFrame(std::string_view text)
{
    // Every byte starts as 9, and then the text overwrites all but the first, so "ab" gives {9,
    // 'a', 'b'}.
    std::vector<std::uint8_t> frame(text.size() + 1, 9);
    std::copy(text.begin(), text.end(), frame.begin() + 1);
    return frame;
}

std::vector<std::uint8_t> KissEscape(std::span<const std::uint8_t> frame)
{
    std::vector<std::uint8_t> out;
    // One extra byte in eight is reserved for escapes; if there are more, the vector just grows.
    out.reserve(frame.size() + frame.size() / 8);
    AppendEscaped(out, frame);
    return out;
}

void AppendKissFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> frame)
{
    out.push_back(FEND);
    AppendEscaped(out, frame);
    out.push_back(FEND);
}

} // namespace ardune
