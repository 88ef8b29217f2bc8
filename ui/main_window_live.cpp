// SPDX-License-Identifier: MIT
// The main window's live reception: menu commands, start-up keys, and the
// coalesced refresh that follows the newest record.
#include "ui/main_window.h"

#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_viewport.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

namespace ardune {

void MainWindow::buildLiveActions(QMenu* file)
{
    auto* connectAction = new QAction(QStringLiteral("Connect to KISS Server\u2026"), file);
    connectAction->setObjectName(QStringLiteral("MnuConnectKiss"));
    file->addAction(connectAction);
    connect(connectAction, &QAction::triggered, this, &MainWindow::ConnectToKissServer);
    auto* disconnectAction = new QAction(QStringLiteral("Disconnect"), file);
    disconnectAction->setObjectName(QStringLiteral("MnuDisconnectKiss"));
    disconnectAction->setEnabled(false);
    file->addAction(disconnectAction);
    connect(disconnectAction, &QAction::triggered, this, &MainWindow::DisconnectFromKissServer);

    liveIndicator_ = new LiveIndicator(menuBar());
    menuBar()->setCornerWidget(liveIndicator_, Qt::TopRightCorner);
    live_->setRecordFolder(live::DefaultRecordFolder());
    connect(&live_->client(), &live::KissClient::statusChanged, this, [this, disconnectAction] {
        disconnectAction->setEnabled(live_->IsActive());
        showLiveStatus();
    });
    connect(live_, &LiveSession::refreshDue, this, &MainWindow::refreshLiveInSteps);
}

void MainWindow::applyLiveConfiguration(const std::optional<std::string>& kissServer,
                                        const std::optional<std::string>& recordPath)
{
    if (recordPath && !recordPath->empty())
        live_->setRecordFolder(QFile::decodeName(QByteArray::fromStdString(*recordPath)));
    if (!kissServer)
        return;
    const QString text = QFile::decodeName(QByteArray::fromStdString(*kissServer));
    if (const auto server = live::ParseHostPort(text))
        StartLive(*server);
    else
        liveIndicator_->Show(live::KissClient::Phase::Disconnected,
                             QStringLiteral("KISS_SERVER is not host:port: ") + text, true);
}

void MainWindow::ConnectToKissServer()
{
    if (loading_)
        return;
    if (const auto server = connectDialog_(this, LiveSession::RememberedServer()))
        StartLive(*server);
}

void MainWindow::StartLive(const live::HostPort& server)
{
    // Starts like a load: the store is emptied once.
    live_->Stop();
    InitChannelLabels();
    for (int ch = 0; ch < kChannelCount; ++ch)
        pages_->valueBox(ch)->clear();
    state_->ClearRecords();
    state_->KeepNewest = true;
    liveShown_ = {};
    liveCharted_ = {};
    ++liveRefreshSteps_; // a refresh of the last connection in steps ends
    live_->Start(server);
    refreshOnChannel5();
}

void MainWindow::DisconnectFromKissServer()
{
    if (!live_->IsActive())
        return;
    live_->Stop();
    RefreshLive(); // what arrived last is shown
    state_->KeepNewest = false;
}

void MainWindow::showLiveStatus()
{
    live::KissClient& client = live_->client();
    liveIndicator_->Show(client.phase(), client.statusText(true), !client.recordingError().isEmpty(),
                         client.statusText());
}

void MainWindow::RefreshLive()
{
    // Whatever a refresh in steps still had to do is done here.
    ++liveRefreshSteps_;
    ++liveRefreshes_;
    flushDebugLines();
    showLiveRecord();
    redrawLiveChart();
}

void MainWindow::refreshLiveInSteps()
{
    ++liveRefreshes_;
    runLiveRefreshStep(++liveRefreshSteps_, 0);
}

void MainWindow::runLiveRefreshStep(int refresh, int step)
{
    // A later refresh, or a whole one, has taken over.
    if (refresh != liveRefreshSteps_)
        return;
    // Each step is a turn of the event loop of its own, so that the frames
    // that arrive meanwhile are read and no one turn holds the window long.
    switch (step) {
    case 0:
        appendDebugLines(); // the lines of every frame since the last refresh, in one block
        break;
    case 1:
        dropOldestDebugLines(); // a couple of thousand lines every few seconds
        break;
    case 2:
        showLiveRecord();
        break;
    default:
        redrawLiveChart(); // its painting is a turn of its own again
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, refresh, step] { runLiveRefreshStep(refresh, step + 1); }, Qt::QueuedConnection);
}

int MainWindow::LiveCounts::droppedSince(int count, qint64 received)
{
    // Records dropped for newer ones since the last look: whatever arrived
    // beyond the growth of the store.
    const int dropped = static_cast<int>(std::max<qint64>(0, (received - records) - (count - store)));
    store = count;
    records = received;
    return dropped;
}

void MainWindow::showLiveRecord()
{
    const int count = state_->Count();
    const int dropped = liveShown_.droppedSince(count, live_->client().recordCount());
    // The shown record moves down as many slots as records were dropped.
    const bool follow = scrollBar_->value() >= scrollBar_->maximum() && !scrollBar_->isSliderDown();
    {
        const QSignalBlocker quiet(scrollBar_); // one redraw below, not one per change
        scrollBar_->setMaximum(std::max(1, count));
        scrollBar_->setValue(follow ? scrollBar_->maximum() : std::max(1, scrollBar_->value() - dropped));
    }
    showCounterAndRange();
    ShowRecord(scrollBar_->value());
    showLiveStatus();
}

void MainWindow::drawChartsFast(bool on)
{
    // While connected the chart is drawn up to 10 times a second: its series
    // without antialiasing (a thousand bars, each narrower than a pixel),
    // which halves the time of a drawing and keeps its slow ones short.
    // Saved chart files are drawn antialiased all the same.
    chartFrame_->setAntialiased(!on);
}

void MainWindow::redrawLiveChart()
{
    // A new chart starts from the whole view; a live refresh keeps the view
    // the user chose (zoom, time axis) on the same records.
    const int dropped = liveCharted_.droppedSince(state_->Count(), live_->client().recordCount());
    ChartViewport* view = chartFrame_->viewport();
    const bool timeAxis = view->timeAxis();
    const bool whole = view->isWhole();
    KeyRange range = view->range();
    if (!timeAxis) // record numbers fell by the records dropped
        range = {range.lower - dropped, range.upper - dropped};
    // Drawn once, in a turn of its own, after every change below.
    if (shownChart_[1] < 0 && shownChart_[0] >= 0)
        DrawChannelChart(shownChart_[0], Replot::Queued);
    else if (shownChart_[1] >= 0)
        DrawXyzChart(shownChart_[0], shownChart_[1], shownChart_[2], Replot::Queued);
    view->SetTimeAxis(timeAxis);
    if (!whole)
        view->SetRange(range);
    chartFrame_->MarkRecord(scrollBar_->value(), Replot::Queued);
}

} // namespace ardune
