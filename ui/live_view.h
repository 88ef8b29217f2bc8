// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"

#include <QObject>

#include <functional>

class QScrollBar;

namespace ardune {

class ChartFrame;
class DebugLog;
class LiveIndicator;
class LiveSession;

// What the window shows while connected: at most one refresh per
// LiveSession::kRefreshInterval brings the debug page, the shown record and
// the chart up to date, following the newest record unless the user
// scrolled away from it, and keeping the chart's zoom on the same records as
// older ones are dropped.
class LiveView : public QObject {
    Q_OBJECT
public:
    // The window's part of a refresh.
    struct WindowSteps {
        // Counter, value boxes and labels of the scroll bar's record.
        std::function<void()> showRecord;
        // Draws the chart on show again, queued to a turn of its own.
        std::function<void()> redrawChart;
    };

    LiveView(const DecoderState& state, LiveSession& session, DebugLog& log, QScrollBar& scrollBar, ChartFrame& chart,
             WindowSteps window, QObject* parent);
    // Where the connection's state shows; kept up to date from here on.
    void setIndicator(LiveIndicator* indicator);
    // Shows the connection's state and counts in the indicator.
    void ShowStatus();

    // A new connection: counts start again and queued steps end.
    void Reset();
    // Everything at once (Disconnect): queued steps of a refresh end.
    void RefreshNow();
    // The coalesced refresh in steps, each a turn of the event loop of its
    // own, so that frames arriving meanwhile are read and no turn holds the
    // window long. A later refresh ends an earlier one.
    void RefreshInSteps();
    // Refreshes so far, whole or in steps.
    int refreshCount() const { return refreshes_; }
    // Before a chart is drawn: without antialiasing while connected.
    void ChooseChartQuality();

signals:
    // The connection's state changed in a way worth telling (the client's
    // stateReport: its text without counts; an unreachable server once and
    // then as a rare reminder), for the status line; `failure` while
    // retrying or not recording.
    void stateChanged(const QString& text, bool failure);

private:
    // The store's count and the records received when the shown record, or
    // the chart, were last brought up to date.
    struct Counts {
        int store = 0;
        qint64 records = 0;
        // The records dropped since, for newer ones; brings the counts up to date.
        int droppedSince(int count, qint64 received);
    };

    void runStep(int refresh, int step);
    void showRecord();
    void redrawChart();

    const DecoderState& state_;
    LiveSession& session_;
    DebugLog& log_;
    QScrollBar& scrollBar_;
    ChartFrame& chart_;
    WindowSteps window_;
    LiveIndicator* indicator_ = nullptr;
    Counts shown_;
    Counts charted_;
    int refreshes_ = 0;
    int stepsRun_ = 0; // numbers the refreshes in steps; a later one ends an earlier
};

} // namespace ardune
