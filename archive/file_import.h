// SPDX-License-Identifier: MIT
#pragma once

// Reads an input of any kind into data frames with their receptions, for the
// archive. Times come from the input itself: a frame before its first
// timestamp frame has none.

#include "archive/archive.h"
#include "core/frame_facts.h"

#include <functional>
#include <span>
#include <string>

namespace ardune::archive {

// Takes one data frame (command byte first), what it is, and its reception;
// a failure stops reading.
using FrameTaker =
    std::function<Status(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& reception)>;

// Reads the input at `path` ("" or "-": standard input) as the viewer does:
// a SatNOGS export, a station frame file (by its name) or else KISS. Every
// data frame goes to `take` with its reception: the source is `sourceName`
// when given, else the file's full path (a SatNOGS line with an observer: the
// observer, as a station); the time is the last timestamp frame's (a SatNOGS
// line's, the station file name's). A frame of a SatNOGS export or a station
// file longer than the viewer's frame buffer goes to `take` empty. The bad
// lines of the input, and the good ones its temporary file lost, are added
// to `counts`. Returns the first failure of `take`, or why the input could
// not be read.
Status ReadInput(const std::string& path, const std::string& sourceName, const FrameTaker& take, ImportCounts& counts);

} // namespace ardune::archive
