// SPDX-License-Identifier: MIT
// Recognises the CSV files this program writes, so that they are not taken
// for a ground station's input.
#pragma once

#include <string>
#include <string_view>

namespace ardune {

// Whether `head`, the first bytes of a file, starts with the header line this
// program writes at the top of its CSV exports (CsvHeaderLine of the channel
// captions), ended by CR LF, LF or the end of `head`. The header holds no
// numbers, so an export with decimal commas is recognised too.
bool StartsWithOwnCsvHeader(std::string_view head);

// Whether the regular file at `path` is a CSV this program wrote, judged by
// its first line as above. False when it is no regular file or cannot be
// read. Reads no more than the header's length and a line end.
bool IsOwnCsvFile(const std::string& path);

} // namespace ardune
