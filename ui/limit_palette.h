// SPDX-License-Identifier: MIT
// The colours of the limits, wherever they show: value box borders, chart
// marks, bands and lines, the Limits window's state marks.
#pragma once

#include "core/limits.h"

#include <QColor>
#include <QIcon>

namespace ardune {

// The colour of a severity: green for nominal, amber (#FFB000) for yellow,
// red (#DC0000) for red.
QColor SeverityColour(limits::Severity severity);

// The colour of a value out of limits in its state: amber or red; invalid
// for nominal, which keeps the widget's own colour.
QColor LimitColour(limits::State state);

// The pale tint of a severity's band behind a chart: light amber or light
// red; invalid for nominal.
QColor LimitBandColour(limits::Severity severity);

// A small round mark in the severity's colour, outlined so that amber shows
// on white (the Limits window's rows, the tabs of pages out of limits).
QIcon SeverityMark(limits::Severity severity);

} // namespace ardune
