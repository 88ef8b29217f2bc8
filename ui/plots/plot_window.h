// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_gestures.h"
#include "ui/chart/chart_menu.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QCPItemRect;
class QCustomPlot;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;

namespace ardune {

// A window of its own with a plot of two value axes, the X-Y plot's and the
// pass overlay's common part: the chart gestures on both axes (wheel zoom,
// drag pan, Ctrl+drag band zoom, double-click for everything), a read-out
// under the plot naming the record under the pointer, a click on a point
// that asks the main window for its record, "Equal axes" (one unit as long on
// both axes), and a context menu that saves the plot (PNG, PDF, SVG, as the
// main chart does) and copies its values. The subclass draws the data.
class PlotWindow : public QWidget, protected ChartGestureTarget {
    Q_OBJECT
public:
    PlotWindow(const QString& name, const QString& title, QWidget* parent);
    ~PlotWindow() override;

    QCustomPlot* plot() const { return plot_; }
    QLabel* readout() const { return readout_; }
    QLabel* status() const { return status_; }
    QMenu* menu() const { return menu_; }
    void setDecimalSeparator(char separator) { separator_ = separator; }
    void setSaveDialog(SaveChartDialog dialog) { saveDialog_ = std::move(dialog); }

    // Whether one unit is as long on the value axis as on the key axis.
    bool equalAxes() const { return equalAxes_; }
    void SetEqualAxes(bool on);
    // Shows everything there is (the double-click).
    void ResetView();
    // Asks for a file and saves the plot as shown; says the outcome in the
    // status line.
    void SavePlotAs();
    // Puts the values of the points in view on the clipboard, tab-separated.
    void CopyValues();
    // The progress of a read under the plot, with its Cancel button, until
    // EndProgress.
    void ShowProgress(int value, int maximum);
    void EndProgress();
    // The status line's text (until the plot is drawn again).
    void setStatusText(const QString& text);
    // Turns the legend's order around: the passes are drawn from the oldest
    // (the grey ones under all others) to the newest, and listed from the
    // newest, the grey ones' entry last.
    void listNewestFirst();

signals:
    // A point of the loaded records was clicked: its record.
    void recordChosen(int record);
    // Cancel was pressed while a read was under way.
    void cancelRequested();

protected:
    // The controls above the plot, for the subclass to fill.
    QHBoxLayout* controls() const { return controls_; }
    char separator() const { return separator_; }
    // The ranges that hold every point; none while there is none.
    virtual std::optional<std::pair<KeyRange, KeyRange>> wholeRanges() const = 0;
    // Draws the data for the ranges in view (the axes are set). Does not replot.
    virtual void drawView() = 0;
    // The point nearest to pixel `pos` within a few pixels: its record (0
    // for one that is not in the store) and the read-out's text.
    struct Picked {
        int record = 0;
        QString text;
    };
    virtual std::optional<Picked> pick(QPoint pos) const = 0;
    // The values of the points in view for a spreadsheet (UTF-8, a header
    // line first), and how many lines of points it has.
    virtual std::pair<std::string, int> valuesInView() const = 0;
    // The title of a saved plot and the stem of its suggested file name.
    virtual QString plotTitle() const = 0;

    // The data changed: draws it again, keeping the view unless `reset` or
    // nothing was shown before.
    void Redraw(bool reset);
    // The pixel cells of the plot area over the ranges in view.
    int plotColumns() const;
    int plotRows() const;

    // ChartGestureTarget.
    bool hasView() const override { return viewSet_; }
    KeyRange viewRange() const override;
    std::optional<KeyRange> valueViewRange() const override;
    void ShowRange(KeyRange range) override;
    void ShowRanges(KeyRange keys, KeyRange values) override;
    void ShowAll() override { ResetView(); }
    void BandMoved(const ChartBand& band) override;
    void BandEnded(const std::optional<ChartBand>& band) override;
    void Clicked(QPoint pos) override;
    void Hovered(QPoint pos) override;
    void PointerLeft() override;

    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    void applyEqualAxes();

    QCustomPlot* plot_ = nullptr;
    ChartGestures* gestures_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QMenu* menu_ = nullptr;
    QCPItemRect* band_ = nullptr;
    SaveChartDialog saveDialog_;
    char separator_ = '.';
    bool equalAxes_ = false;
    bool viewSet_ = false;
    // The view shows every point, and keeps doing so as records come, until
    // a gesture zooms or pans it (Reset View follows again).
    bool following_ = true;
};

} // namespace ardune
