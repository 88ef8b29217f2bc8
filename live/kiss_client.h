// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/frame_facts.h"
#include "core/kiss_framer.h"
#include "core/window_hooks.h"
#include "live/recorder.h"
#include "live/tcp_connector.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class QSocketNotifier;
class QTimer;

namespace ardune::live {

// Receives KISS frames from a TCP server (a software TNC) and hands them to
// the decoder exactly as a capture file would be: every byte goes through a
// KissFramer into HandleFrame, chunk by chunk on the event loop. A data frame
// with no timestamp frame since the previous data frame gets one from the
// program's clock first. Everything handled is recorded frame by frame into
// a capture file, so that loading the recording gives the same records and
// times. A lost or refused connection is retried every 3 s until Disconnect.
// Connections use TCP keepalive, so that a server gone without a word (its
// power or its network lost) is noticed; an attempt without an answer gives
// up after the connect timeout.
class KissClient : public QObject, private FrameSink {
    Q_OBJECT
public:
    // Bytes handled per turn of the event loop; more waiting is handled on
    // the next turn, so that a flood never holds the window.
    static constexpr qint64 kChunkSize = 64 * 1024;
    static constexpr int kChunksPerTurn = 4;

    // After this many bytes without a valid frame (core/frame_facts.h),
    // counted as they arrive whether they hold an FEND or not, the server is
    // said not to speak KISS, and its frames are neither recorded nor
    // decoded until a valid frame comes.
    static constexpr qint64 kJunkLimit = 10 * 1000 * 1000;

    enum class Phase { Disconnected, Connecting, Connected, Waiting };
    using UtcClock = std::function<QDateTime()>;
    // TCP keepalive: the first probe after `idle` without traffic, then one
    // every `interval`; the link is dead after `count` unanswered probes.
    struct KeepAlive {
        std::chrono::seconds idle{30};
        std::chrono::seconds interval{10};
        int count = 3;
        std::chrono::seconds DeadAfter() const { return idle + interval * count; }
    };
    static constexpr std::chrono::seconds kConnectTimeout{10};
    // While a server stays unreachable, stateReport reminds of it at most
    // this often.
    static constexpr std::chrono::minutes kReminderInterval{10};

    KissClient(DecoderState& state, WindowHooks& hooks, QObject* parent = nullptr);
    ~KissClient() override;

    // Where recordings go: a folder in which each connection gets a file
    // named by RecordingFileName, or one given file. Neither: no recording.
    void setRecordFolder(const QString& folder);
    void setRecordFile(const QString& path);
    void setClock(UtcClock utcNow) { clock_ = std::move(utcNow); }
    void setRetryInterval(std::chrono::milliseconds interval) { retryInterval_ = interval; }
    // Applied from the next connection on. The defaults, 30/10/3 s and 10 s,
    // can be shortened for tests by the environment:
    // ARDUNE_TEST_KEEPALIVE=idle,interval,count and
    // ARDUNE_TEST_CONNECT_TIMEOUT=seconds.
    void setKeepAlive(KeepAlive keepAlive) { keepAlive_ = keepAlive; }
    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // 10 minutes; ARDUNE_TEST_REMINDER=seconds shortens it for tests.
    void setReminderInterval(std::chrono::milliseconds interval) { reminderInterval_ = interval; }
    KeepAlive keepAlive() const { return keepAlive_; }
    std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
    // Where the free space of the recording's file system comes from (tests).
    void setFreeSpaceProbe(FreeSpaceProbe probe) { recorder_.setFreeSpaceProbe(std::move(probe)); }

    // Starts receiving from host:port (ending a connection in progress). The
    // recording's path becomes the state's InputPath.
    void ConnectTo(const QString& host, quint16 port);
    // Ends the connection and the retries and closes the recording whole.
    void Disconnect();

