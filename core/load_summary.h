// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ardune {

// What the reader met in one capture file.
struct FileCounts {
    bool read = false;                  // false: not a readable regular file, or a read error
    std::string readError;              // why not: the system's reason
    std::uint64_t frames = 0;           // every frame, timestamp frames included
    std::uint64_t telemetryFrames = 0;  // data frames of the telemetry length
    std::uint64_t badLines = 0;         // bad lines of a SatNOGS export (or a too-long frame file), skipped
    std::uint64_t mergedCopies = 0;     // copies of frames heard before, merged into their records
    std::optional<std::uint64_t> lines; // the lines of a SatNOGS export; unset for other kinds
};

// What a load of a batch found, counted over its files: the viewer's status
// line shows it when a load ends, ardune-decode on standard error. Inputs of
// other kinds add their own counts here.
struct LoadSummary {
    int files = 0;
    std::uint64_t frames = 0;
    std::uint64_t telemetryFrames = 0;
    std::uint64_t records = 0; // records stored; set by the caller when the batch is read
    std::uint64_t badLines = 0;
    std::uint64_t mergedCopies = 0;      // copies merged into an earlier record during the load
    std::uint64_t lines = 0;             // lines of the SatNOGS exports
    int lineFiles = 0;                   // files that are SatNOGS exports
    std::vector<std::string> unreadable; // "path: the system's reason"

    // Counts one file of the batch.
    void AddFile(const std::string& path, const FileCounts& counts);
    // Telemetry frames that found the store full (merged copies are no loss).
    std::uint64_t Dropped() const
    {
        const std::uint64_t kept = records + mergedCopies;
        return telemetryFrames > kept ? telemetryFrames - kept : 0;
    }

    // "3 files, 5969 frames, 12 telemetry records" ("1 file, 161 lines, …"
    // when every file is a SatNOGS export, which lists a frame a line), followed by
    // ", 40 beyond the 1000-record limit not stored" when frames were dropped,
    // ", 81 copies from other stations merged" when
    // copies of frames were merged into their records, and ", 2 bad lines
    // skipped" when inputs held bad lines.
    std::string CountsText() const;
    // The counts, then "; no telemetry frames in these files" when no record
    // was stored, then "; could not read " and the unreadable files with
    // their reasons ("/x/a.kss: Permission denied, ...").
    std::string Text() const;
    // Something the user should look at: no record, or a file not read.
    bool NeedsAttention() const { return records == 0 || !unreadable.empty(); }
};

inline constexpr const char* kNoTelemetryText = "no telemetry frames in these files";

} // namespace ardune
