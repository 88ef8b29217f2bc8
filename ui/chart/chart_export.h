// SPDX-License-Identifier: MIT
#pragma once

#include "output/export_files.h"

#include <QString>

class QCustomPlot;

namespace ardune {

enum class ChartFileFormat { Png, Pdf, Svg };

// The format a file name asks for by its extension (case ignored); PNG for
// any other name.
ChartFileFormat ChartFileFormatOf(const QString& path);

// The PNG name a Save dialog offers for a chart or plot titled `title`: its
// ASCII letters and digits, other runs as one '-', `fallback` when none is
// left ("Magn X [nT]" -> "Magn-X-nT.png").
QString SuggestedChartFileName(const QString& title, const QString& fallback);

// Writes the chart as shown, at its size on screen, with `title` above it,
// as PNG (at twice the pixels), PDF or SVG. The file is replaced only when
// the new one is whole (a ReplacingFile: a link there is replaced, not
// followed), and never when it is one of `files` ("it is the live
// recording"). Returns an empty text, or the reason of a failure.
QString SaveChartFile(QCustomPlot* plot, const QString& path, const QString& title, const FilesInUse& files = {});

} // namespace ardune
