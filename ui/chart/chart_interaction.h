// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_gestures.h"

#include <QObject>
#include <QPoint>

class QCustomPlot;
class QLabel;
class QRubberBand;

namespace ardune {

class ChartViewport;

// What the main chart does with the chart gestures: the wheel, a drag and a
// double-click move its viewport, Ctrl+drag zooms to the band and a click
// selects the record under it. Beside the pointer a read-out names the
// nearest record; over the plot area it takes the place of the chart's own
// tooltip.
class ChartInteraction : public QObject, private ChartGestureTarget {
    Q_OBJECT
public:
    ChartInteraction(QCustomPlot* plot, ChartViewport* viewport, QObject* parent = nullptr);

    void setDecimalSeparator(char separator) { separator_ = separator; }
    QLabel* readout() const { return readout_; }
    // Hides the read-out (a new chart, a change of view from elsewhere).
    void HideReadout();
    // After the chart was drawn again under a pointer resting on it: the
    // read-out shows again, naming the record now under the pointer.
    void RefreshReadout();

signals:
    // A record was clicked in the plot area.
    void recordClicked(int record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasView() const override;
    KeyRange viewRange() const override;
    void ShowRange(KeyRange range) override;
    void ShowAll() override;
    void BandMoved(const ChartBand& band) override;
    void BandEnded(const std::optional<ChartBand>& band) override;
    void Clicked(QPoint pos) override;
    void Hovered(QPoint pos) override { showReadout(pos); }
    void DragBegun() override { HideReadout(); }
    void GestureEnded(QPoint pos) override { showReadout(pos); }
    void PointerLeft() override { HideReadout(); }

    void showReadout(QPoint pos);
    void placeReadout(QPoint pos);

    QCustomPlot* plot_;
    ChartViewport* viewport_;
    ChartGestures* gestures_ = nullptr;
    QLabel* readout_ = nullptr;
    QRubberBand* band_ = nullptr;
    char separator_ = '.';
    int readoutRow_ = 0;
};

} // namespace ardune