    Phase phase() const { return phase_; }
    QString host() const { return host_; }
    quint16 port() const { return port_; }
    // "connecting to host:port", "connected to host:port: F frames, R records,
    // recording to FILE" (or ", not recording: <why>"; then ", receiving no
    // frames: is this a KISS server?" when so), "could not connect to
    // host:port: <reason>; retrying in 3 s", "connection lost: <reason>;
    // retrying in 3 s", "disconnected". FILE is the recording's path, or
    // only its file name.
    QString statusText(bool fileNameOnly = false) const;
    // The state without the counts, which change with every frame:
    // "connected to host:port, recording to FILE" (or ", not recording:
    // <reason>", and ", receiving no frames: …"); otherwise statusText().
    QString stateText() const;
    qint64 frameCount() const { return frames_; }
    qint64 bytesReceived() const { return bytes_; }
    qint64 recordCount() const { return records_; }
    // Frames of junk (after "is this a KISS server?"), neither decoded nor
    // recorded; frames that reached no recording; the recordings made.
    qint64 junkFrameCount() const { return junkFrames_; }
    qint64 notRecordedCount() const { return recorder_.framesNotRecorded(); }
    int recordingFileCount() const { return recorder_.fileCount(); }
    QString recordingPath() const { return recorder_.path(); }
    // Why the recording is not being written ("cannot open FILE (reason)",
    // "disk nearly full (FOLDER: N MB free)", ...); empty while it is.
    QString recordingError() const { return recorder_.error(); }
    // Whether the server sent kJunkLimit bytes without a valid frame.
    bool receivingJunk() const { return junk_; }
    // The connection's socket descriptor while connected, else -1 (tests).
    int socketDescriptor() const { return phase_ == Phase::Connected ? fd_ : -1; }

signals:
    // The phase or the recording's condition changed.
    void statusChanged();
    // One frame went through the handler (emitted synchronously, per frame,
    // timestamp frames too): what it is, when and where it was received, and
    // whether it made the store's newest record. The frame's bytes are valid
    // only while the signal is being handled.
    void frameHandled(const ardune::HandledFrame& frame);
    // A piece of received bytes was handled: a moment to refresh a window.
    void received();
    // One-off news, such as "recording FILE was removed; recording to NEW".
    void notice(const QString& text);
    // The state worth a line of its own (stateText), each change once; a
    // server that stays unreachable is said once when it goes (the first
    // failed attempt or the loss), then only as a reminder at most every
    // kReminderInterval ("..., unreachable since TIME"), and once when it
    // is back.
    void stateReport(const QString& text);

private:
    void OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame) override;
    void startAttempt();
    void readSome() { readAvailable(kChunksPerTurn); }
    // Handles at most `chunks` chunks of what the socket holds; the rest
    // waits for the next turn of the event loop, whose notifier fires again
    // while bytes are waiting. A closed, reset or dead connection is lost
    // once the bytes before its end are handled.
    void readAvailable(int chunks);
    void onConnected(int fd);
    void onConnectFailed(const QString& reason);
    void lost(const QString& reason);
    void dropSocket();
    void setPhase(Phase phase);
    // On every statusChanged: emits stateReport when the change is news.
    void reportState();
    // Counts `bytes` towards the junk limit and cuts them into frames; false
    // when a handler of a frame ended the connection.
    bool Feed(std::span<const std::uint8_t> bytes);
    void record(std::span<const std::uint8_t> frame);
    // A valid frame ended at `end` (this connection's stream position).
    void noteValid(std::uint64_t end);
    QString where() const;
    // ", recording to FILE" or ", not recording: <reason>", and the junk note.
    QString recordingText(bool fileNameOnly) const;

    DecoderState& state_;
    WindowHooks& hooks_;
    TcpConnector* connector_ = nullptr;
    int fd_ = -1; // the connection's socket, -1 while there is none
    QSocketNotifier* reader_ = nullptr;
    QTimer* retryTimer_ = nullptr;
    QTimer* syncTimer_ = nullptr;
    QTimer* connectTimer_ = nullptr;
    KissFramer framer_;
    UtcClock clock_;
    std::chrono::milliseconds retryInterval_{3000};
    KeepAlive keepAlive_;
    std::chrono::milliseconds connectTimeout_{kConnectTimeout};
    std::chrono::milliseconds reminderInterval_{kReminderInterval};
    QString reported_;      // the last stateReport
    QString unreachableAt_; // when the server went, "" while it is reachable
    QElapsedTimer sinceReminder_;
    Phase phase_ = Phase::Disconnected;
    QString host_;
    quint16 port_ = 0;
    QString waitReason_;     // "connection lost: ..." or "could not connect to ..."
    bool stampSeen_ = false; // a timestamp frame since the last data frame
    // The last reception time and its UTC value.
    std::pair<std::string, std::optional<std::int64_t>> utcOf_;
    qint64 frames_ = 0;
    qint64 bytes_ = 0;
    qint64 records_ = 0;
    qint64 junkFrames_ = 0;
    qint64 bytesSinceValid_ = 0;
    qint64 connectionStart_ = 0; // bytes_ when this connection began
    bool junk_ = false;

    QString recordFolder_;
    QString recordFile_;
    Recorder recorder_;
};

} // namespace ardune::live
