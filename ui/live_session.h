// SPDX-License-Identifier: MIT
#pragma once

#include "live/kiss_client.h"
#include "live/live_names.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace ardune {

// The window's side of live reception: the client, the remembered server,
// the texts of the connection's state and the coalescing of refreshes, so
// that a burst of frames asks the window for at most one refresh per
// kRefreshInterval.
class LiveSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{100};

    LiveSession(DecoderState& state, WindowHooks& hooks, QObject* parent = nullptr);

    live::KissClient& client() { return client_; }
    const live::KissClient& client() const { return client_; }
    bool isActive() const { return client_.phase() != live::KissClient::Phase::Disconnected; }
    void setRecordFolder(const QString& folder) { client_.setRecordFolder(folder); }

    // Connects to the server. Until its first frame the store keeps what it
    // holds and InputPath its file (the batch on show stays whole); that
    // frame empties the store but for its own record (see firstFrame).
    void Start(const live::HostPort& server);
    void Stop();
    // Whether the session's first frame has arrived.
    bool receiving() const { return receiving_; }

    // The connection's state in full: the client's text (`fileNameOnly` as
    // there), but "could not connect to HOST:PORT: <reason>; retrying in
    // 3 s" while no attempt of this session has succeeded.
    QString statusText(bool fileNameOnly = false) const;
    // The same, short enough for the menu bar: whether it records and the
    // counts, without paths and reasons.
    QString shortText() const;
    // What the session brought, once stopped: "disconnected from HOST:PORT:
    // F frames, R records, recorded to PATH" (", not recorded: <reason>"
    // when the recording failed), or "...: no frames received".
    QString summaryText() const;
    // Received frames of this session that went into the mission archive
    // (the keeper's count, which may come after the session stopped): the
    // summary says them.
    void CountArchived(qint64 newFrames, qint64 knownFrames);

    // The server last chosen in the Connect dialog (see viewer_settings.h),
    // else localhost:8001.
    static live::HostPort RememberedServer();
    // Remembers a server chosen in the Connect dialog for the next run.
    static void RememberServer(const live::HostPort& server);

signals:
    // Time to show what arrived; at most once per kRefreshInterval.
    void refreshDue();
    // The session's first frame was handled (synchronously, before the
    // next): the store now holds its records alone.
    void firstFrame();

private:
    void takeFirstFrame(bool madeRecord);
    QString where() const;
    // "retrying in N s" from the client's text while it waits.
    QString retryText() const;

    DecoderState& state_;
    live::KissClient client_;
    QTimer refreshTimer_;
    bool receiving_ = false;
    qint64 archivedNew_ = 0;
    qint64 archivedKnown_ = 0;
};

} // namespace ardune
