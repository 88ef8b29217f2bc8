// SPDX-License-Identifier: MIT
#include "live/kiss_client.h"

#include "core/capture_encoding.h"
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"
#include "live/live_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ardune::live {
namespace {

// Milliseconds are printed as decimal seconds: 2500 gives "2.5" and 3000 gives "3".
QString Seconds(std::chrono::milliseconds time)
{
    return QString::number(static_cast<double>(time.count()) / 1000.0);
}

// The keepalive times from ARDUNE_TEST_KEEPALIVE ("idle,interval,count" in
// seconds), meant for tests; `fallback` when unset or unreadable.
KissClient::KeepAlive KeepAliveFromEnvironment(KissClient::KeepAlive fallback)
{
    // An unset variable splits into a single empty part, which fails the count of three and gives
    // the fallback. A setting such as "5,2,3" sets idle 5 s, interval 2 s and count 3.
    const QStringList parts = qEnvironmentVariable("ARDUNE_TEST_KEEPALIVE").split(QLatin1Char(','));
    if (parts.size() != 3)
        return fallback;
    bool ok[3] = {};
    const int idle = parts[0].toInt(&ok[0]);
    const int interval = parts[1].toInt(&ok[1]);
    const int count = parts[2].toInt(&ok[2]);
    // All three fields must parse and must each be at least 1. Otherwise the whole fallback is
    // used, never a mix of set and default fields.
    if (!ok[0] || !ok[1] || !ok[2] || idle < 1 || interval < 1 || count < 1)
        return fallback;
    return {std::chrono::seconds(idle), std::chrono::seconds(interval), count};
}

// A time in seconds from the environment variable `name` (ARDUNE_TEST_...,
// meant for tests); `fallback` when unset or unreadable.
std::chrono::milliseconds SecondsFromEnvironment(const char* name, std::chrono::milliseconds fallback)
{
    bool ok = false;
    const double seconds = qEnvironmentVariable(name).toDouble(&ok);
    // For example, "0.5" gives 500 ms. Zero, a negative number or text that is not a number gives
    // the fallback. The fraction is truncated to whole milliseconds.
    return ok && seconds > 0 ? std::chrono::milliseconds(static_cast<long long>(seconds * 1000)) : fallback;
}

// Switches keepalive on for `fd` with the given times.
void ApplyKeepAlive(int fd, const KissClient::KeepAlive& keepAlive)
{
    const int on = 1;
    // The TCP keepalive options take whole seconds, so the count of each seconds duration is
    // passed as it is.
    const int idle = static_cast<int>(keepAlive.idle.count());
    const int interval = static_cast<int>(keepAlive.interval.count());
    const int count = keepAlive.count;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace

// The clock defaults to the current UTC time, and setClock can replace it. The recorder's two
// callbacks re-emit its changes as statusChanged and its news as notice.
KissClient::KissClient(DecoderState& state, WindowHooks& hooks, QObject* parent)
    : QObject(parent), state_(state), hooks_(hooks), clock_([] { return QDateTime::currentDateTimeUtc(); }),
      keepAlive_(KeepAliveFromEnvironment(KeepAlive{})),
      connectTimeout_(SecondsFromEnvironment("ARDUNE_TEST_CONNECT_TIMEOUT", kConnectTimeout)),
      reminderInterval_(SecondsFromEnvironment("ARDUNE_TEST_REMINDER", kReminderInterval)),
      recorder_([this] { emit statusChanged(); }, [this](const QString& text) { emit notice(text); })
{
    // Every statusChanged, whether from a phase change, the junk flag or the recorder, passes
    // through reportState, which decides whether it is worth a stateReport.
    connect(this, &KissClient::statusChanged, this, &KissClient::reportState);
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    // Each retry is a single shot, started by lost(), and starts one fresh attempt.
    connect(retryTimer_, &QTimer::timeout, this, &KissClient::startAttempt);
    connector_ = new TcpConnector(this);
    connect(connector_, &TcpConnector::connected, this, &KissClient::onConnected);
    connect(connector_, &TcpConnector::failed, this, &KissClient::onConnectFailed);
    connectTimer_ = new QTimer(this);
    connectTimer_->setSingleShot(true);
    // An attempt that gets no answer within the connect timeout is handled like a refused
    // connection and is retried after the retry interval.
    connect(connectTimer_, &QTimer::timeout, this, [this] {
        lost(QStringLiteral("could not connect to %1: no answer within %2 s").arg(where(), Seconds(connectTimeout_)));
    });
    syncTimer_ = new QTimer(this);
    syncTimer_->setInterval(std::chrono::milliseconds(500));
    // While the timer runs, which ConnectTo starts only for an active recording, the recorder is
    // checked every half second.
    connect(syncTimer_, &QTimer::timeout, this, [this] { recorder_.Check(); });
}

KissClient::~KissClient()
{
    // The recording is ended here too, so a client destroyed while connected still closes its
    // file.
    recorder_.End();
}

void KissClient::setRecordFolder(const QString& folder)
{
    recordFolder_ = folder;
    // A folder and a file exclude each other: setting one clears the other. The choice takes
    // effect at the next ConnectTo.
    recordFile_.clear();
}

void KissClient::setRecordFile(const QString& path)
{
    recordFile_ = path;
    recordFolder_.clear();
}

void KissClient::ConnectTo(const QString& host, quint16 port)
{
    // Any earlier connection, retry and recording is ended first. The counts then start again from
    // zero for the new server.
    Disconnect();
    host_ = host;
    port_ = port;
    frames_ = 0;
    bytes_ = 0;
    records_ = 0;
    junkFrames_ = 0;
    bytesSinceValid_ = 0;
    junk_ = false;
    // A given file always yields its own path. In folder mode, the lambda reads host_, port_ and
    // the clock each time it is called, so the name follows the current server and time.
    if (!recordFile_.isEmpty())
        recorder_.Begin([path = recordFile_] { return path; });
    else if (!recordFolder_.isEmpty())
        recorder_.Begin([this] { return QDir(recordFolder_).filePath(RecordingFileName(host_, port_, clock_())); });
    else
        recorder_.Begin(nullptr);
    if (recorder_.isActive())
        syncTimer_->start();
    state_.InputPath = QFile::encodeName(recorder_.path()).toStdString();
    // A host containing ':' is put in brackets so that the port stays separate; for example, "::1"
    // and port 8001 give "[::1]:8001".
    state_.CurrentSource = {SourceKind::Server,
                            (host.contains(':') ? '[' + host + ']' : host).toStdString() + ':' + std::to_string(port),
                            {}};
    startAttempt();
}

void KissClient::Disconnect()
{
    retryTimer_->stop();
    connectTimer_->stop();
    dropSocket();
    syncTimer_->stop();
    recorder_.End();
    // The phase is set only when it changes, so a repeated Disconnect emits no extra
    // statusChanged.
    if (phase_ != Phase::Disconnected)
        setPhase(Phase::Disconnected);
}

void KissClient::dropSocket()
{
    // A pending connect is cancelled as well, so a late connected signal cannot bring back a
    // dropped attempt.
    connector_->Cancel();
    if (reader_) {
        // Possibly from within its own signal: off now, deleted later.
        reader_->setEnabled(false);
        reader_->deleteLater();
        reader_ = nullptr;
    }
    if (fd_ >= 0)
        ::close(fd_);
    // fd_ of -1 is how Feed and readAvailable notice that a frame handler dropped the connection
    // while they were running.
    fd_ = -1;
}

void KissClient::startAttempt()
{
    dropSocket();
    // A new connection starts with an empty framer: a piece cut off by a lost
    // connection is never joined to the next connection's bytes.
    framer_.Reset();
    // Frame offsets count from the start of each connection. This mark lets noteValid convert an
    // offset back into the running total in bytes_.
    connectionStart_ = bytes_;
    // Set to false so that the first data frame of each connection gets a stamp from the clock
    // unless the server sends one.
    stampSeen_ = false;
    setPhase(Phase::Connecting);
    // The timeout is started before the connector, so a connector that never answers is still cut
    // off.
    connectTimer_->start(connectTimeout_);
    connector_->Start(host_, port_);
}

void KissClient::onConnectFailed(const QString& reason)
{
    lost(QStringLiteral("could not connect to %1: %2").arg(where(), reason));
}

void KissClient::onConnected(int fd)
{
    // Keepalive is applied before the notifier is created, so the settings hold from the first
    // byte read.
    connectTimer_->stop();
    ApplyKeepAlive(fd, keepAlive_);
    fd_ = fd;
    reader_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(reader_, &QSocketNotifier::activated, this, &KissClient::readSome);
    setPhase(Phase::Connected);
}

void KissClient::lost(const QString& reason)
{
    // A second report of the same loss, such as the connect timer racing a failure, neither
    // overwrites the reason nor restarts the retry timer.
    if (phase_ == Phase::Waiting || phase_ == Phase::Disconnected)
        return;
    connectTimer_->stop();
    // A connection's loss is met by read() only after every byte that came
    // before it, and all of them were handled.
    dropSocket();
    waitReason_ = reason;
    // The recorder is checked once more before waiting, so its condition is current in the status
    // that setPhase reports.
    recorder_.Check();
    setPhase(Phase::Waiting);
    retryTimer_->start(retryInterval_);
}

void KissClient::readAvailable(int chunks)
{
    if (fd_ < 0)
        return;
    std::array<char, kChunkSize> buffer;
    QString loss;
    // Reading stops after `chunks` reads or at the first loss. Anything still waiting makes the
    // notifier fire again on the next turn.
    for (int i = 0; i < chunks && loss.isEmpty(); ++i) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            // A false return means a frame handler ended the connection. In that case nothing more
            // is read and received is not emitted.
            if (!Feed(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n))))
                return; // disconnected from a handler
        } else if (n == 0 || errno == ECONNRESET) {
            loss = QStringLiteral("connection lost: The remote host closed the connection");
        } else if (errno == ETIMEDOUT) { // the keepalive probes went unanswered
            const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(keepAlive_.DeadAfter());
            loss = QStringLiteral("connection lost: no answer from %1 for %2 s").arg(where(), Seconds(silence));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break; // all handled
        } else if (errno != EINTR) {
            loss = QStringLiteral("connection lost: ") + QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    // received is emitted even when the connection was lost, so a window shows the bytes that came
    // before the loss.
    emit received();
    if (!loss.isEmpty() && fd_ >= 0) {
        dropSocket();
        lost(loss);
    }
}

