// SPDX-License-Identifier: MIT
#include "ui/chart/chart_interaction.h"

#include "ui/chart/chart_viewport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolTip>
#include <QWheelEvent>
#include <qcustomplot.h>

#include <cmath>

namespace ardune {
namespace {

// The read-out stands this far right of and below the pointer.
constexpr int kReadoutOffset = 14;
// One wheel notch shows this much of the view.
constexpr double kZoomPerNotch = 0.8;
// A Ctrl+drag narrower than this is a click.
constexpr int kMinBandPixels = 4;

} // namespace

ChartInteraction::ChartInteraction(QCustomPlot* plot, ChartViewport* viewport, QObject* parent)
    : QObject(parent), plot_(plot), viewport_(viewport)
{
    readout_ = new QLabel(plot_);
    readout_->setObjectName(QStringLiteral("ChartReadout"));
    readout_->setTextFormat(Qt::PlainText); // reception times come from files
    readout_->setAttribute(Qt::WA_TransparentForMouseEvents);
    readout_->setStyleSheet(QStringLiteral("QLabel { background: rgba(255, 255, 225, 235); color: black;"
                                           " border: 1px solid rgb(118, 118, 118); padding: 2px 4px; }"));
    readout_->hide();
    band_ = new QRubberBand(QRubberBand::Rectangle, plot_);
    band_->setObjectName(QStringLiteral("ChartZoomBand"));
    band_->hide();
    plot_->setMouseTracking(true);
    plot_->installEventFilter(this);
}

void ChartInteraction::HideReadout()
{
    readout_->hide();
    readoutRow_ = 0;
}

void ChartInteraction::RefreshReadout()
{
    if (!pointerInside_ || drag_ != Drag::None)
        return;
    readoutRow_ = 0; // the records under the pointer may have changed
    showReadout(pointerPos_);
}

bool ChartInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != plot_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerInside_ = true;
        pointerPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        mouseMoved(pointerPos_);
        return false;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        return mousePressed(mouse->position().toPoint(), mouse->button(), mouse->modifiers());
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || drag_ == Drag::None)
            return false;
        mouseReleased(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        viewport_->Reset();
        return true;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        return wheelTurned(wheel->position().toPoint(), wheel->angleDelta().y());
    }
    case QEvent::Leave:
        pointerInside_ = false;
        HideReadout();
        return false;
    case QEvent::ToolTip:
        // Over the data the read-out stands in for the chart's tooltip.
        if (viewport_->hasData() && viewport_->InPlotArea(static_cast<QHelpEvent*>(event)->pos())) {
            QToolTip::hideText();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void ChartInteraction::mouseMoved(QPoint pos)
{
    switch (drag_) {
    case Drag::None:
        showReadout(pos);
        return;
    case Drag::Pending:
        if ((pos - pressPos_).manhattanLength() < QApplication::startDragDistance())
            return;
        drag_ = Drag::Pan;
        HideReadout();
        [[fallthrough]];
    case Drag::Pan: {
        const double width = std::max(1, plot_->axisRect()->width());
        const double delta = -(pos.x() - pressPos_.x()) * pressRange_.size() / width;
        viewport_->SetRange(PanRange(pressRange_, delta, viewport_->whole()));
        return;
    }
    case Drag::Band: {
        const QRect area = plot_->axisRect()->rect();
        const int x = std::clamp(pos.x(), area.left(), area.right());
        band_->setGeometry(
            QRect(QPoint(std::min(x, pressPos_.x()), area.top()), QPoint(std::max(x, pressPos_.x()), area.bottom())));
        band_->show();
        return;
    }
    }
}

bool ChartInteraction::mousePressed(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton || !viewport_->hasData() || !viewport_->InPlotArea(pos))
        return false;
    pressPos_ = pos;
    pressRange_ = viewport_->range();
    drag_ = modifiers & Qt::ControlModifier ? Drag::Band : Drag::Pending;
    if (drag_ == Drag::Band)
        HideReadout();
    return true;
}

void ChartInteraction::mouseReleased(QPoint pos)
{
    const Drag drag = drag_;
    drag_ = Drag::None;
    band_->hide();
    if (drag == Drag::Band && std::abs(pos.x() - pressPos_.x()) >= kMinBandPixels) {
        const double a = viewport_->KeyAt(pressPos_.x());
        const double b = viewport_->KeyAt(pos.x());
        viewport_->SetRange({std::min(a, b), std::max(a, b)});
    } else if (drag != Drag::Pan) {
        if (const int row = viewport_->RowAt(pressPos_))
            emit recordClicked(row);
    }
    showReadout(pos);
}

bool ChartInteraction::wheelTurned(QPoint pos, int angle)
{
    if (!viewport_->hasData() || angle == 0)
        return false;
    const QRect area = plot_->axisRect()->rect();
    const double anchor = viewport_->KeyAt(std::clamp(pos.x(), area.left(), area.right()));
    viewport_->ZoomAt(anchor, std::pow(kZoomPerNotch, angle / 120.0));
    showReadout(pos);
    return true;
}

void ChartInteraction::showReadout(QPoint pos)
{
    const int row = viewport_->RowAt(pos);
    if (row == 0) {
        HideReadout();
        return;
    }
    if (row != readoutRow_ || !readout_->isVisible()) {
        readoutRow_ = row;
        readout_->setText(QString::fromUtf8(ReadoutUtf8(viewport_->chart(), row, separator_, viewport_->leftOut())));
        readout_->adjustSize();
    }
    placeReadout(pos);
    readout_->show();
    readout_->raise();
}

void ChartInteraction::placeReadout(QPoint pos)
{
    // Beside the pointer, turned to the other side near the right and bottom edges.
    const QSize size = readout_->size();
    int x = pos.x() + kReadoutOffset;
    int y = pos.y() + kReadoutOffset;
    if (x + size.width() > plot_->width())
        x = pos.x() - kReadoutOffset - size.width();
    if (y + size.height() > plot_->height())
        y = pos.y() - kReadoutOffset - size.height();
    readout_->move(std::max(0, x), std::max(0, y));
}

} // namespace ardune
