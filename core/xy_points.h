// SPDX-License-Identifier: MIT
// The points of an X-Y plot: one channel's value against another's, one
// point per record that has both, each record in its pass.
#pragma once

#include "core/decoder_state.h"
#include "core/passes.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace ardune {

struct XyPoint {
    double x = 0;
    double y = 0;
    // Seconds since 1970 of the record's reception time; NaN when it has none
    // that can be read.
    double seconds = std::numeric_limits<double>::quiet_NaN();
    int record = 0; // the record's number in the sequence fed (1 for the first)
    int pass = 0;   // its pass, counted from 0 in the order fed
};

// Makes the points of slot `xSlot` against slot `ySlot` (TelemetryRecord
// slots: a channel of the list) from records fed in their order, splitting
// them into passes as the viewer does (PassSplitter).
class XyPointBuilder {
public:
    XyPointBuilder(int xSlot, int ySlot, double gapMinutes = kDefaultPassGapMinutes);

    // Feeds record number `number`: it joins a pass, and gives a point when
    // both its values are finite. Returns whether it gave one.
    bool Add(const TelemetryRecord& record, int number);
    // Forgets every record and point: the next record starts pass 0.
    void Reset();

    int xSlot() const { return xSlot_; }
    int ySlot() const { return ySlot_; }
    const std::vector<XyPoint>& points() const { return points_; }
    // Hands the points over, leaving none.
    std::vector<XyPoint> TakePoints() { return std::move(points_); }
    // The passes of the records fed, those without a point too.
    int passCount() const { return passCount_; }
    // Records fed, those without a point too.
    int recordCount() const { return records_; }

private:
    int xSlot_;
    int ySlot_;
    PassSplitter passes_;
    std::vector<XyPoint> points_;
    int passCount_ = 0;
    int records_ = 0;
};

// Passes drawn in colours of their own; older ones are grey.
inline constexpr int kPassColourCount = 10;

// The colour of pass `pass` of `passCount`: 0 for the newest, 1 for the one
// before, up to kPassColourCount - 1; -1 (grey) for every older pass.
int PassColourRank(int pass, int passCount);

// The legend's words for the grey passes of `passCount`: "N earlier passes"
// ("1 earlier pass"); empty when every pass has a colour.
std::string EarlierPassesText(int passCount);

// A grid of `columns` x `rows` cells laid over [xLower, xUpper] x [yLower,
// yUpper], such as the pixels of a plot.
struct XyCells {
    double xLower = 0;
    double xUpper = 1;
    double yLower = 0;
    double yUpper = 1;
    int columns = 1;
    int rows = 1;
};

// The points to draw so that no cell gets more than one: of the points in
// each occupied cell the last one (the newest, drawn on top), every occupied
// cell keeping one, so an outlying point is never lost. Points outside the
// grid are left out. Indices into `points`, ascending.
std::vector<std::size_t> ThinToCells(const std::vector<XyPoint>& points, const XyCells& cells);

} // namespace ardune