bool KissClient::Feed(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        // Up to the junk limit at most, so that the limit is said at its byte
        // and the frames after it are judged by it, FEND or not.
        const std::size_t slice =
            junk_ ? bytes.size() : std::min(bytes.size(), static_cast<std::size_t>(kJunkLimit - bytesSinceValid_));
        bytes_ += static_cast<qint64>(slice);
        bytesSinceValid_ += static_cast<qint64>(slice);
        framer_.Feed(bytes.first(slice), *this);
        // A frame handler may have disconnected inside framer_.Feed. In that case the rest of the
        // bytes is dropped.
        if (fd_ < 0)
            return false;
        bytes = bytes.subspan(slice);
        if (!junk_ && bytesSinceValid_ >= kJunkLimit) {
            junk_ = true;
            emit statusChanged();
        }
    }
    return true;
}

void KissClient::OnFrame(std::uint64_t offset, std::span<const std::uint8_t> frame)
{
    // Every frame that is cut is counted, including junk frames that are dropped below.
    ++frames_;
    const FrameFacts facts = FactsOf(frame);
    // The frame's end within this connection resets the junk count, and a valid frame ends a junk
    // spell.
    if (facts.valid)
        noteValid(offset + frame.size());
    else if (junk_) {
        ++junkFrames_; // neither recorded nor decoded until a valid frame comes
        return;
    }
    if (facts.kind == FrameKind::Timestamp) {
        stampSeen_ = true;
    } else {
        // A data frame with no timestamp frame before it gets one from the clock. The stamp is
        // recorded and handled first, so loading the recording reproduces the same reception time.
        if (!stampSeen_) {
            const std::vector<std::uint8_t> stamp = TimestampFrame(StampText(clock_()).toStdString());
            record(stamp);
            HandleFrame(state_, hooks_, stamp);
        }
        // Each data frame needs its own stamp, so a single timestamp frame from the server covers
        // only the next data frame.
        stampSeen_ = false;
        if (facts.kind == FrameKind::Telemetry)
            ++records_;
    }
    // The frame is written to the recording before it is decoded, in the same order as the stamp
    // above.
    record(frame);
    const bool madeRecord = HandleFrame(state_, hooks_, frame).has_value();
    if (state_.RxTime != utcOf_.first) { // a new reception time: parsed once
        utcOf_.first = state_.RxTime;
        // The reception time text is parsed to UTC only when it changes. The result is in
        // milliseconds, and a text that cannot be parsed gives no value.
        const std::optional<std::int64_t> seconds = UtcSeconds(state_.RxTime);
        utcOf_.second = seconds ? std::optional<std::int64_t>(*seconds * 1000) : std::nullopt;
    }
    emit frameHandled({frame, facts, state_.RxTime, utcOf_.second, &state_.CurrentSource, madeRecord});
}

