// SPDX-License-Identifier: MIT
#pragma once

#include "output/export_files.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QCustomPlot;
class QGroupBox;
class QMenu;
class QWidget;

namespace ardune {

class ChartViewport;

// Asks for the name of a chart file; an empty name cancels.
using SaveChartDialog = std::function<QString(QWidget* parent, const QString& suggestedName)>;
// The save dialog of the window, with PNG, PDF and SVG filters.
QString RunSaveChartDialog(QWidget* parent, const QString& suggestedName);

// The chart's context menu: "Save Chart As…" (PNG, PDF or SVG of the chart
// as shown, titled with the chart frame's caption), "Copy Values" (the
// records in view, for a spreadsheet), "Reset View", "Time Axis", and the
// plot windows' "X-Y Plot…" and "Overlay Passes…" (asked of the main window).
class ChartMenu : public QObject {
    Q_OBJECT
public:
    ChartMenu(QCustomPlot* plot, ChartViewport* viewport, QGroupBox* frame);

    QMenu* menu() const { return menu_; }
    void setDecimalSeparator(char separator) { separator_ = separator; }
    void setSaveDialog(SaveChartDialog dialog) { saveDialog_ = std::move(dialog); }
    // The files a saved chart must never replace (the window's captures and
    // live recording), asked at each save.
    void setFilesInUse(std::function<FilesInUse()> files) { filesInUse_ = std::move(files); }

    void SaveChartAs();
    void CopyValues();
    void ResetView();
    void SetTimeAxis(bool on);

signals:
    // The outcome of a command, for the status line.
    void message(const QString& text);
    // "X-Y Plot…", "Overlay Passes…".
    void xyPlotRequested();
    void passOverlayRequested();

private:
    void popup(const QPoint& pos);
    QAction* addAction(const QString& text, const char* name);

    QCustomPlot* plot_;
    ChartViewport* viewport_;
    QGroupBox* frame_;
    QMenu* menu_ = nullptr;
    QAction* timeAxis_ = nullptr;
    SaveChartDialog saveDialog_;
    std::function<FilesInUse()> filesInUse_;
    char separator_ = '.';
};

} // namespace ardune
