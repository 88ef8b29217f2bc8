// SPDX-License-Identifier: MIT
#pragma once

#include "core/capture_file.h"
#include "core/decoder_state.h"
#include "core/kiss_framer.h"
#include "core/window_hooks.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTcpSocket;
class QTimer;

namespace ardune::live {

// Receives KISS frames from a TCP server (a software TNC) and hands them to
// the decoder exactly as a capture file would be: every byte goes through a
// KissFramer into HandleFrame, chunk by chunk on the event loop. A data frame
// with no timestamp frame since the previous data frame gets one from the
// program's clock first. Everything handled is recorded frame by frame into
// a capture file, so that loading the recording gives the same records and
// times. A lost or refused connection is retried every 3 s until Disconnect.
class KissClient : public QObject, private FrameSink {
    Q_OBJECT
public:
    // Bytes handled per turn of the event loop; more waiting is handled on
    // the next turn, so that a flood never holds the window.
    static constexpr qint64 kChunkSize = 64 * 1024;
    static constexpr int kChunksPerTurn = 4;

    enum class Phase { Disconnected, Connecting, Connected, Waiting };
    using UtcClock = std::function<QDateTime()>;

    KissClient(DecoderState& state, WindowHooks& hooks, QObject* parent = nullptr);
    ~KissClient() override;

    // Where recordings go: a folder in which each connection gets a file
    // named by RecordingFileName, or one given file. Neither: no recording.
    void setRecordFolder(const QString& folder);
    void setRecordFile(const QString& path);
    void setClock(UtcClock utcNow) { clock_ = std::move(utcNow); }
    void setRetryInterval(std::chrono::milliseconds interval) { retryInterval_ = interval; }

    // Starts receiving from host:port (ending a connection in progress). The
    // recording's path becomes the state's InputPath.
    void ConnectTo(const QString& host, quint16 port);
    // Ends the connection and the retries and closes the recording whole.
    void Disconnect();

    Phase phase() const { return phase_; }
    QString host() const { return host_; }
    quint16 port() const { return port_; }
    // "connecting to host:port", "connected to host:port: F frames, R records,
    // recording to FILE", "connection lost: <reason>; retrying in 3 s",
    // "disconnected". FILE is the recording's path, or only its file name.
    QString statusText(bool fileNameOnly = false) const;
    qint64 frameCount() const { return frames_; }
    qint64 bytesReceived() const { return bytes_; }
    qint64 recordCount() const { return records_; }
    QString recordingPath() const { return recordingPath_; }
    // Why the recording is not being written; empty while it is.
    QString recordingError() const { return recordingError_; }

signals:
    // The phase or the recording's condition changed.
    void statusChanged();
    // One frame went through the handler (emitted synchronously, per frame).
    void frameHandled();
    // A piece of received bytes was handled: a moment to refresh a window.
    void received();

private:
    void OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame) override;
    void startAttempt();
    void readSome() { readAvailable(kChunksPerTurn); }
    // Handles at most `chunks` chunks of what the socket holds, and queues the
    // rest for the next turn of the event loop.
    void readAvailable(int chunks);
    void lost(const QString& reason);
    void setPhase(Phase phase);
    void record(std::span<const std::uint8_t> frame);
    void syncRecording();
    void recordingFailed(const QString& reason);
    // Closes the recording whole; a failing last sync stays in recordingError.
    void closeRecording();

    DecoderState& state_;
    WindowHooks& hooks_;
    QTcpSocket* socket_ = nullptr;
    QTimer* retryTimer_ = nullptr;
    QTimer* syncTimer_ = nullptr;
    KissFramer framer_;
    UtcClock clock_;
    std::chrono::milliseconds retryInterval_{3000};
    Phase phase_ = Phase::Disconnected;
    QString host_;
    quint16 port_ = 0;
    QString lostReason_;
    bool stampSeen_ = false; // a timestamp frame since the last data frame
    bool readQueued_ = false;
    qint64 frames_ = 0;
    qint64 bytes_ = 0;
    qint64 records_ = 0;

    QString recordFolder_;
    QString recordFile_;
    QString recordingPath_;
    QString recordingError_;
    CaptureFile recording_;
};

} // namespace ardune::live
