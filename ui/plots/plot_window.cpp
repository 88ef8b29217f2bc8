// SPDX-License-Identifier: MIT
#include "ui/plots/plot_window.h"

#include "common/regional_settings.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_export.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ardune {
namespace {

// A range widened by 5 % each side, or by 1 when it is a single value.
QCPRange PlotMargins(KeyRange range)
{
    // The margin is 5 % of the size when the range has width, so 10..30 becomes 9..31. A single
    // value 200 gets max(1, 10) = 10 each side, giving 190..210, and a single 0 gets 1, giving
    // -1..1. The axis therefore never has zero width; a NaN size also fails the test and takes the
    // second branch.
    const double margin = range.size() > 0 ? range.size() * 0.05 : std::max(1.0, std::abs(range.lower) * 0.05);
    return {range.lower - margin, range.upper + margin};
}

} // namespace

// The widget is a top-level window even with a parent, and WA_DeleteOnClose destroys it when it is
// closed, so holders keep it in a guarded pointer (the controller uses QPointer).
PlotWindow::PlotWindow(const QString& name, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window), saveDialog_(RunSaveChartDialog), separator_(RegionalDecimalSeparator())
{
    setObjectName(name);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(name + QStringLiteral("Plot"));
    plot_->setFont(WindowFont());
    plot_->xAxis->setTickLabelFont(WindowFont());
    plot_->yAxis->setTickLabelFont(WindowFont());
    // Dragging redraws without antialiasing, which keeps pans over many points responsive.
    plot_->setNoAntialiasingOnDrag(true);
    // The band is a plot item, not a plottable, so clearPlottables in drawView leaves it. Its
    // corners are absolute positions, so BandMoved's edges are taken as pixels, not axis values.
    band_ = new QCPItemRect(plot_);
    band_->setPen(QPen(QColor(70, 130, 180), 1, Qt::DashLine));
    band_->setBrush(QColor(70, 130, 180, 40));
    band_->setVisible(false);
    band_->topLeft->setType(QCPItemPosition::ptAbsolute);
    band_->bottomRight->setType(QCPItemPosition::ptAbsolute);
    // The gestures work on the plot and report to this window through ChartGestureTarget; the
    // destructor deletes them first.
    gestures_ = new ChartGestures(plot_, this, this);

    controls_ = new QHBoxLayout;
    readout_ = new QLabel(this);
    readout_->setObjectName(name + QStringLiteral("Readout"));
    readout_->setTextFormat(Qt::PlainText);
    // Two text lines tall, so the two-line read-out (record line, then values) does not make the
    // layout jump. The Ignored horizontal policy keeps long text from widening the window.
    readout_->setMinimumHeight(readout_->fontMetrics().height() * 2);
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_ = new QLabel(this);
    status_->setObjectName(name + QStringLiteral("Status"));
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(name + QStringLiteral("Progress"));
    progress_->setVisible(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(name + QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    cancel_->setVisible(false);
    // Cancel only re-emits cancelRequested; the controller connects that to the running read.
    connect(cancel_, &QPushButton::clicked, this, &PlotWindow::cancelRequested);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(progress_);
    statusRow->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls_);
    layout->addWidget(plot_, 1);
    layout->addWidget(readout_);
    layout->addLayout(statusRow);
    // buildMenu names its objects after objectName(), so it must run after setObjectName.
    buildMenu();
    resize(800, 640);
}

PlotWindow::~PlotWindow()
{
    // The gestures call this window: they go before it is half gone.
    delete gestures_;
}

void PlotWindow::buildMenu()
{
    // Parented to the plot, so the menu is deleted with it.
    menu_ = new QMenu(plot_);
    menu_->setObjectName(objectName() + QStringLiteral("Menu"));
    // Each action is named after the window plus a suffix, e.g. "XyWindowSaveAs".
    const auto add = [this](const QString& text, const QString& name, void (PlotWindow::*command)()) {
        QAction* action = menu_->addAction(text);
        action->setObjectName(objectName() + name);
        connect(action, &QAction::triggered, this, command);
    };
    add(QStringLiteral("Save Plot As\u2026"), QStringLiteral("SaveAs"), &PlotWindow::SavePlotAs);
    add(QStringLiteral("Copy Values"), QStringLiteral("CopyValues"), &PlotWindow::CopyValues);
    add(QStringLiteral("Reset View"), QStringLiteral("ResetView"), &PlotWindow::ResetView);
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Before any view exists every action is disabled; SavePlotAs and CopyValues also return
        // early without a view.
        for (QAction* action : menu_->actions())
            action->setEnabled(viewSet_);
        menu_->popup(plot_->mapToGlobal(pos));
    });
}

