// SPDX-License-Identifier: MIT
// The main window's limits of channels: the limits file, the states of the
// record on show and the chart, the events of the store's records.
#include "ui/main_window.h"

#include "ui/channel_pages.h"
#include "ui/desktop_notifier.h"
#include "ui/latin1.h"
#include "ui/limit_events_window.h"
#include "ui/limit_texts.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"
#include "ui/main_menus.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QRadioButton>
#include <QScrollBar>

#include <utility>

namespace ardune {

// Wires the limit monitor's table into the channel pages and the red-alert tracker, and hooks live
// reception so that each handled frame that made a record is checked by feedLiveLimits.
void MainWindow::buildLimits()
{
    // The dialog is held as a callable, so OpenLimitsFile calls it with the window and the current
    // path.
    limitsDialog_ = RunOpenLimitsDialog;
    limitMonitor_ = new LimitMonitor(this);
    pages_->setLimits(&limitMonitor_->table());
    connect(limitMonitor_, &LimitMonitor::changed, this, &MainWindow::limitsChanged);
    // The tracker follows the table as it is read again.
    redAlerts_.Reset(&limitMonitor_->table());
    notifyOnRed_ = RememberedRedNotifications();
    connect(&liveSession_->client(), &live::KissClient::frameHandled, this, [this](const HandledFrame& frame) {
        if (frame.madeRecord)
            feedLiveLimits();
    });
    // A new session's record count starts again from zero, so liveRecordsFed_ is zeroed too;
    // otherwise feedLiveLimits would skip every record until the count passed the old session's.
    connect(liveSession_, &LiveSession::firstFrame, this, [this] {
        redAlerts_.Reset(&limitMonitor_->table());
        liveRecordsFed_ = 0;
    });
    // The desktop's notification service is asked for at the first red event.
    notify_ = [this](const QString& summary, const QString& body) {
        // The notifier is created on the first call only, then reused for every later
        // notification.
        if (!desktopNotifier_)
            desktopNotifier_ = new DesktopNotifier(this);
        desktopNotifier_->Notify(summary, body);
    };
    // While live, an open Limits window follows the records received.
    connect(liveSession_, &LiveSession::refreshDue, this, [this] {
        if (limitEventsWindow_ && limitEventsWindow_->isVisible())
            updateLimitEvents();
    });
    AddLimitMenuEntries(*this);
}

void MainWindow::applyLimitsConfiguration(const std::optional<std::string>& limitsPath)
{
    // An absent or empty path falls through to the remembered one, then to the default; a path
    // given here is not remembered.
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
    // An empty result means the dialog was cancelled, and the current file stays.
    if (chosen.isEmpty())
        return;
    RememberLimitsPath(chosen);
    limitMonitor_->Open(chosen);
}

const limits::LimitTable* MainWindow::shownLimits() const
{
    // Null while no monitor exists or no limits are loaded; the events list, the trend window and
    // the status suffix all treat null as nothing to show.
    return limitMonitor_ && limitMonitor_->hasLimits() ? &limitMonitor_->table() : nullptr;
}

void MainWindow::updateLimitEvents()
{
    limitEvents_ =
        shownLimits() ? limits::EventsOf(*shownLimits(), StoreRecords(*state_)) : std::vector<limits::Event>();
    showLimitEventRows();
}

void MainWindow::ShowLimitEvents()
{
    // The window and its two connections are made once and kept for later calls.
    if (!limitEventsWindow_) {
        limitEventsWindow_ = new LimitEventsWindow(this);
        connect(limitEventsWindow_, &LimitEventsWindow::recordActivated, this, &MainWindow::GoToLimitEvent);
        connect(limitEventsWindow_, &LimitEventsWindow::acknowledged, this, &MainWindow::AcknowledgeLimit);
    }
    updateLimitEvents();
    limitEventsWindow_->show();
    limitEventsWindow_->raise();
    limitEventsWindow_->activateWindow();
}

void MainWindow::showLimitEventRows()
{
    if (!limitEventsWindow_)
        return;
    // The captions are read from the pages at each call, so the rows use the channels' current
    // names.
    std::array<QString, kChannelCount> captions;
    for (int ch = 0; ch < kChannelCount; ++ch)
        captions[static_cast<std::size_t>(ch)] = pages_->caption(ch);
    limitEventsWindow_->setRows(LimitEventRows(limitEvents_, *state_, captions, redAlerts_, decimalSeparator_));
}

void MainWindow::GoToLimitEvent(int record, int channel)
{
    // Records are numbered from 1 to Count; anything outside that range, or a channel out of
    // range, is ignored.
    if (record < 1 || record > state_->Count() || channel < 0 || channel >= kChannelCount)
        return;
    pages_->setCurrentIndex(pages_->pageOf(channel));
    pages_->option(channel)->setChecked(true);
    Option1_Click(channel);
    // Setting the scroll bar to the value it already holds emits no change, so the record is shown
    // directly instead.
    if (scrollBar_->value() == record)
        HScroll1_Change(); // the record on show: its boxes and the marker all the same
    else
        scrollBar_->setValue(record);
}

QString MainWindow::outOfLimitsSuffix() const
{
    if (!shownLimits() || state_->Count() == 0)
        return {};
    // Records are indexed from 1, so the newest sits at index Count.
    const TelemetryRecord& last = state_->Records[static_cast<std::size_t>(state_->Count())];
    return QStringLiteral("; ") + OutOfLimitsText(*shownLimits(), last);
}

void MainWindow::limitsChanged()
{
    updateLimitEvents();
    // The "is gone" message appears once per lost file: std::exchange yields the old flag and
    // clears it. Finding a file sets the flag, the first change without a file reports and clears
    // it, and further changes stay quiet.
    if (limitMonitor_->fileFound()) {
        const LimitsReadText read = ReadOutcomeText(limitMonitor_->table());
        showStatus(read.text + outOfLimitsSuffix(), read.failure);
    } else if (std::exchange(limitsFileSeen_, false)) {
        showStatus(QStringLiteral("no limits: ") + limitMonitor_->path() + QStringLiteral(" is gone"), true);
    }
    limitsFileSeen_ = limitsFileSeen_ || limitMonitor_->fileFound();
    // When no limits are loaded, the trend window gets an empty table.
    if (trendWindow_)
        trendWindow_->setLimits(shownLimits() ? *shownLimits() : limits::LimitTable{});
    // The record on show is drawn again so that its boxes take the new limits; with no records
    // there is nothing to draw.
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
    if (channel < 0 || channel >= kChannelCount)
        return;
    redAlerts_.Acknowledge(channel);
    showLimitEventRows();
}

void MainWindow::feedLiveLimits()
{
    const qint64 received = liveSession_->client().recordCount();
    // The tracker is fed only when the client's count rises, and only with the newest record, once
    // per rise.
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
    // The indicator always shows the alert; the desktop notice also needs the remembered setting
    // to be on.
    if (notifyOnRed_ && notify_)
        notify_(QStringLiteral("Red limit: ") + caption, state + QStringLiteral(" at ") + Latin1(record.RxTime));
}

} // namespace ardune
