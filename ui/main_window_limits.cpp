// SPDX-License-Identifier: MIT
// The main window's limits of channels: the limits file, the states of the
// record on show and the chart, the events of the store's records.
#include "ui/main_window.h"

#include "ui/channel_pages.h"
#include "ui/latin1.h"
#include "ui/limit_texts.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"
#include "ui/main_menus.h"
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
    // The tracker follows the table as it is read again.
    redAlerts_.Reset(&limitMonitor_->table());
    notifyOnRed_ = RememberedRedNotifications();
    connect(&liveSession_->client(), &live::KissClient::frameHandled, this, &MainWindow::feedLiveLimits);
    connect(liveSession_, &LiveSession::firstFrame, this, [this] {
        redAlerts_.Reset(&limitMonitor_->table());
        liveRecordsFed_ = 0;
    });
    AddLimitMenuEntries(*this);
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

void MainWindow::SetNotifyOnRedLimits(bool on)
{
    notifyOnRed_ = on;
    RememberRedNotifications(on);
}

void MainWindow::AcknowledgeLimit(int channel)
{
    if (channel >= 0 && channel < kChannelCount)
        redAlerts_.Acknowledge(channel);
}

void MainWindow::feedLiveLimits()
{
    const qint64 received = liveSession_->client().recordCount();
    if (received <= liveRecordsFed_ || state_->Count() == 0)
        return;
    liveRecordsFed_ = received;
    const TelemetryRecord& newest = state_->Records[static_cast<std::size_t>(state_->Count())];
    for (const limits::Event& event : redAlerts_.Feed(newest))
        alertRed(event, newest);
}

void MainWindow::alertRed(const limits::Event& event, const TelemetryRecord& record)
{
    const QString caption = pages_->caption(event.channel).trimmed();
    const QString state = LimitToolTip(limitMonitor_->table(), event.channel, event.value, decimalSeparator_);
    liveIndicator_->ShowAlert(caption + QStringLiteral(" \u2013 ") + state, alertDuration_);
    if (notifyOnRed_ && notify_)
        notify_(QStringLiteral("Red limit: ") + caption, state + QStringLiteral(" at ") + Latin1(record.RxTime));
}

} // namespace ardune
