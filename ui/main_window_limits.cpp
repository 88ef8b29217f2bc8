// SPDX-License-Identifier: MIT
// The main window's limits of channels: the limits file, the states of the
// record on show and the chart, the events of the store's records.
#include "ui/main_window.h"

#include "ui/channel_pages.h"
#include "ui/limit_texts.h"
#include "ui/live_session.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QScrollBar>

namespace ardune {

void MainWindow::buildLimits()
{
    limitsDialog_ = RunOpenLimitsDialog;
    limitMonitor_ = new LimitMonitor(this);
    pages_->setLimits(&limitMonitor_->table());
    connect(limitMonitor_, &LimitMonitor::changed, this, &MainWindow::limitsChanged);
}

void MainWindow::applyLimitsConfiguration(const std::optional<std::string>& limitsPath)
{
    QString path = limitsPath ? QFile::decodeName(QByteArray::fromStdString(*limitsPath)) : QString();
    if (path.isEmpty())
        path = RememberedLimitsPath();
    if (path.isEmpty())
        path = DefaultLimitsPath();
    limitMonitor_->Open(path);
}

void MainWindow::OpenLimitsFile()
{
    const QString chosen = limitsDialog_(this, limitMonitor_->path());
    if (chosen.isEmpty())
        return;
    RememberLimitsPath(chosen);
    limitMonitor_->Open(chosen);
}

const limits::LimitTable* MainWindow::shownLimits() const
{
    return limitMonitor_ && limitMonitor_->hasLimits() ? &limitMonitor_->table() : nullptr;
}

void MainWindow::updateLimitEvents()
{
    limitEvents_ =
        shownLimits() ? limits::EventsOf(*shownLimits(), StoreRecords(*state_)) : std::vector<limits::Event>();
}

QString MainWindow::outOfLimitsSuffix() const
{
    if (!shownLimits() || state_->Count() == 0)
        return {};
    const TelemetryRecord& last = state_->Records[static_cast<std::size_t>(state_->Count())];
    return QStringLiteral("; ") + OutOfLimitsText(*shownLimits(), last);
}

void MainWindow::limitsChanged()
{
    updateLimitEvents();
    if (limitMonitor_->fileFound()) {
        const LimitsReadText read = ReadOutcomeText(limitMonitor_->table());
        showStatus(read.text + outOfLimitsSuffix(), read.failure);
    }
    if (state_->Count() > 0)
        ShowRecord(scrollBar_->value());
    redrawShownChart();
}

} // namespace ardune
