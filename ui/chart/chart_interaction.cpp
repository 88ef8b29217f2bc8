// SPDX-License-Identifier: MIT
#include "ui/chart/chart_interaction.h"

#include "ui/chart/chart_viewport.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QRubberBand>
#include <QToolTip>
#include <qcustomplot.h>

namespace ardune {
namespace {

// The read-out stands this far right of and below the pointer.
constexpr int kReadoutOffset = 14;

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
    gestures_ = new ChartGestures(plot_, this, this);
    plot_->installEventFilter(this);
}

void ChartInteraction::HideReadout()
{
    readout_->hide();
    readoutRow_ = 0;
}

void ChartInteraction::RefreshReadout()
{
    const std::optional<QPoint> pointer = gestures_->restingPointer();
    if (!pointer)
        return;
    readoutRow_ = 0; // the records under the pointer may have changed
    showReadout(*pointer);
}

bool ChartInteraction::eventFilter(QObject* watched, QEvent* event)
{
    // A menu or a dialog over the window takes the pointer: the read-out
    // goes until the pointer moves over the chart again.
    if (watched == plot_ && event->type() == QEvent::WindowDeactivate)
        HideReadout();
    // Over the data the read-out stands in for the chart's tooltip.
    if (watched == plot_ && event->type() == QEvent::ToolTip && viewport_->hasData() &&
        viewport_->InPlotArea(static_cast<QHelpEvent*>(event)->pos())) {
        QToolTip::hideText();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool ChartInteraction::hasView() const
{
    return viewport_->hasData();
}

KeyRange ChartInteraction::viewRange() const
{
    return viewport_->range();
}

void ChartInteraction::ShowRange(KeyRange range)
{
    viewport_->SetRange(range);
}

void ChartInteraction::ShowAll()
{
    viewport_->Reset();
}

void ChartInteraction::BandMoved(const ChartBand& band)
{
    const QRect area = plot_->axisRect()->rect();
    band_->setGeometry(QRect(QPoint(band.left, area.top()), QPoint(band.right, area.bottom())));
    band_->show();
}

void ChartInteraction::BandEnded(const std::optional<ChartBand>& band)
{
    band_->hide();
    if (band)
        viewport_->SetRange(band->keys);
}

void ChartInteraction::Clicked(QPoint pos)
{
    if (const int row = viewport_->RowAt(pos))
        emit recordClicked(row);
}

void ChartInteraction::showReadout(QPoint pos)
{
    const int row = viewport_->RowAt(pos);
    if (row == 0 || QApplication::activePopupWidget() || QApplication::activeModalWidget()) {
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
