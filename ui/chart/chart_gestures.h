// SPDX-License-Identifier: MIT
#pragma once

#include "ui/chart/chart_view.h"

#include <QObject>
#include <QPoint>

#include <optional>

class QCustomPlot;

namespace ardune {

// One wheel notch shows this much of the view, on every chart.
inline constexpr double kZoomPerNotch = 0.8;

// A Ctrl+drag across the key axis: from where it was pressed to where the
// pointer is.
struct ChartBand {
    // The keys under the two ends, lower first (outside the view where the
    // pointer left the plot area).
    KeyRange keys;
    // Its left and right pixel columns, held inside the plot area.
    int left = 0;
    int right = 0;
    // On a chart whose gestures move the value axis too: the values under
    // the two ends, lower first, and the band's top and bottom pixel rows.
    std::optional<KeyRange> values = std::nullopt;
    int top = 0;
    int bottom = 0;
};

// What a chart does with the gestures made on it. The chart keeps its own
// view: the gestures ask for a key range and the chart fits it into what it
// can show.
class ChartGestureTarget {
public:
    virtual ~ChartGestureTarget() = default;

    // Whether there is anything to explore; without, no gesture starts.
    virtual bool hasView() const = 0;
    // The key range in view.
    virtual KeyRange viewRange() const = 0;
    // Shows `range` (a zoom or a pan), fitted as the chart allows.
    virtual void ShowRange(KeyRange range) = 0;
    // A double-click: everything there is.
    virtual void ShowAll() = 0;
    // A Ctrl+drag's band while it is drawn.
    virtual void BandMoved(const ChartBand& band) = 0;
    // The released band; none when it was too narrow to be one (the press
    // is a click then).
    virtual void BandEnded(const std::optional<ChartBand>& band) = 0;
    // A press and release in the plot area that did not drag (with Ctrl, a
    // band too narrow to be one).
    virtual void Clicked(QPoint pos) = 0;

    // The value range in view of a chart whose gestures move both axes
    // (wheel, drag and band zoom X and Y alike); none for a chart whose value
    // axis follows its keys.
    virtual std::optional<KeyRange> valueViewRange() const { return std::nullopt; }
    // Shows `keys` and `values` (a zoom or a pan of both axes); only called
    // when valueViewRange() gives a range.
    virtual void ShowRanges(KeyRange keys, KeyRange /*values*/) { ShowRange(keys); }

    // The pointer moved over the chart with no gesture going on.
    virtual void Hovered(QPoint /*pos*/) {}
    // A pan or a band has begun.
    virtual void DragBegun() {}
    // A gesture (a release, a wheel notch) ended with the pointer at `pos`.
    virtual void GestureEnded(QPoint /*pos*/) {}
    // The pointer left the chart.
    virtual void PointerLeft() {}
};

// The mouse on a chart's plot, the same on every chart: the wheel zooms
// around the pointer, a drag pans, Ctrl+drag draws a band, a double-click
// shows everything and a press without a drag is a click. On a chart with a
// value axis of its own (ChartGestureTarget::valueViewRange) each gesture
// moves both axes, the band being a rectangle. Presses and
// clicks count in the plot area only. Watches the plot's events; what each
// gesture means is the target's, which outlives it.
class ChartGestures : public QObject {
    Q_OBJECT
public:
    ChartGestures(QCustomPlot* plot, ChartGestureTarget* target, QObject* parent = nullptr);

    // Where the pointer rests on the plot: inside it and no press held.
    std::optional<QPoint> restingPointer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Pending, Pan, Band };

    bool mouseMoved(QPoint pos);
    bool mousePressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseReleased(QPoint pos);
    void doubleClicked();
    bool wheelTurned(QPoint pos, int angle);
    ChartBand bandTo(QPoint pos) const;
    double keyAt(int x) const;
    double valueAt(int y) const;

    QCustomPlot* plot_;
    ChartGestureTarget* target_;
    bool pointerInside_ = false;
    QPoint pointerPos_;
    Drag drag_ = Drag::None;
    QPoint pressPos_;
    KeyRange pressRange_;
    std::optional<KeyRange> pressValues_; // on a chart that moves both axes
};

} // namespace ardune
