// SPDX-License-Identifier: MIT
#include "ui/limits_controller.h"

#include "ui/desktop_notifier.h"
#include "ui/latin1.h"
#include "ui/limit_events_window.h"
#include "ui/limit_texts.h"
#include "ui/live_indicator.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QWidget>

#include <span>
#include <utility>

#include <array>
#include <span>
#include <utility>

namespace ardune {

LimitsController::LimitsController(const DecoderState& state, CaptionFn caption, QWidget* window)
    : QObject(window), state_(state), caption_(std::move(caption)), window_(window), monitor_(new LimitMonitor(this)),
      limitsDialog_(RunOpenLimitsDialog), notifyOnRed_(RememberedRedNotifications())
{
    connect(monitor_, &LimitMonitor::changed, this, &LimitsController::limitsRead);
}

const limits::LimitTable* LimitsController::shownLimits() const
{
    return monitor_->hasLimits() ? &monitor_->table() : nullptr;
}

void LimitsController::OpenConfigured(const std::optional<std::string>& confPath)
{
    QString path = confPath ? QFile::decodeName(QByteArray::fromStdString(*confPath)) : QString();
    if (path.isEmpty())
        path = RememberedLimitsPath();
    if (path.isEmpty())
        path = DefaultLimitsPath();
    monitor_->Open(path);
}

void LimitsController::OpenLimitsFile()
{
    const QString chosen = limitsDialog_(window_, monitor_->path());
    if (chosen.isEmpty())
        return;
    RememberLimitsPath(chosen);
    monitor_->Open(chosen);
}

void LimitsController::RecordsChanged()
{
    log_.Rebuild(shownLimits(), StoreRecords(state_));
    showRows();
}

QString LimitsController::OutOfLimitsSuffix() const
{
    if (!shownLimits() || state_.Count() == 0)
        return {};
    const TelemetryRecord& last = state_.Records[static_cast<std::size_t>(state_.Count())];
    return QStringLiteral("; ") + OutOfLimitsText(*shownLimits(), last);
}

void LimitsController::limitsRead()
{
    std::array<bool, kChannelCount> redBefore{};
    for (int c = 0; c < kChannelCount; ++c)
        redBefore[static_cast<std::size_t>(c)] = limits::SeverityOf(log_.state(c)) == limits::Severity::Red;
    RecordsChanged();
    for (int c = 0; c < kChannelCount && liveRecordsFed_ > 0; ++c) {
        const bool red = limits::SeverityOf(log_.state(c)) == limits::Severity::Red;
        redByNewLimits_[static_cast<std::size_t>(c)] = red && !redBefore[static_cast<std::size_t>(c)];
    }
    if (monitor_->fileFound()) {
        const LimitsReadText read = ReadOutcomeText(monitor_->table());
        emit status(read.text + OutOfLimitsSuffix(), read.failure);
    } else if (std::exchange(fileSeen_, false)) {
        emit status(QStringLiteral("no limits: ") + monitor_->path() + QStringLiteral(" is gone"), true);
    }
    fileSeen_ = fileSeen_ || monitor_->fileFound();
    emit changed();
}

void LimitsController::StartLive()
{
    log_.Reset(shownLimits());
    alerts_.Reset();
    liveRecordsFed_ = 0;
    redByNewLimits_ = {};
}

void LimitsController::FeedNewest(qint64 received)
{
    if (received <= liveRecordsFed_ || state_.Count() == 0)
        return;
    liveRecordsFed_ = received;
    const TelemetryRecord& newest = state_.Records[static_cast<std::size_t>(state_.Count())];
    const std::size_t added = log_.Feed(newest);
    for (const limits::Event& event : alerts_.Follow(std::span(log_.events()).last(added)))
        alertRed(event, newest);
    alertRedByNewLimits(newest);
    log_.DropOlderThan(state_.Count());
}

void LimitsController::alertRedByNewLimits(const TelemetryRecord& newest)
{
    for (int c = 0; c < kChannelCount; ++c) {
        if (!std::exchange(redByNewLimits_[static_cast<std::size_t>(c)], false))
            continue;
        const limits::State now = log_.state(c);
        if (limits::SeverityOf(now) != limits::Severity::Red)
            continue;
        const limits::Event turned{log_.events().empty() ? 0 : log_.events().back().record, c,
                                   newest.Value[static_cast<std::size_t>(c)], limits::State::Nominal, now};
        for (const limits::Event& event : alerts_.Follow(std::span(&turned, 1)))
            alertRed(event, newest);
    }
}

void LimitsController::RefreshWindow()
{
    if (eventsWindow_ && eventsWindow_->isVisible())
        showRows();
}

void LimitsController::alertRed(const limits::Event& event, const TelemetryRecord& record)
{
    const QString caption = caption_(event.channel).trimmed();
    const QString state = LimitToolTip(monitor_->table(), event.channel, event.value, separator_);
    if (indicator_)
        indicator_->ShowAlert(caption + QStringLiteral(" \u2013 ") + state, alertDuration_);
    notify(QStringLiteral("Red limit: ") + caption, state + QStringLiteral(" at ") + Latin1(record.RxTime));
}

void LimitsController::notify(const QString& summary, const QString& body)
{
    if (!notifyOnRed_)
        return;
    if (notify_)
        return notify_(summary, body);
    // The desktop's notification service is asked for at the first red event.
    if (!desktopNotifier_)
        desktopNotifier_ = new DesktopNotifier(this);
    desktopNotifier_->Notify(summary, body);
}

void LimitsController::SetNotifyOnRed(bool on)
{
    notifyOnRed_ = on;
    RememberRedNotifications(on);
}

void LimitsController::Acknowledge(int channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return;
    alerts_.Acknowledge(channel);
    showRows();
}

void LimitsController::ShowEventsWindow()
{
    if (!eventsWindow_) {
        eventsWindow_ = new LimitEventsWindow(window_);
        connect(eventsWindow_, &LimitEventsWindow::recordActivated, this, &LimitsController::recordActivated);
        connect(eventsWindow_, &LimitEventsWindow::acknowledged, this, &LimitsController::Acknowledge);
    }
    showRows();
    eventsWindow_->show();
    eventsWindow_->raise();
    eventsWindow_->activateWindow();
}

void LimitsController::showRows()
{
    if (!eventsWindow_)
        return;
    std::array<QString, kChannelCount> captions;
    for (int ch = 0; ch < kChannelCount; ++ch)
        captions[static_cast<std::size_t>(ch)] = caption_(ch);
    eventsWindow_->setRows(LimitEventRows(log_, state_, captions, alerts_, separator_));
}

} // namespace ardune
