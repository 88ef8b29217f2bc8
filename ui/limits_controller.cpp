// SPDX-License-Identifier: MIT
#include "ui/limits_controller.h"

#include "ui/desktop_notifier.h"
#include "ui/latin1.h"
#include "ui/limit_events_window.h"
#include "ui/limit_texts.h"
#include "ui/live_indicator.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace ardune {

// The controller is a child of the window and owns the monitor; the dialog defaults to Qt's file
// dialog and the red-notification choice starts from the remembered setting.
LimitsController::LimitsController(const DecoderState& state, CaptionFn caption, QWidget* window)
    : QObject(window), state_(state), caption_(std::move(caption)), window_(window), monitor_(new LimitMonitor(this)),
      limitsDialog_(RunOpenLimitsDialog), notifyOnRed_(RememberedRedNotifications())
{
    // Every read of the limits, from a choice of file, a change on disk or a new channel list,
    // goes through limitsRead().
    connect(monitor_, &LimitMonitor::changed, this, &LimitsController::limitsRead);
}

const limits::LimitTable* LimitsController::shownLimits() const
{
    // A table with no channel limited is passed on as null, the same as no table.
    return monitor_->hasLimits() ? &monitor_->table() : nullptr;
}

void LimitsController::OpenConfigured(const std::optional<std::string>& confPath)
{
    // The given path wins, then the remembered one, then the default; an empty given path counts
    // as none.
    QString path = confPath ? QFile::decodeName(QByteArray::fromStdString(*confPath)) : QString();
    if (path.isEmpty())
        path = RememberedLimitsPath();
    if (path.isEmpty())
        path = DefaultLimitsPath();
    monitor_->Open(path);
}

void LimitsController::SetChannelList(const ChannelList& list)
{
    list_ = &list;
    monitor_->SetChannelList(list);
}

void LimitsController::OpenLimitsFile()
{
    // A cancelled dialog changes nothing; only a chosen path is remembered and opened.
    const QString chosen = limitsDialog_(window_, monitor_->path());
    if (chosen.isEmpty())
        return;
    RememberLimitsPath(chosen);
    monitor_->Open(chosen);
}

void LimitsController::RecordsChanged()
{
    // The log is rebuilt from every record of the store, then the window's rows and the
    // out-of-limits set follow it.
    log_.Rebuild(shownLimits(), StoreRecords(state_));
    showRows();
    followOutOfLimits();
}

QString LimitsController::OutOfLimitsSuffix() const
{
    // Nothing is added without limits or records; otherwise e.g. "; 3 channels out of limits (1
    // red)".
    if (!shownLimits() || state_.Count() == 0)
        return {};
    return QStringLiteral("; ") + OutOfLimitsText(log_.outOfLimits());
}

QString LimitsController::StatusToolTip(const QString& text) const
{
    const QString suffix = OutOfLimitsSuffix();
    const QString names = OutOfLimitsNames(log_.outOfLimits(), log_, captions());
    // The names go on a second line only when the status text carries the current out-of-limits
    // suffix.
    if (suffix.isEmpty() || names.isEmpty() || !text.contains(suffix))
        return text;
    return text + QLatin1Char('\n') + names;
}

std::array<QString, kAllChannelCount> LimitsController::captions() const
{
    std::array<QString, kAllChannelCount> all;
    // Calls the caption function once for each of the kAllChannelCount slots on every call.
    for (int ch = 0; ch < kAllChannelCount; ++ch)
        all[static_cast<std::size_t>(ch)] = caption_(ch);
    return all;
}

void LimitsController::followOutOfLimits()
{
    limits::OutOfLimits now = log_.outOfLimits();
    // outOfLimitsChanged() is emitted only when the set actually differs from the last one seen.
    if (now == outOfLimits_)
        return;
    outOfLimits_ = std::move(now);
    emit outOfLimitsChanged();
}

