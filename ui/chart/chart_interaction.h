// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_view.h"

#include <QObject>
#include <QPoint>

class QCustomPlot;
class QLabel;
class QRubberBand;

namespace ardune {

class ChartViewport;

// The mouse on the chart: the read-out of the nearest record beside the
// pointer, a click selecting a record, the wheel zooming around the
// pointer, a drag panning, Ctrl+drag zooming to a range and a double-click
// returning to the whole view. Over the plot area the read-out takes the
// place of the chart's own tooltip.
class ChartInteraction : public QObject {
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
    void mouseMoved(QPoint pos);
    bool mousePressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseReleased(QPoint pos);
    bool wheelTurned(QPoint pos, int angle);
    void showReadout(QPoint pos);
    void placeReadout(QPoint pos);

    enum class Drag { None, Pending, Pan, Band };

    QCustomPlot* plot_;
    ChartViewport* viewport_;
    QLabel* readout_ = nullptr;
    QRubberBand* band_ = nullptr;
    char separator_ = '.';
    int readoutRow_ = 0;
    bool pointerInside_ = false; // the pointer rests on the plot, at pointerPos_
    QPoint pointerPos_;
    Drag drag_ = Drag::None;
    QPoint pressPos_;
    KeyRange pressRange_;
};

} // namespace ardune
