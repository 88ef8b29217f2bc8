// SPDX-License-Identifier: MIT
#pragma once

#include "live/kiss_client.h"
#include "live/live_names.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace ardune {

// The window's side of live reception: the client, the remembered server and
// the coalescing of refreshes, so that a burst of frames asks the window for
// at most one refresh per kRefreshInterval.
class LiveSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{100};

    LiveSession(DecoderState& state, WindowHooks& hooks, QObject* parent = nullptr);

    live::KissClient& client() { return client_; }
    bool IsActive() const { return client_.phase() != live::KissClient::Phase::Disconnected; }
    void setRecordFolder(const QString& folder) { client_.setRecordFolder(folder); }

    // Connects to the server.
    void Start(const live::HostPort& server);
    void Stop();

    // The server last chosen in the Connect dialog (see viewer_settings.h),
    // else localhost:8001.
    static live::HostPort RememberedServer();
    // Remembers a server chosen in the Connect dialog for the next run.
    static void RememberServer(const live::HostPort& server);

signals:
    // Time to show what arrived; at most once per kRefreshInterval.
    void refreshDue();

private:
    live::KissClient client_;
    QTimer refreshTimer_;
};

} // namespace ardune
