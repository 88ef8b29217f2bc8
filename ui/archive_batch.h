// SPDX-License-Identifier: MIT
#pragma once

// A time range of the mission archive as a batch of records in the window:
// read on a thread of its own, then decoded into the store as a load would.

#include "archive/archive.h"
#include "core/decoder_state.h"
#include "core/window_hooks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ardune {

// What the archive holds for a range: its first records, in time order.
struct ArchiveBatch {
    std::int64_t fromMs = 0, toMs = 0;
    std::vector<archive::ArchivedFrame> frames; // at most the store's 1000
    std::int64_t count = 0;                     // records in the range, those beyond the frames too
    // The archive's record before the range's first (archive::ReadRecordBefore):
    // the record before of the first's derived values; none at the archive's start.
    std::optional<TelemetryRecord> before;
    std::string error; // the archive could not be read: the file and the reason
};

// Reads the telemetry records of [fromMs, toMs] (both included) from the
// archive at `path`: the first `limit` of them, how many there are, and the
// record before them.
// Opens its own connection; for a thread other than the window's.
ArchiveBatch ReadArchiveBatch(const std::string& path, std::int64_t fromMs, std::int64_t toMs, int limit);

// The name of the batch's exports, without folder or extension:
// "archive_20240301_000000_20240302_120000" (UTC).
std::string ArchiveBatchName(std::int64_t fromMs, std::int64_t toMs);

// Decodes the batch's frames into the store (which the caller emptied),
// each with its earliest reception's time and source and its receptions,
// as the reader would have decoded them.
void DecodeArchiveBatch(DecoderState& state, WindowHooks& hooks, const ArchiveBatch& batch);

} // namespace ardune