void PlotWindow::SetEqualAxes(bool on)
{
    // The flag is stored even without data, so the next ResetView honours it.
    equalAxes_ = on;
    if (!viewSet_)
        return;
    applyEqualAxes();
    drawView();
    plot_->replot();
}

void PlotWindow::applyEqualAxes()
{
    // setScaleRatio changes the y range so one unit spans as many pixels as on x. Switching off
    // leaves the current ranges as they are.
    if (equalAxes_)
        plot_->yAxis->setScaleRatio(plot_->xAxis, 1.0);
}

void PlotWindow::ResetView()
{
    const auto whole = wholeRanges();
    // viewSet_ follows whether any point exists. following_ becomes true again, so later Redraw
    // calls keep showing everything as data grows.
    viewSet_ = whole.has_value();
    following_ = true;
    if (whole) {
        plot_->xAxis->setRange(PlotMargins(whole->first));
        plot_->yAxis->setRange(PlotMargins(whole->second));
        if (equalAxes_) {
            // The ratio set on the axis that leaves every point in view.
            const QCPRange y = plot_->yAxis->range();
            // Fit y to x's scale first. If that would shrink y below the range the points need, y
            // is restored and x is stretched instead. On a square plot, x 0..100 with y 0..10
            // makes y 100 wide and keeps it. With x 0..10 and y 0..100, y would shrink to 10, so x
            // widens to 100.
            plot_->yAxis->setScaleRatio(plot_->xAxis, 1.0);
            if (plot_->yAxis->range().size() < y.size()) {
                plot_->yAxis->setRange(y);
                plot_->xAxis->setScaleRatio(plot_->yAxis, 1.0);
            }
        }
    }
    // drawView expects the axes already set and does not replot, hence the replot after it.
    drawView();
    plot_->replot();
}

void PlotWindow::Redraw(bool reset)
{
    // A full reset happens when asked, while following, when nothing was shown yet, or when there
    // are no points now, which also clears viewSet_.
    if (reset || following_ || !viewSet_ || !wholeRanges()) {
        ResetView();
        return;
    }
    drawView();
    plot_->replot();
}

KeyRange PlotWindow::viewRange() const
{
    return {plot_->xAxis->range().lower, plot_->xAxis->range().upper};
}

std::optional<KeyRange> PlotWindow::valueViewRange() const
{
    return KeyRange{plot_->yAxis->range().lower, plot_->yAxis->range().upper};
}

void PlotWindow::ShowRange(KeyRange range)
{
    // valueViewRange always returns the y axis range here, so only the key range changes.
    ShowRanges(range, *valueViewRange());
}

