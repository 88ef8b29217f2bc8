// SPDX-License-Identifier: MIT
#include "ui/archive_batch.h"

#include "archive/archived_record.h"
#include "core/utc_time.h"

#include <algorithm>

namespace ardune {

namespace {

// "20240301_000000" of "2024-03-01 00:00:00".
std::string CompactUtc(std::int64_t ms)
{
    // FloorSeconds drops the milliseconds, so 1709251200999 ms and 1709251200000 ms give the same
    // name.
    std::string text = UtcText(FloorSeconds(ms));
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

} // namespace

ArchiveBatch ReadArchiveBatch(const std::string& path, std::int64_t fromMs, std::int64_t toMs, int limit)
{
    ArchiveBatch batch;
    batch.fromMs = fromMs;
    batch.toMs = toMs;
    archive::Status status;
    const auto store = archive::Archive::OpenReadOnly(path, status);
    // When opening fails, status carries the reason and the following steps are skipped, each
    // running only while status is ok.
    if (store)
        status = archive::ReadRecordBefore(*store, fromMs, batch.before);
    if (status.ok())
        status = store->ForEachTelemetry(fromMs, toMs, [&batch, limit](const archive::ArchivedFrame& frame) {
            batch.frames.push_back(frame);
            // The callback's answer says whether to go on: with a limit of 1000, reading stops
            // once the 1000th frame is in.
            return static_cast<int>(batch.frames.size()) < limit;
        });
    // The count covers the whole range, not only the frames read, so the caller can say how many
    // were left out.
    if (status.ok())
        status = store->CountTelemetry(fromMs, toMs, batch.count);
    // The message of the last step run; callers take a non-empty one as failure.
    batch.error = status.message;
    return batch;
}

std::string ArchiveBatchName(std::int64_t fromMs, std::int64_t toMs)
{
    return "archive_" + CompactUtc(fromMs) + "_" + CompactUtc(toMs);
}

void DecodeArchiveBatch(DecoderState& state, WindowHooks& hooks, const ArchiveBatch& batch)
{
    // Frames are decoded in the batch's order, one after another into the same state.
    for (const archive::ArchivedFrame& frame : batch.frames)
        archive::DecodeArchivedFrame(state, hooks, frame);
}

} // namespace ardune
