// SPDX-License-Identifier: MIT
// The derived-channels file: channels a team computes from the 100 channels
// of a record, one a line, each an expression in muParser's grammar.
#pragma once

#include "core/channel_table.h"
#include "core/decoder_state.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardune {

// One channel of the file.
struct DerivedChannel {
    int id = 0;       // K of "dK", 1 to 50
    std::string name; // UTF-8, 1 to 32 characters
    std::string unit; // UTF-8, "" for '-'
    DisplayFormat format = DisplayFormat::Fixed2;
    std::string expression;    // as written, without the format
    int line = 0;              // 1-based line of the file
    bool usesPrevious = false; // names a pN: has no value at a pass's first record
};

// A channel line that was left out: bad, or using a channel left out.
struct LeftOutChannel {
    int id = 0;   // K of "dK"
    int line = 0; // 1-based line of the file
};

struct DerivedFile {
    std::vector<DerivedChannel> channels; // in file order
    // The ids whose line was left out, in line order (not a later line of an
    // id defined before, nor a line without a valid id).
    std::vector<LeftOutChannel> leftOut;
    std::vector<std::pair<std::string, double>> constants; // in file order
    std::vector<std::string> problems; // "derived.conf: line 4, column 9: duplicate id d3", in line order
    std::string error;                 // the whole file refused ("" = read); then it has no channels
    std::string path;                  // the file it came from ("" when parsed from text)

    // Whether any channel names a record before (pN).
    bool UsesPrevious() const;
};

// What a file's names must also be: with Latin1, a name that has a
// character beyond ISO 8859-1 (which a CSV header cannot write) is a bad line.
enum class DerivedNames { Utf8, Latin1 };

// The largest file read (a file defines at most kMaxDerivedChannels channels).
inline constexpr std::size_t kMaxDerivedFileBytes = 1024 * 1024;

// Parses the text of a derived-channels file ("# ardune derived 1" header
// optional, '#' starts a comment outside a quoted name, '.' the decimal
// separator in every locale). A bad line is named in `problems` with
// `fileName` and left out, and so is every channel that uses one left out;
// the rest are kept. A text over 1 MB, with more than 50 channel lines or
// another format version sets `error` and keeps nothing. `names` says
// whether names must also be ISO 8859-1.
DerivedFile ParseDerived(std::string_view text, std::string_view fileName = "derived.conf",
                         DerivedNames names = DerivedNames::Utf8);

// Reads and parses the file at `path` (its problems named by the file's own
// name): a folder, an unreadable or binary file, or one over 1 MB sets
// `error` (naming the path and the reason).
DerivedFile ReadDerivedFile(const std::string& path, DerivedNames names = DerivedNames::Utf8);

} // namespace ardune
