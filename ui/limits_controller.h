// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/limits.h"
#include "ui/limit_event_log.h"
#include "ui/limit_monitor.h"
#include "ui/red_limit_alerts.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace ardune {

class DesktopNotifier;
class LimitEventsWindow;
class LiveIndicator;

// The limits of channels in the window: the limits file (LIMITS_PATH of
// conf.ini, else the one last chosen with "Open Limits File…", else
// <config>/ardune/limits.conf, read again when it changes), the limit events
// of the store's records, the Limits window that lists them, and the alerts
// of red events while live: shown in the connection indicator and, with
// "Notify on Red Limits", sent to the desktop's notifications.
class LimitsController : public QObject {
    Q_OBJECT
public:
    // The Limits window is made no narrower than this to fit beside the main window.
    static constexpr int kEventsWindowMinWidth = 520;
    // How long a red event shows in the connection indicator.
    static constexpr std::chrono::milliseconds kAlertDuration{10000};
    // Shows a desktop notification; the desktop's service unless a test says.
    using NotifyFn = std::function<void(const QString& summary, const QString& body)>;
    // A channel's caption as the window shows it (by slot: the derived ones too).
    using CaptionFn = std::function<QString(int channel)>;

    // `window` is the parent of the dialogs and the Limits window.
    LimitsController(const DecoderState& state, CaptionFn caption, QWidget* window);

    LimitMonitor* monitor() const { return monitor_; }
    // The limits the boxes and charts check against; null without any.
    const limits::LimitTable* shownLimits() const;
    // Opens the limits file of conf.ini (`confPath`), else the remembered or
    // the default one.
    void OpenConfigured(const std::optional<std::string>& confPath);
    // "Open Limits File…": asks for a limits file, uses and remembers it.
    void OpenLimitsFile();
    void setLimitsDialog(LimitsDialog dialog) { limitsDialog_ = std::move(dialog); }
    void setDecimalSeparator(char separator) { separator_ = separator; }
    // The channels the limits file names and the texts show (the 100 and
    // the derived ones): the file is read again with them, and the events
    // worked out anew. `list` outlives this.
    void SetChannelList(const ChannelList& list);

    // The store's records were replaced (a load): their events anew.
    void RecordsChanged();
    // The limit events of the store's records, in order (see LimitEventLog).
    const std::vector<limits::Event>& events() const { return log_.events(); }
    // The channels out of limits: those whose last event left them yellow or
    // red, as ardune-decode's check counts them.
    limits::OutOfLimits outOfLimits() const { return log_.outOfLimits(); }
    // "; 3 channels out of limits (1 red)" for outOfLimits(), or empty
    // without limits or records.
    QString OutOfLimitsSuffix() const;
    // The status line's tool tip for `text`: the text, and where it holds
    // OutOfLimitsSuffix() the channels by name on a line of their own.
    QString StatusToolTip(const QString& text) const;

    // Live reception: a new session's first frame starts the events and
    // alerts over; each frame handled feeds the newest record once the
    // session's count of records (`received`) grew; a refresh brings an open
    // Limits window up to date.
    void StartLive();
    void FeedNewest(qint64 received);
    void RefreshWindow();
    // Where red events show while live, and for how long.
    void setIndicator(LiveIndicator* indicator) { indicator_ = indicator; }
    void setAlertDuration(std::chrono::milliseconds duration) { alertDuration_ = duration; }
    // The one way to the desktop's notifications, and its one switch
    // ("Notify on Red Limits", remembered for the next starts).
    void setNotifier(NotifyFn notify) { notify_ = std::move(notify); }
    bool notifyOnRed() const { return notifyOnRed_; }
    // A desktop notification of another kind (a pass report written),
    // under the same switch.
    void NotifyDesktop(const QString& summary, const QString& body) { notify(summary, body); }
    void SetNotifyOnRed(bool on);
    // The operator has seen the red state of `channel` (the Limits window's
    // "Acknowledge"): its next red event notifies again.
    void Acknowledge(int channel);
    const RedLimitAlerts& alerts() const { return alerts_; }

    // "Record > Limit Events…": opens the Limits window, or brings it to the front.
    void ShowEventsWindow();
    LimitEventsWindow* eventsWindow() const { return eventsWindow_; }

signals:
    // The limits file was read again; events and status are done, the
    // record on show and the chart are the window's.
    void changed();
    // For the status line: what reading the file gave, or that it is gone.
    void status(const QString& text, bool failure);
    // A row of the Limits window chosen: show `record` and chart `channel`.
    void recordActivated(int record, int channel);
    // The channels out of limits changed (a load, limits read again, a
    // record received): outOfLimits() says which.
    void outOfLimitsChanged();

private:
    void limitsRead();
    void alertRedByNewLimits(const TelemetryRecord& newest);
    void showRows();
    void placeEventsWindow();
    void followOutOfLimits();
    std::array<QString, kAllChannelCount> captions() const;
    void alertRed(const limits::Event& event, const TelemetryRecord& record);
    void notify(const QString& summary, const QString& body);

    const DecoderState& state_;
    CaptionFn caption_;
    QWidget* window_;
    LimitMonitor* monitor_;
    LimitsDialog limitsDialog_;
    LimitEventLog log_;
    RedLimitAlerts alerts_;
    qint64 liveRecordsFed_ = 0;
    // While live, channels that limits read again made red: the next
    // record alerts them if they are still red, as a red event would.
    std::array<bool, kAllChannelCount> redByNewLimits_{};
    NotifyFn notify_;
    bool notifyOnRed_ = true;
    DesktopNotifier* desktopNotifier_ = nullptr;
    LiveIndicator* indicator_ = nullptr;
    std::chrono::milliseconds alertDuration_ = kAlertDuration;
    LimitEventsWindow* eventsWindow_ = nullptr;
    char separator_ = '.';
    const ChannelList* list_ = &ChannelList::Telemetry();
    bool fileSeen_ = false;           // a limits file was read since it was last missing
    limits::OutOfLimits outOfLimits_; // as last told by outOfLimitsChanged
};

} // namespace ardune