void KissClient::noteValid(std::uint64_t end)
{
    // The bytes fed after the frame: `end` is where it would end unescaped,
    // at or before its FEND, so no junk goes uncounted.
    bytesSinceValid_ = bytes_ - connectionStart_ - static_cast<qint64>(end);
    if (junk_) {
        junk_ = false;
        emit statusChanged();
    }
}

void KissClient::record(std::span<const std::uint8_t> frame)
{
    recorder_.Write(frame);
}

void KissClient::setPhase(Phase phase)
{
    phase_ = phase;
    // statusChanged is emitted even when the phase stays the same; reportState filters out
    // repeats.
    emit statusChanged();
}

void KissClient::reportState()
{
    const bool trying = phase_ == Phase::Connecting || phase_ == Phase::Waiting;
    if (trying && !unreachableAt_.isEmpty()) {
        // Still gone: the attempts in between are no news.
        if (phase_ != Phase::Waiting || sinceReminder_.elapsed() < reminderInterval_.count())
            return;
        sinceReminder_.restart();
        emit stateReport(stateText() + QStringLiteral(", unreachable since ") + unreachableAt_);
        return;
    }
    // On the first entry into Waiting, the time of the loss is noted and the reminder clock
    // starts. The state is then reported once, just below.
    if (phase_ == Phase::Waiting) {
        unreachableAt_ = clock_().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
        sinceReminder_.start();
    } else if (!trying) {
        // Connected or Disconnected clears the time of the loss, so the next loss is reported
        // anew.
        unreachableAt_.clear();
    }
    const QString text = stateText();
    // A text identical to the last report is not emitted again.
    if (text == reported_)
        return;
    reported_ = text;
    emit stateReport(text);
}

