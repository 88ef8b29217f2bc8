// SPDX-License-Identifier: MIT
#include "ui/chart/chart_menu.h"

#include "ui/chart/chart_export.h"
#include "ui/chart/chart_viewport.h"
#include "ui/file_dialogs.h"
#include "ui/latin1.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <qcustomplot.h>

namespace ardune {

QString RunSaveChartDialog(QWidget* parent, const QString& suggestedName)
{
    const QString png = QStringLiteral("PNG image (*.png)");
    const QString pdf = QStringLiteral("PDF document (*.pdf)");
    const QString svg = QStringLiteral("SVG drawing (*.svg)");
    QFileDialog dialog(parent, QStringLiteral("Save Chart As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({png, pdf, svg});
    dialog.selectFile(suggestedName);
    FitFileDialog(dialog, parent); // as large as the open dialogs
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().front();
    const QString filter = dialog.selectedNameFilter();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("pdf") && suffix != QLatin1String("svg")) {
        path += filter == pdf   ? QStringLiteral(".pdf")
                : filter == svg ? QStringLiteral(".svg")
                                : QStringLiteral(".png");
    }
    return path;
}

ChartMenu::ChartMenu(QCustomPlot* plot, ChartViewport* viewport, QGroupBox* frame)
    : QObject(frame), plot_(plot), viewport_(viewport), frame_(frame), saveDialog_(RunSaveChartDialog)
{
    menu_ = new QMenu(plot_);
    menu_->setObjectName(QStringLiteral("ChartMenu"));
    connect(addAction(QStringLiteral("Save Chart As\u2026"), "ChartSaveAs"), &QAction::triggered, this,
            &ChartMenu::SaveChartAs);
    connect(addAction(QStringLiteral("Copy Values"), "ChartCopyValues"), &QAction::triggered, this,
            &ChartMenu::CopyValues);
    connect(addAction(QStringLiteral("Reset View"), "ChartResetView"), &QAction::triggered, this,
            &ChartMenu::ResetView);
    timeAxis_ = addAction(QStringLiteral("Time Axis"), "ChartTimeAxis");
    timeAxis_->setCheckable(true);
    connect(timeAxis_, &QAction::toggled, this, &ChartMenu::SetTimeAxis);
    menu_->addSeparator();
    connect(addAction(QStringLiteral("X-Y Plot\u2026"), "ChartXyPlot"), &QAction::triggered, this,
            &ChartMenu::xyPlotRequested);
    connect(addAction(QStringLiteral("Overlay Passes\u2026"), "ChartOverlayPasses"), &QAction::triggered, this,
            &ChartMenu::passOverlayRequested);

    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, &ChartMenu::popup);
}

QAction* ChartMenu::addAction(const QString& text, const char* name)
{
    QAction* action = menu_->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

void ChartMenu::popup(const QPoint& pos)
{
    const bool data = viewport_->hasData();
    for (QAction* action : menu_->actions())
        action->setEnabled(data || action->objectName() == QLatin1String("ChartXyPlot") ||
                           action->objectName() == QLatin1String("ChartOverlayPasses"));
    timeAxis_->blockSignals(true); // a new chart has gone back to the record axis
    timeAxis_->setChecked(viewport_->timeAxis());
    timeAxis_->blockSignals(false);
    menu_->popup(plot_->mapToGlobal(pos));
}

void ChartMenu::SaveChartAs()
{
    if (!viewport_->hasData())
        return;
    const QString path = saveDialog_(plot_->window(), SuggestedChartFileName(frame_->title(), QStringLiteral("chart")));
    if (path.isEmpty())
        return;
    // The file's title says the dates of the records in view: its axis may
    // show times of day only.
    QString title = frame_->title();
    const std::string dates = DateSpanText(viewport_->chart(), viewport_->keys(), viewport_->range());
    if (!dates.empty())
        title = title.trimmed() + QStringLiteral(", ") + Latin1(dates);
    const QString error = SaveChartFile(plot_, path, title, filesInUse_ ? filesInUse_() : FilesInUse{});
    emit message(error.isEmpty() ? QStringLiteral("chart saved to ") + path
                                 : path + QStringLiteral(" could not be saved: ") + error);
}

void ChartMenu::CopyValues()
{
    if (!viewport_->hasData())
        return;
    const std::string text = ValuesText(viewport_->chart(), viewport_->keys(), viewport_->range(), separator_);
    QGuiApplication::clipboard()->setText(Latin1(text));
    const auto lines = std::count(text.begin(), text.end(), '\n');
    emit message(QStringLiteral("%1 records copied").arg(lines - 1));
}

void ChartMenu::ResetView()
{
    viewport_->Reset();
}

void ChartMenu::SetTimeAxis(bool on)
{
    viewport_->SetTimeAxis(on);
}

} // namespace ardune
