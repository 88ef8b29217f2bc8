// SPDX-License-Identifier: MIT
// The JSON Lines output: one JSON object per record, one line each.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ardune {

// Appends `text` (8-bit ISO 8859-1 bytes) as a JSON string in UTF-8:
// quoted, `"` and `\` escaped, control characters (U+0000-U+001F,
// U+007F-U+009F) as \uXXXX or their short escapes (\n, \t, ...).
void AppendJsonString(std::string& out, std::string_view text);

// Appends the line of one record, ending in LF:
// {"record":N,"rx_time":"...","rx_time_iso":"...Z" or null,"source":"...",
//  "heard":[{"call":"...","number":N} x3],
//  "receptions":[{"station":"...","time":"..."},...],"reception_count":N,
//  "<channel name>":value x100}
// `number` is the record's position in the output, from 1. Values in their
// shortest round-trip form. A reception is {"station":...} for a station,
// {"file":...} for a file (its full path, "-" for standard input) or
// {"server":...} for a server (host:port), each text as UTF-8 when it is
// well-formed UTF-8, else taken as ISO 8859-1; its "time" is written as
// "rx_time" is.
void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number);
// The same line with a last member "limits":{"<channel name>":"<state name>",
// ...} naming, by channel number, the record's channels out of `limits`;
// without any, the line is the one above byte for byte.
void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number,
                          const limits::LimitTable& limits);
// The line of the channels of `channels`: the derived ones' members follow
// the 100, in list order, named by their JSON name, each value in its
// shortest round-trip form or null; then "limits" (with `limits`, not null)
// names the channels of the list out of limits, in list order. With the 100
// alone, the line is one of the above byte for byte.
void AppendJsonRecordLine(std::string& out, const TelemetryRecord& record, long long number,
                          const ChannelList& channels, const limits::LimitTable* limits);
// The most bytes that the line of `record` can take with the channels of
// `channels`, with the "limits" member (`limits`) or without.
std::size_t JsonRecordLineRoom(const TelemetryRecord& record, const ChannelList& channels, bool limits);
// Writes the line that AppendJsonRecordLine appends at `out`, which has room
// for JsonRecordLineRoom(record, channels, limits != nullptr) bytes; returns
// its end.
char* WriteJsonRecordLine(char* out, const TelemetryRecord& record, long long number, const ChannelList& channels,
                          const limits::LimitTable* limits);

} // namespace ardune
