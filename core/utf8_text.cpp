// SPDX-License-Identifier: MIT
#include "core/utf8_text.h"

namespace ardune {

// The precondition is i < text.size().
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto b = static_cast<unsigned char>(text[i]);
    // Continuation bytes (0x80 to 0xBF) and leads 0xF5 to 0xFF match no branch and give 0.
    const std::size_t n = b < 0x80                   ? 1
                          : (b & 0xE0) == 0xC0       ? 2
                          : (b & 0xF0) == 0xE0       ? 3
                          : (b >= 0xF0 && b <= 0xF4) ? 4
                                                     : 0;
    // Leads 0xC0 and 0xC1 could only encode code points below 0x80.
    if (b >= 0xC0 && b < 0xC2)
        return 0; // overlong
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    }
    const auto b1 = static_cast<unsigned char>(n > 1 ? text[i + 1] : 0);
    // Only the second byte can show these cases. For example, "\xED\xA0\x80" would be U+D800, a
    // surrogate.
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
        return 0; // overlong, surrogate or beyond U+10FFFF
    return n;
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text)
{
    std::string utf8;
    // Every byte becomes at most two, so one reservation covers the worst case.
    utf8.reserve(text.size() * 2);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            // For example, 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}

std::string Utf8ToLatin1(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        if (n == 1) {
            out += text[i];
        } else if (n == 2 && lead <= 0xC3) {
            out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        } else {
            // Malformed input (n == 0) ends here as well. An empty input also gives "".
            return {};
        }
        i += n;
    }
    return out;
}

std::string AsUtf8(std::string_view text)
{
    // Pure ASCII is valid UTF-8, so it comes back unchanged.
    return IsUtf8(text) ? std::string(text) : Latin1ToUtf8(text);
}

} // namespace ardune
