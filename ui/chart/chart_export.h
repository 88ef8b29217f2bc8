// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QCustomPlot;

namespace ardune {

enum class ChartFileFormat { Png, Pdf, Svg };

// The format a file name asks for by its extension (case ignored); PNG for
// any other name.
ChartFileFormat ChartFileFormatOf(const QString& path);

// Writes the chart as shown, at its size on screen, with `title` above it,
// as PNG (at twice the pixels), PDF or SVG. The file is replaced only when
// the new one is whole. Returns an empty text, or the reason of a failure.
QString SaveChartFile(QCustomPlot* plot, const QString& path, const QString& title);

} // namespace ardune
