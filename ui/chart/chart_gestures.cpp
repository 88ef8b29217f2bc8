// SPDX-License-Identifier: MIT
#include "ui/chart/chart_gestures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace ardune {
namespace {

// A Ctrl+drag narrower than this is a click.
constexpr int kMinBandPixels = 4;

} // namespace

// Turns mouse events on the plot into view commands for a ChartGestureTarget, through an event
// filter. A left press inside the plot area records the pointer and the key and value ranges shown
// then. Without Ctrl the press stays Pending until the pointer travels the start-drag distance,
// and then it becomes a Pan. With Ctrl it is a Band. Each pan move is computed from the recorded
// press state, so moves never add up rounding. The value axis moves only when the target reported
// a value range at the press. Mouse tracking makes hovering without a button deliver moves as
// well.
ChartGestures::ChartGestures(QCustomPlot* plot, ChartGestureTarget* target, QObject* parent)
    : QObject(parent), plot_(plot), target_(target)
{
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);
}

std::optional<QPoint> ChartGestures::restingPointer() const
{
    // A press still pending counts as a drag, so no resting point is given until the button is
    // released.
    if (!pointerInside_ || drag_ != Drag::None)
        return std::nullopt;
    return pointerPos_;
}

bool ChartGestures::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerInside_ = true;
        // The position is stored before the move is handled, so restingPointer sees the latest
        // one.
        pointerPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        return mouseMoved(pointerPos_);
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        return mousePressed(mouse->position().toPoint(), mouse->button(), mouse->modifiers());
    }
    case QEvent::MouseButtonRelease:
        // Releasing another button, or releasing after a press that this filter declined, is
        // passed on to the plot.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || drag_ == Drag::None)
            return false;
        mouseReleased(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // A double click drops any drag state before showing everything.
        doubleClicked();
        return true;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        return wheelTurned(wheel->position().toPoint(), wheel->angleDelta().y());
    }
    case QEvent::Leave:
        // Returned false, so the plot also sees the leave.
        pointerInside_ = false;
        target_->PointerLeft();
        return false;
    default:
        return false;
    }
}

bool ChartGestures::mouseMoved(QPoint pos)
{
    switch (drag_) {
    case Drag::None:
        target_->Hovered(pos);
        return false;
    case Drag::Pending:
        // Movement within the start-drag distance is swallowed, so a shaky click stays a click.
        if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return true;
        drag_ = Drag::Pan;
        target_->DragBegun();
        [[fallthrough]];
    case Drag::Pan: {
        // The max guards against a zero-width plot area. With a width of 500 px and keys 0..100,
        // dragging 50 px right gives a delta of -10 and keys -10..90, so the content follows the
        // pointer.
        const double width = std::max(1, plot_->axisRect()->width());
        const double delta = -(pos.x() - pressPos_.x()) * pressRange_.size() / width;
        const KeyRange keys{pressRange_.lower + delta, pressRange_.upper + delta};
        if (!pressValues_) {
            target_->ShowRange(keys);
            return true;
        }
        // Pixel rows grow downwards, values upwards.
        const double height = std::max(1, plot_->axisRect()->height());
        // With a height of 400 px and values 0..200, dragging 20 px down raises the range by 10 to
        // 10..210, so the content moves down with the pointer.
        const double up = (pos.y() - pressPos_.y()) * pressValues_->size() / height;
        target_->ShowRanges(keys, {pressValues_->lower + up, pressValues_->upper + up});
        return true;
    }
    case Drag::Band:
        target_->BandMoved(bandTo(pos));
        return true;
    }
    return false;
}

bool ChartGestures::mousePressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Declined presses go on to the plot as usual.
    if (button != Qt::LeftButton || !target_->hasView() || !plot_->axisRect()->rect().contains(pos))
        return false;
    pressPos_ = pos;
    pressRange_ = target_->viewRange();
    pressValues_ = target_->valueViewRange();
    drag_ = modifiers & Qt::ControlModifier ? Drag::Band : Drag::Pending;
    // A band shows at once, while a plain press waits to be told apart from a pan.
    if (drag_ == Drag::Band)
        target_->DragBegun();
    return true;
}

void ChartGestures::mouseReleased(QPoint pos)
{
    const Drag drag = drag_;
    // The drag state is cleared before any target call, so callbacks see no gesture running.
    drag_ = Drag::None;
    // A press released without panning is a click at the press position; so is a band too small to
    // zoom.
    bool click = drag == Drag::Pending;
    if (drag == Drag::Band) {
        // A band of both axes must be wide and high, or it would zoom one
        // axis into a sliver.
        const bool wide = std::abs(pos.x() - pressPos_.x()) >= kMinBandPixels &&
                          (!pressValues_ || std::abs(pos.y() - pressPos_.y()) >= kMinBandPixels);
        target_->BandEnded(wide ? std::optional(bandTo(pos)) : std::nullopt);
        click = !wide;
    }
    if (click)
        target_->Clicked(pressPos_);
    // Every drag that this filter started ends here with the release position.
    target_->GestureEnded(pos);
}

void ChartGestures::doubleClicked()
{
    drag_ = Drag::None;
    target_->ShowAll();
}

bool ChartGestures::wheelTurned(QPoint pos, int angle)
{
    if (!target_->hasView() || angle == 0)
        return false;
    const QRect area = plot_->axisRect()->rect();
    // The anchor is clamped to the plot area. With keys 0..100, an anchor at 25 and factor f, the
    // keys become 25-25f..25+75f, so key 25 stays under the pointer. An angle of 240 gives
    // kZoomPerNotch squared, and a negative angle gives its reciprocal.
    const double anchor = keyAt(std::clamp(pos.x(), area.left(), area.right()));
    const double factor = std::pow(kZoomPerNotch, angle / 120.0);
    const KeyRange range = target_->viewRange();
    const KeyRange keys{anchor - (anchor - range.lower) * factor, anchor + (range.upper - anchor) * factor};
    if (const std::optional<KeyRange> values = target_->valueViewRange()) {
        const double level = valueAt(std::clamp(pos.y(), area.top(), area.bottom()));
        target_->ShowRanges(keys, {level - (level - values->lower) * factor, level + (values->upper - level) * factor});
    } else {
        target_->ShowRange(keys);
    }
    target_->GestureEnded(pos);
    return true;
}

// The keys are ordered low to high and the pixel edges are clamped to the plot area. Values and
// vertical edges are set only if a value range existed at the press.
ChartBand ChartGestures::bandTo(QPoint pos) const
{
    const QRect area = plot_->axisRect()->rect();
    const int x = std::clamp(pos.x(), area.left(), area.right());
    const double a = keyAt(pressPos_.x());
    const double b = keyAt(pos.x());
    ChartBand band{{std::min(a, b), std::max(a, b)}, std::min(x, pressPos_.x()), std::max(x, pressPos_.x())};
    if (pressValues_) {
        const int y = std::clamp(pos.y(), area.top(), area.bottom());
        const double c = valueAt(pressPos_.y());
        const double d = valueAt(pos.y());
        band.values = KeyRange{std::min(c, d), std::max(c, d)};
        band.top = std::min(y, pressPos_.y());
        band.bottom = std::max(y, pressPos_.y());
    }
    return band;
}

double ChartGestures::keyAt(int x) const
{
    return plot_->xAxis->pixelToCoord(x);
}

double ChartGestures::valueAt(int y) const
{
    return plot_->yAxis->pixelToCoord(y);
}

} // namespace ardune
