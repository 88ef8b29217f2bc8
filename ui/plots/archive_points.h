// SPDX-License-Identifier: MIT
// The records of a range of the mission archive for the plot windows: read
// on Qt's thread pool through the archive's one read path (the telemetry in
// time order, decoded as a load decodes it, with the derived values of the
// viewer's derived-channels file), with progress, and cancellable.
#pragma once

#include "core/pass_overlay.h"
#include "core/xy_points.h"
#include "derived/derived_file.h"

#include <QPromise>

#include <cstdint>
#include <string>
#include <vector>

namespace ardune {

// At most this many records of a range are plotted.
inline constexpr std::int64_t kMaxPlottedArchiveRecords = 10'000'000;

// What the read found: the points (or the overlay's curves), the records
// read, and how many the range holds.
struct ArchivePlotData {
    std::vector<XyPoint> points;
    int passCount = 0;
    std::vector<OverlayCurve> curves;
    std::int64_t records = 0; // read and fed to the builder
    std::int64_t inRange = 0; // the range's records, those beyond the limit too
    std::string error;        // the archive could not be read: the file and the reason
};

// What to read: the archive, the range in UTC milliseconds (both ends
// included), the channels' slots, the pass gap and the derived channels.
struct ArchivePlotQuery {
    std::string path;
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    // Two slots make X-Y points, one an overlay's curves.
    std::vector<int> channels;
    double passGapMinutes = kDefaultPassGapMinutes;
    DerivedFile derived;
};

// Reads the first kMaxPlottedArchiveRecords records of the query's range in
// time order. Sets the promise's progress range to the records in the range
// and its value as it reads; stops early when the promise is cancelled (which
// drops the result). Opens its own connection; for a thread other than the
// window's.
void ReadArchivePlotData(QPromise<ArchivePlotData>& promise, const ArchivePlotQuery& query);

} // namespace ardune
