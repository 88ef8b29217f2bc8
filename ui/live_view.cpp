// SPDX-License-Identifier: MIT
#include "ui/live_view.h"

#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_interaction.h"
#include "ui/chart/chart_viewport.h"
#include "ui/debug_log.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"

#include <QScrollBar>
#include <QSignalBlocker>

namespace ardune {

LiveView::LiveView(const DecoderState& state, LiveSession& session, DebugLog& log, QScrollBar& scrollBar,
                   ChartFrame& chart, WindowSteps window, QObject* parent)
    : QObject(parent), state_(state), session_(session), log_(log), scrollBar_(scrollBar), chart_(chart),
      window_(std::move(window))
{
    connect(&session_, &LiveSession::refreshDue, this, &LiveView::RefreshInSteps);
}

void LiveView::setIndicator(LiveIndicator* indicator)
{
    indicator_ = indicator;
    connect(&session_.client(), &live::KissClient::statusChanged, this, &LiveView::ShowStatus);
    // The status line gets what is news: a server that stays unreachable is
    // said when it goes and comes back, and reminded of now and then.
    connect(&session_.client(), &live::KissClient::stateReport, this, [this](const QString& text) {
        const live::KissClient& client = session_.client();
        const bool failure = client.phase() == live::KissClient::Phase::Waiting || !client.recordingError().isEmpty();
        emit stateChanged(text, failure);
    });
    // A recording replaced after its file vanished, and the like: said once.
    connect(&session_.client(), &live::KissClient::notice, this,
            [this](const QString& text) { emit stateChanged(text, true); });
}

void LiveView::ShowStatus()
{
    const live::KissClient& client = session_.client();
    indicator_->Show(client.phase(), session_.statusText(true), !client.recordingError().isEmpty(),
                     session_.statusText(), session_.shortText());
}

void LiveView::Reset()
{
    shown_ = {};
    charted_ = {};
    ++stepsRun_; // a refresh of the last connection in steps ends
}

void LiveView::RefreshNow()
{
    // Whatever a refresh in steps still had to do is done here.
    ++stepsRun_;
    ++refreshes_;
    log_.Flush();
    showRecord();
    redrawChart();
}

void LiveView::RefreshInSteps()
{
    ++refreshes_;
    runStep(++stepsRun_, 0);
}

void LiveView::runStep(int refresh, int step)
{
    if (refresh != stepsRun_)
        return; // a later refresh, or a whole one, has taken over
    switch (step) {
    case 0:
        log_.AppendGathered(); // the lines of every frame since the last refresh, in one block
        break;
    case 1:
        log_.DropOldest(); // a couple of thousand lines every few seconds
        break;
    case 2:
        showRecord();
        break;
    default:
        redrawChart(); // its painting is a turn of its own again
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, refresh, step] { runStep(refresh, step + 1); }, Qt::QueuedConnection);
}

int LiveView::Counts::droppedSince(int count, qint64 received)
{
    // Records dropped for newer ones since the last look: whatever arrived
    // beyond the growth of the store.
    const int dropped = static_cast<int>(std::max<qint64>(0, (received - records) - (count - store)));
    store = count;
    records = received;
    return dropped;
}

void LiveView::showRecord()
{
    const int count = state_.Count();
    const int dropped = shown_.droppedSince(count, session_.client().recordCount());
    // The shown record moves down as many slots as records were dropped.
    const bool follow = scrollBar_.value() >= scrollBar_.maximum() && !scrollBar_.isSliderDown();
    {
        const QSignalBlocker quiet(scrollBar_); // one redraw below, not one per change
        scrollBar_.setMaximum(std::max(1, count));
        scrollBar_.setValue(follow ? scrollBar_.maximum() : std::max(1, scrollBar_.value() - dropped));
    }
    window_.showRecord();
    ShowStatus();
}

void LiveView::ChooseChartQuality()
{
    // While connected the chart is drawn up to 10 times a second: its series
    // without antialiasing (a thousand bars, each narrower than a pixel),
    // which halves the time of a drawing and keeps its slow ones short.
    // Saved chart files are drawn antialiased all the same.
    chart_.setAntialiased(!session_.isActive());
}

void LiveView::redrawChart()
{
    // A new chart starts from the whole view; a live refresh keeps the view
    // the user chose (zoom, time axis) on the same records.
    const int dropped = charted_.droppedSince(state_.Count(), session_.client().recordCount());
    ChartViewport* view = chart_.viewport();
    const bool timeAxis = view->timeAxis();
    const bool whole = view->isWhole();
    KeyRange range = view->range();
    if (!timeAxis) // record numbers fell by the records dropped
        range = {range.lower - dropped, range.upper - dropped};
    window_.redrawChart(); // drawn once, in a turn of its own, after every change below
    view->SetTimeAxis(timeAxis);
    if (!whole)
        view->SetRange(range);
    chart_.MarkRecord(scrollBar_.value(), Replot::Queued);
    chart_.interaction()->RefreshReadout(); // a pointer resting on the chart keeps its read-out
}

} // namespace ardune
