// SPDX-License-Identifier: MIT
#include "core/load_summary.h"

#include "core/decoder_state.h"

namespace ardune {
namespace {

std::string Count(std::uint64_t n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular; 0 takes the plural, "0 files".
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

} // namespace

void LoadSummary::AddFile(const std::string& path, const FileCounts& counts)
{
    ++files;
    frames += counts.frames;
    telemetryFrames += counts.telemetryFrames;
    badLines += counts.badLines;
    mergedCopies += counts.mergedCopies;
    // Only files with a line count add to `lines`; lineFiles lets CountsText see whether every
    // file had one.
    if (counts.lines) {
        lines += *counts.lines;
        ++lineFiles;
    }
    if (!counts.read)
        unreadable.push_back(counts.readError.empty() ? path : path + ": " + counts.readError);
}

std::string LoadSummary::CountsText() const
{
    // Lines replace frames only when every file had a line count; with no files at all both counts
    // are 0 and lines are shown.
    std::string text = Count(static_cast<std::uint64_t>(files), "file", "files") + ", " +
                       (lineFiles == files ? Count(lines, "line", "lines") : Count(frames, "frame", "frames")) + ", " +
                       Count(records, "telemetry record", "telemetry records");
    if (Dropped() > 0)
        text += ", " + std::to_string(Dropped()) + " beyond the " + std::to_string(kMaxRecords) +
                "-record limit not stored";
    if (mergedCopies > 0)
        text += ", " + Count(mergedCopies, "copy", "copies") + " from other stations merged";
    if (badLines > 0)
        text += ", " + Count(badLines, "bad line", "bad lines") + " skipped";
    return text;
}

std::string LoadSummary::Text() const
{
    std::string text = CountsText();
    if (records == 0)
        text += std::string("; ") + kNoTelemetryText;
    for (std::size_t i = 0; i < unreadable.size(); ++i)
        text += (i == 0 ? "; could not read " : ", ") + unreadable[i];
    return text;
}

} // namespace ardune
