// SPDX-License-Identifier: MIT
#include "live/kiss_client.h"

#include "core/capture_encoding.h"
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"
#include "live/live_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <climits>

namespace ardune::live {
namespace {

// What the socket buffers beyond that; when full, TCP slows the sender.
constexpr qint64 kReadBufferSize = 1 << 20;

bool IsTimestampFrame(std::span<const std::uint8_t> frame)
{
    return frame[0] == kTimestampCommand;
}

} // namespace

KissClient::KissClient(DecoderState& state, WindowHooks& hooks, QObject* parent)
    : QObject(parent), state_(state), hooks_(hooks), clock_([] { return QDateTime::currentDateTimeUtc(); })
{
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, &KissClient::startAttempt);
    syncTimer_ = new QTimer(this);
    syncTimer_->setInterval(std::chrono::milliseconds(500));
    connect(syncTimer_, &QTimer::timeout, this, &KissClient::syncRecording);
}

KissClient::~KissClient()
{
    closeRecording();
}

void KissClient::setRecordFolder(const QString& folder)
{
    recordFolder_ = folder;
    recordFile_.clear();
}

void KissClient::setRecordFile(const QString& path)
{
    recordFile_ = path;
    recordFolder_.clear();
}

void KissClient::ConnectTo(const QString& host, quint16 port)
{
    Disconnect();
    host_ = host;
    port_ = port;
    frames_ = 0;
    bytes_ = 0;
    records_ = 0;
    recordingError_.clear();
    if (!recordFile_.isEmpty())
        recordingPath_ = recordFile_;
    else if (!recordFolder_.isEmpty())
        recordingPath_ = QDir(recordFolder_).filePath(RecordingFileName(host, port, clock_()));
    else
        recordingPath_.clear();
    state_.InputPath = QFile::encodeName(recordingPath_).toStdString();
    state_.CurrentSource = {SourceKind::Server,
                            (host.contains(':') ? '[' + host + ']' : host).toStdString() + ':' + std::to_string(port),
                            {}};
    startAttempt();
}

void KissClient::Disconnect()
{
    retryTimer_->stop();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    closeRecording();
    if (phase_ != Phase::Disconnected)
        setPhase(Phase::Disconnected);
}

void KissClient::startAttempt()
{
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    // A new connection starts with an empty framer: a piece cut off by a lost
    // connection is never joined to the next connection's bytes.
    framer_.Reset();
    stampSeen_ = false;
    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(kReadBufferSize);
    connect(socket_, &QTcpSocket::connected, this, [this] { setPhase(Phase::Connected); });
    connect(socket_, &QTcpSocket::readyRead, this, &KissClient::readSome);
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { lost(socket_->errorString()); });
    connect(socket_, &QTcpSocket::disconnected, this,
            [this] { lost(QStringLiteral("the server closed the connection")); });
    setPhase(Phase::Connecting);
    socket_->connectToHost(host_, port_);
}

void KissClient::lost(const QString& reason)
{
    if (phase_ == Phase::Waiting || phase_ == Phase::Disconnected)
        return;             // the error and the disconnection of one loss
    readAvailable(INT_MAX); // what arrived before the loss still counts
    lostReason_ = reason;
    syncRecording();
    setPhase(Phase::Waiting);
    retryTimer_->start(retryInterval_);
}

void KissClient::readAvailable(int chunks)
{
    readQueued_ = false;
    if (!socket_)
        return;
    std::array<char, kChunkSize> buffer;
    for (int i = 0; i < chunks; ++i) {
        const qint64 n = socket_->read(buffer.data(), kChunkSize);
        if (n <= 0)
            break;
        bytes_ += n;
        framer_.Feed(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n)),
                     *this);
        if (!socket_)
            return; // disconnected from a handler
    }
    emit received();
    if (socket_->bytesAvailable() > 0 && !readQueued_) {
        readQueued_ = true;
        QTimer::singleShot(0, this, &KissClient::readSome);
    }
}

void KissClient::OnFrame(std::uint64_t, std::span<const std::uint8_t> frame)
{
    ++frames_;
    if (IsTimestampFrame(frame)) {
        stampSeen_ = true;
    } else {
        if (!stampSeen_) {
            const std::vector<std::uint8_t> stamp = TimestampFrame(StampText(clock_()).toStdString());
            record(stamp);
            HandleFrame(state_, hooks_, stamp);
        }
        stampSeen_ = false;
        if (frame.size() == static_cast<std::size_t>(kTelemetryFrameLen))
            ++records_;
    }
    record(frame);
    HandleFrame(state_, hooks_, frame);
    emit frameHandled();
}

void KissClient::record(std::span<const std::uint8_t> frame)
{
    if (recordingPath_.isEmpty())
        return;
    std::string error;
    if (!recording_.IsOpen()) { // first frame, or a retry after a failure
        const QFileInfo info(recordingPath_);
        QDir().mkpath(info.absolutePath());
        if (!recording_.Open(QFile::encodeName(recordingPath_).toStdString(), error)) {
            const QString reason = QString::fromLocal8Bit(error.c_str());
            if (reason != recordingError_) {
                recordingError_ = reason;
                emit statusChanged();
            }
            return;
        }
        syncTimer_->start();
    }
    if (!recording_.WriteFrame(frame, error)) {
        recordingFailed(QString::fromLocal8Bit(error.c_str()));
        return;
    }
    if (!recordingError_.isEmpty()) {
        recordingError_.clear();
        emit statusChanged();
    }
}

void KissClient::syncRecording()
{
    if (!recording_.SyncIfDue())
        recordingFailed(QString::fromLocal8Bit(recording_.SyncFailure().c_str()));
}

void KissClient::recordingFailed(const QString& reason)
{
    recordingError_ = reason;
    emit statusChanged();
}

void KissClient::closeRecording()
{
    syncTimer_->stop();
    if (!recording_.Close())
        recordingError_ = QString::fromLocal8Bit(recording_.SyncFailure().c_str());
}

void KissClient::setPhase(Phase phase)
{
    phase_ = phase;
    emit statusChanged();
}

QString KissClient::statusText(bool fileNameOnly) const
{
    const QString where = host_ + QLatin1Char(':') + QString::number(port_);
    switch (phase_) {
    case Phase::Disconnected:
        return QStringLiteral("disconnected");
    case Phase::Connecting:
        return QStringLiteral("connecting to ") + where;
    case Phase::Waiting:
        return QStringLiteral("connection lost: ") + lostReason_ + QStringLiteral("; retrying in ") +
               QString::number(retryInterval_.count() / 1000.0) + QStringLiteral(" s");
    case Phase::Connected:
        break;
    }
    QString text = QStringLiteral("connected to %1: %2 frames, %3 records").arg(where).arg(frames_).arg(records_);
    if (!recordingError_.isEmpty())
        text += QStringLiteral(", not recording: ") + recordingError_;
    else if (!recordingPath_.isEmpty())
        text +=
            QStringLiteral(", recording to ") + (fileNameOnly ? QFileInfo(recordingPath_).fileName() : recordingPath_);
    return text;
}

} // namespace ardune::live
