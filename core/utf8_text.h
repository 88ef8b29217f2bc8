// SPDX-License-Identifier: MIT
// Texts whose encoding is not known: the bytes a system gave for a file name,
// a station name from a SatNOGS export.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ardune {

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0
// when none does (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// Whether `text` is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

// ISO 8859-1 bytes as UTF-8: each byte its own code point.
std::string Latin1ToUtf8(std::string_view text);

// A UTF-8 text in ISO 8859-1, or "" when it has a character beyond U+00FF
// (or is not UTF-8).
std::string Utf8ToLatin1(std::string_view text);

// A text of unknown encoding as UTF-8: kept as it is when it is well-formed
// UTF-8, else taken as ISO 8859-1.
std::string AsUtf8(std::string_view text);

} // namespace ardune