void LimitsController::limitsRead()
{
    // Red states are taken before the rebuild so that channels the new limits turned red can be
    // found; e.g. channel 12 nominal before and red after marks redByNewLimits_[12].
    std::array<bool, kAllChannelCount> redBefore{};
    for (int c = 0; c < kAllChannelCount; ++c)
        redBefore[static_cast<std::size_t>(c)] = limits::SeverityOf(log_.state(c)) == limits::Severity::Red;
    RecordsChanged();
    // The marks are set only once live records have been fed, to be alerted with the next newest
    // record.
    for (int c = 0; c < kAllChannelCount && liveRecordsFed_ > 0; ++c) {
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
    // A live run starts with an empty log, no acknowledgements, no records fed and no pending red
    // marks.
    log_.Reset(shownLimits());
    alerts_.Reset();
    liveRecordsFed_ = 0;
    redByNewLimits_ = {};
    followOutOfLimits();
}

void LimitsController::FeedNewest(qint64 received)
{
    // A count not above the last one fed, or an empty store, is ignored, so the same newest record
    // is never fed twice; fed 10 and received 10 returns here.
    if (received <= liveRecordsFed_ || state_.Count() == 0)
        return;
    liveRecordsFed_ = received;
    const TelemetryRecord& newest = state_.Records[static_cast<std::size_t>(state_.Count())];
    const std::size_t added = log_.Feed(newest);
    // Feed returns how many events it appended; only those last events go to the alerts, and the
    // events Follow returns are alerted.
    for (const limits::Event& event : alerts_.Follow(std::span(log_.events()).last(added)))
        alertRed(event, newest);
    alertRedByNewLimits(newest);
    // The log is trimmed to the store's count after feeding.
    log_.DropOlderThan(state_.Count());
    if (added > 0)
        followOutOfLimits();
}

void LimitsController::alertRedByNewLimits(const TelemetryRecord& newest)
{
    for (int c = 0; c < kAllChannelCount; ++c) {
        // Each pending mark is cleared as it is read, so a channel is looked at once; one no
        // longer red is dropped.
        if (!std::exchange(redByNewLimits_[static_cast<std::size_t>(c)], false))
            continue;
        const limits::State now = log_.state(c);
        if (limits::SeverityOf(now) != limits::Severity::Red)
            continue;
        // A made-up Nominal-to-now event, with the newest value and the record of the log's last
        // event (or 0 when there is none), goes through Follow like a fed event.
        const limits::Event turned{log_.events().empty() ? 0 : log_.events().back().record, c,
                                   newest.Value[static_cast<std::size_t>(c)], limits::State::Nominal, now};
        for (const limits::Event& event : alerts_.Follow(std::span(&turned, 1)))
            alertRed(event, newest);
    }
}

void LimitsController::RefreshWindow()
{
    // Rows are rebuilt only while the window is shown; ShowEventsWindow rebuilds them when it
    // opens.
    if (eventsWindow_ && eventsWindow_->isVisible())
        showRows();
}

void LimitsController::alertRed(const limits::Event& event, const TelemetryRecord& record)
{
    const QString caption = caption_(event.channel).trimmed();
    // The state is the value's tool tip text, shown on the indicator for alertDuration_ and sent
    // with the record's reception time.
    const QString state = LimitToolTip(monitor_->table(), event.channel, event.value, separator_, *list_);
    if (indicator_)
        indicator_->ShowAlert(caption + QStringLiteral(" \u2013 ") + state, alertDuration_);
    notify(QStringLiteral("Red limit: ") + caption, state + QStringLiteral(" at ") + Latin1(record.RxTime));
}

void LimitsController::notify(const QString& summary, const QString& body)
{
    // With notifications off nothing is sent; a notify_ function, when set, takes the place of the
    // desktop service.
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
    // A channel outside 0..kAllChannelCount-1 is ignored.
    if (channel < 0 || channel >= kAllChannelCount)
        return;
    alerts_.Acknowledge(channel);
    showRows();
}

void LimitsController::ShowEventsWindow()
{
    // The window is made once, on first use, and kept with its connections.
    if (!eventsWindow_) {
        eventsWindow_ = new LimitEventsWindow(window_);
        connect(eventsWindow_, &LimitEventsWindow::recordActivated, this, &LimitsController::recordActivated);
        connect(eventsWindow_, &LimitEventsWindow::acknowledged, this, &LimitsController::Acknowledge);
    }
    showRows();
    // It is placed only when hidden, so a shown window the user moved stays where it is.
    if (!eventsWindow_->isVisible())
        placeEventsWindow();
    eventsWindow_->show();
    eventsWindow_->raise();
    eventsWindow_->activateWindow();
}

// Beside the main window, never over its menu bar and boxes: on the side
// with more room, narrowed to it; on a small screen the main window moves
// aside to make room (the window manager's frames are taken as the main
// window's).
void LimitsController::placeEventsWindow()
{
    QWidget* main = window_->window();
    const QScreen* screen = main->screen();
    if (!screen)
        return;
    const QRect frame = main->frameGeometry();
    const QRect inner = main->geometry();
    // The frame's extra size is added to get frame sizes for PlaceBeside and taken off again for
    // resize(); a frame of 820×640 around 800×600 gives 20×40.
    const QSize frameExtra(frame.width() - inner.width(), frame.height() - inner.height());
    // As tall as the main window, so that more events show.
    const QSize wanted(eventsWindow_->width() + frameExtra.width(),
                       std::max(eventsWindow_->height() + frameExtra.height(), frame.height()));
    const BesidePlacement place = PlaceBeside(frame, wanted, kEventsWindowMinWidth, screen->availableGeometry());
    // The main window moves only when PlaceBeside changed its frame.
    if (place.main != frame)
        main->move(place.main.topLeft());
    eventsWindow_->resize(place.limits.size() - frameExtra);
    eventsWindow_->move(place.limits.topLeft());
}

void LimitsController::showRows()
{
    // Without the window there are no rows to show.
    if (!eventsWindow_)
        return;
    eventsWindow_->setRows(LimitEventRows(log_, state_, captions(), alerts_, separator_, *list_));
}

} // namespace ardune
