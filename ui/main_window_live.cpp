// SPDX-License-Identifier: MIT
// The main window's live reception: menu commands, start-up keys, and its
// side of the live view's refresh.
#include "ui/main_window.h"

#include "ui/batch_reader.h"
#include "ui/channel_pages.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"
#include "ui/live_view.h"
#include "ui/plots/plots_controller.h"

#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

namespace ardune {

void MainWindow::buildLiveView()
{
    LiveView::WindowSteps steps;
    steps.showRecord = [this] {
        showCounterAndRange();
        ShowRecord(scrollBar_->value());
        if (plots_) // the ring of the plots on the record shown, the newest while following
            plots_->setCurrentRecord(scrollBar_->value());
    };
    steps.redrawChart = [this] { redrawShownChart(); };
    liveView_ = new LiveView(*state_, *liveSession_, *debugLog(), *scrollBar_, *chartFrame_, steps, this);
    liveIndicator_ = new LiveIndicator(menuBar());
    menuBar()->setCornerWidget(liveIndicator_, Qt::TopRightCorner);
    liveSession_->setRecordFolder(live::DefaultRecordFolder());
    liveView_->setIndicator(liveIndicator_);
    connect(liveView_, &LiveView::stateChanged, this, &MainWindow::showStatus);
    connect(liveSession_, &LiveSession::firstFrame, this, &MainWindow::takeFirstFrame);
}

void MainWindow::applyLiveConfiguration(const std::optional<std::string>& kissServer,
                                        const std::optional<std::string>& recordPath)
{
    if (recordPath && !recordPath->empty())
        liveSession_->setRecordFolder(QFile::decodeName(QByteArray::fromStdString(*recordPath)));
    if (!kissServer)
        return;
    // A server of conf.ini is not remembered: the Connect dialog keeps
    // offering the one the user chose there.
    const QString text = QFile::decodeName(QByteArray::fromStdString(*kissServer));
    if (const auto server = live::ParseHostPort(text))
        StartLive(*server);
    else
        liveIndicator_->Show(live::KissClient::Phase::Disconnected,
                             QStringLiteral("KISS_SERVER is not host:port: ") + text, true);
}

void MainWindow::ConnectToKissServer()
{
    if (batchReader_->reading())
        return;
    if (const auto server = connectDialog_(this, LiveSession::RememberedServer())) {
        LiveSession::RememberServer(*server);
        StartLive(*server);
    }
}

void MainWindow::StartLive(const live::HostPort& server)
{
    // The batch on show stays until the server's first frame (takeFirstFrame).
    liveSession_->Stop();
    state_->KeepNewest = true;
    liveView_->Reset();
    const bool nothingShown = state_->Count() == 0;
    liveSession_->Start(server);
    if (nothingShown)
        refreshOnChannel5();
}

void MainWindow::takeFirstFrame()
{
    // Starts like a load: what the batch showed goes.
    InitChannelLabels();
    pages_->ClearValues();
    liveView_->Reset();
    const QSignalBlocker quiet(scrollBar_); // the next refresh shows the record
    scrollBar_->setRange(1, 1);             // and follows the newest from here
}

void MainWindow::DisconnectFromKissServer()
{
    if (!liveSession_->isActive())
        return;
    liveSession_->Stop();
    RefreshLive(); // what arrived last is shown
    state_->KeepNewest = false;
    showStatus(liveSession_->summaryText(), false);
}

void MainWindow::RefreshLive()
{
    liveView_->RefreshNow();
}

void MainWindow::redrawShownChart()
{
    if (shownChart_[1] < 0 && shownChart_[0] >= 0)
        DrawChannelChart(shownChart_[0], Replot::Queued);
    else if (shownChart_[1] >= 0)
        DrawXyzChart(shownChart_[0], shownChart_[1], shownChart_[2], Replot::Queued);
}

} // namespace ardune