QString KissClient::where() const
{
    // Unlike the source name set in ConnectTo, an IPv6 host is not put in brackets here.
    return host_ + QLatin1Char(':') + QString::number(port_);
}

QString KissClient::statusText(bool fileNameOnly) const
{
    switch (phase_) {
    case Phase::Disconnected:
        return QStringLiteral("disconnected");
    case Phase::Connecting:
        return QStringLiteral("connecting to ") + where();
    case Phase::Waiting:
        // With the default retry interval of 3000 ms, this reads "; retrying in 3 s".
        return waitReason_ + QStringLiteral("; retrying in ") + Seconds(retryInterval_) + QStringLiteral(" s");
    case Phase::Connected:
        break;
    }
    // Only the connected state carries the counts of frames and records.
    return QStringLiteral("connected to %1: %2 frames, %3 records").arg(where()).arg(frames_).arg(records_) +
           recordingText(fileNameOnly);
}

QString KissClient::stateText() const
{
    if (phase_ != Phase::Connected)
        return statusText();
    return QStringLiteral("connected to ") + where() + recordingText(false);
}

QString KissClient::recordingText(bool fileNameOnly) const
{
    QString text;
    // A recording error takes precedence over the path. The junk note is added after either one,
    // or on its own when there is no recording.
    if (!recordingError().isEmpty())
        text = QStringLiteral(", not recording: ") + recordingError();
    else if (!recordingPath().isEmpty())
        text = QStringLiteral(", recording to ") +
               (fileNameOnly ? QFileInfo(recordingPath()).fileName() : recordingPath());
    if (junk_)
        text += QStringLiteral(", receiving no frames: is this a KISS server?");
    return text;
}

} // namespace ardune::live
