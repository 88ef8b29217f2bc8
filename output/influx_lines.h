// SPDX-License-Identifier: MIT
// The InfluxDB line protocol output: one point per record.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ardune {

inline constexpr std::string_view kInfluxMeasurement = "ardune";

// How the name of the records' source (a file's absolute path, as the bytes
// the system gave; "stdin"; a server's host:port) is written as the `file`
// tag: UTF-8 as it stands when it is valid UTF-8, else taken as ISO 8859-1;
// see AppendInfluxTagValue.
std::string InfluxFileTag(std::string_view fileName);

// Appends `utf8` as a tag value of the line protocol: ",", "=" and " "
// escaped with a backslash. Characters that a tag value cannot carry
// (control characters, which would end the line, and "\", which the
// protocol reads differently at the end of a value or before an escaped
// character) become U+FFFD. The value is cut, between characters, to at
// most `maxBytes` bytes before escaping.
void AppendInfluxTagValue(std::string& out, std::string_view utf8, std::size_t maxBytes = std::string_view::npos);

// Appends the point of one record, ending in LF:
// ardune,file=<fileTag>,source=<call>,station=<station>
//   <channel name>=<value>,...,receptions=<n>i <nanoseconds>
// `fileTag` is a tag value already escaped (made once per file); `source`
// is left out when the record's source call is empty, `station` (the
// station of the first reception, as UTF-8 when it is UTF-8, else taken as
// ISO 8859-1, at most 64 bytes) when the first reception is not a station's. Every channel is a float field in its
// shortest round-trip form, left out when not finite; `receptions` is the record's ReceptionCount.
// The derived channels of `channels` are fields after the 100, in list order,
// named by their JSON name.
void AppendInfluxRecordLine(std::string& out, const TelemetryRecord& record, std::string_view fileTag,
                            std::int64_t nanoseconds, const ChannelList& channels = ChannelList::Telemetry());
// The most bytes that the point of `record` can take.
std::size_t InfluxRecordLineRoom(const TelemetryRecord& record, std::string_view fileTag,
                                 const ChannelList& channels = ChannelList::Telemetry());
// Writes the point AppendInfluxRecordLine appends at `out`, which has room
// for InfluxRecordLineRoom(record, fileTag, channels) bytes; returns its end.
char* WriteInfluxRecordLine(char* out, const TelemetryRecord& record, std::string_view fileTag,
                            std::int64_t nanoseconds, const ChannelList& channels = ChannelList::Telemetry());

} // namespace ardune
