// SPDX-License-Identifier: MIT
// The main window's live reception: menu commands, start-up keys, and its
// side of the live view's refresh.
#include "ui/main_window.h"

#include "ui/channel_pages.h"
#include "ui/live_indicator.h"
#include "ui/live_session.h"
#include "ui/live_view.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>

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
    liveSession_->setRecordFolder(live::DefaultRecordFolder());
    connect(&liveSession_->client(), &live::KissClient::statusChanged, this, [this, disconnectAction] {
        disconnectAction->setEnabled(liveSession_->IsActive());
        showLiveStatus();
    });
}

void MainWindow::buildLiveView()
{
    LiveView::WindowSteps steps;
    steps.showRecord = [this] {
        showCounterAndRange();
        ShowRecord(scrollBar_->value());
        showLiveStatus();
    };
    steps.redrawChart = [this] { redrawShownChart(); };
    liveView_ = new LiveView(*state_, *liveSession_, *debugLog(), *scrollBar_, *chartFrame_, steps, this);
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
    if (loading_)
        return;
    if (const auto server = connectDialog_(this, LiveSession::RememberedServer())) {
        LiveSession::RememberServer(*server);
        StartLive(*server);
    }
}

void MainWindow::StartLive(const live::HostPort& server)
{
    // Starts like a load: the store is emptied once.
    liveSession_->Stop();
    InitChannelLabels();
    for (int ch = 0; ch < kChannelCount; ++ch)
        pages_->valueBox(ch)->clear();
    state_->ClearRecords();
    state_->KeepNewest = true;
    liveView_->Reset();
    liveSession_->Start(server);
    refreshOnChannel5();
}

void MainWindow::DisconnectFromKissServer()
{
    if (!liveSession_->IsActive())
        return;
    liveSession_->Stop();
    RefreshLive(); // what arrived last is shown
    state_->KeepNewest = false;
}

void MainWindow::showLiveStatus()
{
    live::KissClient& client = liveSession_->client();
    liveIndicator_->Show(client.phase(), client.statusText(true), !client.recordingError().isEmpty(),
                         client.statusText());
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
