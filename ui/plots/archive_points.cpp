// SPDX-License-Identifier: MIT
#include "ui/plots/archive_points.h"

#include "archive/archive.h"
#include "archive/archived_record.h"
#include "core/decoder_state.h"
#include "core/window_hooks.h"
#include "derived/derived_stream.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace ardune {
namespace {

// The progress is told every this many records.
constexpr std::int64_t kProgressStep = 4096;

} // namespace

// The range is counted first so that the progress range is known, then its frames stream through
// one scratch store. The count and the read share one status, so an error from either ends up in
// data.error; a failed count skips the read.
void ReadArchivePlotData(QPromise<ArchivePlotData>& promise, const ArchivePlotQuery& query)
{
    ArchivePlotData data;
    archive::Status status;
    const auto store = archive::Archive::OpenReadOnly(query.path, status);
    if (store)
        status = store->CountTelemetry(query.fromMs, query.toMs, data.inRange);
    // The total is capped at the plotting limit, so the int cast holds. The range is kept at least
    // 0 to 1, so it is never empty when nothing is in range.
    const int total = static_cast<int>(std::min<std::int64_t>(data.inRange, kMaxPlottedArchiveRecords));
    promise.setProgressRange(0, std::max(1, total));
    // Each frame decoded into a store of its own as a load would, its derived
    // values computed, then fed to the builder; the store's slot reused.
    auto scratch = std::make_unique<DecoderState>();
    NullWindowHooks hooks;
    DerivedStream derived(query.derived, query.passGapMinutes);
    // Both builders are made but only one is fed: two channels feed the X-Y points, and any other
    // count feeds the curves of the first channel. With no channels, nothing is read.
    const bool xy = query.channels.size() == 2;
    XyPointBuilder points(xy ? query.channels[0] : 0, xy ? query.channels[1] : 0, query.passGapMinutes);
    PassOverlayBuilder curves(query.channels.empty() ? 0 : query.channels[0], query.passGapMinutes);
    if (status.ok() && !query.channels.empty()) {
        status = store->ForEachTelemetry(query.fromMs, query.toMs, [&](const archive::ArchivedFrame& frame) {
            scratch->ClearRecords();
            const std::optional<int> slot = archive::DecodeArchivedFrame(*scratch, hooks, frame);
            // A frame that does not decode is skipped without being counted.
            if (!slot)
                return true;
            TelemetryRecord& record = scratch->Records[static_cast<std::size_t>(*slot)];
            derived.Feed(record);
            const int number = static_cast<int>(++data.records);
            if (xy)
                points.Add(record, number);
            else
                curves.Add(record, number);
            // Told after the first record and every kProgressStep.
            if (data.records % kProgressStep == 1) {
                // With a step of 4096 this fires at records 1, 4097, 8193 and so on; cancellation
                // is checked only here.
                promise.setProgressValue(number);
                if (promise.isCanceled())
                    return false;
            }
            // Returning false ends the walk once the record that reaches the limit has been fed.
            return data.records < kMaxPlottedArchiveRecords;
        });
    }
    data.error = status.message;
    data.passCount = points.passCount();
    data.points = points.TakePoints();
    data.curves = curves.TakeCurves();
    promise.setProgressValue(static_cast<int>(data.records));
    promise.addResult(std::move(data));
}

} // namespace ardune