void PlotWindow::ShowRanges(KeyRange keys, KeyRange values)
{
    // Empty, inverted, NaN or infinite ranges are ignored and the current view stays; a NaN size
    // fails the > 0 test.
    if (!(keys.size() > 0) || !(values.size() > 0) || !std::isfinite(keys.size()) || !std::isfinite(values.size()))
        return;
    // Any gesture zoom or pan stops following, so new records keep this view until ResetView.
    following_ = false;
    plot_->xAxis->setRange(keys.lower, keys.upper);
    plot_->yAxis->setRange(values.lower, values.upper);
    applyEqualAxes();
    drawView();
    // A queued replot folds the many events of a gesture into one repaint.
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotWindow::BandMoved(const ChartBand& band)
{
    band_->topLeft->setCoords(band.left, band.top);
    band_->bottomRight->setCoords(band.right, band.bottom);
    band_->setVisible(true);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotWindow::BandEnded(const std::optional<ChartBand>& band)
{
    band_->setVisible(false);
    // A band that carries value edges zooms both axes. A band without them, or an abandoned one
    // (nullopt), only hides the rectangle.
    if (band && band->values)
        ShowRanges(band->keys, *band->values);
    else
        plot_->replot(QCustomPlot::rpQueuedReplot);
}

void PlotWindow::Clicked(QPoint pos)
{
    const std::optional<Picked> picked = pick(pos);
    // Record 0 marks a point outside the store (an archive's), so no recordChosen is emitted for
    // it.
    if (picked && picked->record > 0)
        emit recordChosen(picked->record);
}

void PlotWindow::ShowProgress(int value, int maximum)
{
    // ShowProgress(0, 0), as the controller calls at a read's start, gives QProgressBar's busy
    // indicator until real values arrive.
    progress_->setRange(0, maximum);
    progress_->setValue(value);
    progress_->setVisible(true);
    cancel_->setVisible(true);
}

void PlotWindow::EndProgress()
{
    progress_->setVisible(false);
    cancel_->setVisible(false);
}

void PlotWindow::Hovered(QPoint pos)
{
    // Before any view, hovering shows nothing; an empty text clears the read-out.
    const std::optional<Picked> picked = viewSet_ ? pick(pos) : std::nullopt;
    readout_->setText(picked ? picked->text : QString());
}

void PlotWindow::PointerLeft()
{
    readout_->clear();
}

void PlotWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize changes the pixels per unit, so the equal scale is reapplied and drawView runs
    // again for the new pixel grid.
    if (viewSet_ && equalAxes_) {
        applyEqualAxes();
        drawView();
        plot_->replot(QCustomPlot::rpQueuedReplot);
    }
}

void PlotWindow::listNewestFirst()
{
    QCPLegend* legend = plot()->legend;
    std::vector<QCPAbstractPlottable*> listed;
    // Only plottable entries are collected in their listed order; clearItems drops the rest, and
    // re-adding in reverse turns the list around.
    for (int i = 0; i < legend->itemCount(); ++i) {
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i)))
            listed.push_back(item->plottable());
    }
    legend->clearItems();
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
        (*it)->addToLegend(legend);
}

void PlotWindow::setStatusText(const QString& text)
{
    status_->setText(text);
}

int PlotWindow::plotColumns() const
{
    // At least 1, so callers never get a zero-sized pixel grid even when the plot is collapsed.
    return std::max(1, plot_->axisRect()->width());
}

int PlotWindow::plotRows() const
{
    return std::max(1, plot_->axisRect()->height());
}

void PlotWindow::SavePlotAs()
{
    if (!viewSet_)
        return;
    const QString path = saveDialog_(this, SuggestedChartFileName(plotTitle(), QStringLiteral("plot")));
    // An empty path means the dialog was cancelled; nothing is saved and the status stays.
    if (path.isEmpty())
        return;
    // An empty error string means the file was written.
    const QString error = SaveChartFile(plot_, path, plotTitle());
    setStatusText(error.isEmpty() ? QStringLiteral("plot saved to ") + path
                                  : path + QStringLiteral(" could not be saved: ") + error);
}

void PlotWindow::CopyValues()
{
    if (!viewSet_)
        return;
    // The count excludes the header line; fromStdString decodes the UTF-8 text.
    const auto [text, lines] = valuesInView();
    QGuiApplication::clipboard()->setText(QString::fromStdString(text)); // UTF-8
    setStatusText(QStringLiteral("%1 records copied").arg(lines));
}

} // namespace ardune
