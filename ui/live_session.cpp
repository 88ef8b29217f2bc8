// SPDX-License-Identifier: MIT
#include "ui/live_session.h"

#include "ui/archive_keeper.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QSettings>

namespace ardune {
namespace {

// Both keys are shared by RememberedServer and RememberServer, so the Connect dialog's last choice
// is read back on the next run.
const QString kHostKey = QStringLiteral("kissServer/host");
const QString kPortKey = QStringLiteral("kissServer/port");

} // namespace

LiveSession::LiveSession(DecoderState& state, WindowHooks& hooks, QObject* parent)
    : QObject(parent), state_(state), client_(state, hooks)
{
    // The timer is single-shot and started only while idle: the first frame of a burst starts it,
    // later ones within kRefreshInterval join that run, so refreshDue fires once, 100 ms after the
    // first.
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, &LiveSession::refreshDue);
    connect(&client_, &live::KissClient::received, this, [this] {
        if (!refreshTimer_.isActive())
            refreshTimer_.start();
    });
    // Only while receiving_ is false, so only a session's first handled frame empties the store;
    // Start sets it false again for each new connection.
    connect(&client_, &live::KissClient::frameHandled, this, [this](const HandledFrame& frame) {
        if (!receiving_)
            takeFirstFrame(frame.madeRecord);
    });
}

void LiveSession::Start(const live::HostPort& server)
{
    receiving_ = false;
    archivedNew_ = archivedKnown_ = 0;
    // InputPath is put back after ConnectTo, so whatever connecting sets there, the batch's file
    // stays named until takeFirstFrame replaces it.
    const std::string batchInput = state_.InputPath;
    client_.ConnectTo(server.host, server.port);
    state_.InputPath = batchInput; // the recording's name only once it is what is shown
}

void LiveSession::Stop()
{
    client_.Disconnect();
    refreshTimer_.stop();
}

void LiveSession::takeFirstFrame(bool madeRecord)
{
    // The frame went into the store after the batch (a full one dropped its
    // first record for it): its record, if it made one, is the last.
    receiving_ = true;
    std::optional<TelemetryRecord> newest;
    // The newest record sits at slot Count() (slots count from 1); it is moved out before
    // ClearRecords and then placed into the slot AddRecord gives.
    if (madeRecord && state_.Count() > 0)
        newest = std::move(state_.Records[static_cast<std::size_t>(state_.Count())]);
    state_.ClearRecords();
    if (newest)
        state_.Records[static_cast<std::size_t>(*state_.AddRecord())] = std::move(*newest);
    // From here the recording's path, in the local file-name encoding, names what is shown.
    state_.InputPath = QFile::encodeName(client_.recordingPath()).toStdString();
    emit firstFrame();
}

QString LiveSession::where() const
{
    return client_.host() + QLatin1Char(':') + QString::number(client_.port());
}

QString LiveSession::retryText() const
{
    const QString text = client_.statusText();
    // For "could not connect to h:1: refused; retrying in 3 s" the last "; retrying in " is found
    // and mid(retry + 2) skips "; ", giving "retrying in 3 s". Without it the result is empty.
    const qsizetype retry = text.lastIndexOf(QStringLiteral("; retrying in "));
    return retry < 0 ? QString() : text.mid(retry + 2);
}

QString LiveSession::statusText(bool fileNameOnly) const
{
    return client_.statusText(fileNameOnly);
}

QString LiveSession::shortText() const
{
    using Phase = live::KissClient::Phase;
    switch (client_.phase()) {
    case Phase::Disconnected:
    case Phase::Connecting:
        return client_.statusText();
    // The result is, for example, "connection lost; retrying in 3 s".
    case Phase::Waiting:
        // The client says which: a connection that never came, or one lost.
        return (client_.statusText().startsWith(QStringLiteral("connection lost"))
                    ? QStringLiteral("connection lost")
                    : QStringLiteral("could not connect to ") + where()) +
               QStringLiteral("; ") + retryText();
    case Phase::Connected:
        break;
    }
    // Whether it records comes first: the counts are what a cut would lose.
    QString recording;
    // A recording error wins over a path, so a failed recording never reads as "recording".
    if (!client_.recordingError().isEmpty())
        recording = QStringLiteral(", not recording");
    else if (!client_.recordingPath().isEmpty())
        recording = QStringLiteral(", recording");
    return QStringLiteral("connected to %1%2: %3 frames, %4 records")
        .arg(where(), recording)
        .arg(client_.frameCount())
        .arg(client_.recordCount());
}

QString LiveSession::summaryText() const
{
    const QString start = QStringLiteral("disconnected from ") + where() + QStringLiteral(": ");
    if (client_.frameCount() == 0)
        return start + QStringLiteral("no frames received");
    QString text = start + QStringLiteral("%1 frames, %2 records").arg(client_.frameCount()).arg(client_.recordCount());
    if (client_.junkFrameCount() > 0)
        text += QStringLiteral(", %1 frames of junk skipped").arg(client_.junkFrameCount());
    if (!client_.recordingError().isEmpty())
        text += QStringLiteral(", not recorded: ") + client_.recordingError();
    else if (!client_.recordingPath().isEmpty())
        text += QStringLiteral(", recorded to ") + client_.recordingPath();
    // With 3 files this adds " and 2 earlier files", and with 2 files the singular " and 1 earlier
    // file".
    if (client_.recordingFileCount() > 1)
        text += client_.recordingFileCount() == 2
                    ? QStringLiteral(" and 1 earlier file")
                    : QStringLiteral(" and %1 earlier files").arg(client_.recordingFileCount() - 1);
    // The count of frames not recorded is added only when the recording itself has not failed.
    if (client_.notRecordedCount() > 0 && client_.recordingError().isEmpty())
        text += QStringLiteral(", %1 frames not recorded").arg(client_.notRecordedCount());
    // Archived counts may arrive after Stop, and they are added only once either is non-zero.
    if (archivedNew_ + archivedKnown_ > 0)
        text += QStringLiteral("; ") + ArchivedFramesText(archivedNew_, archivedKnown_);
    return text;
}

void LiveSession::CountArchived(qint64 newFrames, qint64 knownFrames)
{
    archivedNew_ += newFrames;
    archivedKnown_ += knownFrames;
}

live::HostPort LiveSession::RememberedServer()
{
    const auto settings = OpenViewerSettings();
    const QString host = settings->value(kHostKey, QStringLiteral("localhost")).toString();
    // A port outside 1..65535 falls back to live::kDefaultKissPort. A stored text that is not a
    // number converts to 0 and also falls back. An empty host becomes localhost.
    const uint port = settings->value(kPortKey, live::kDefaultKissPort).toUInt();
    return {host.isEmpty() ? QStringLiteral("localhost") : host,
            static_cast<quint16>(port >= 1 && port <= 65535 ? port : live::kDefaultKissPort)};
}

void LiveSession::RememberServer(const live::HostPort& server)
{
    const auto settings = OpenViewerSettings();
    settings->setValue(kHostKey, server.host);
    settings->setValue(kPortKey, server.port);
}

} // namespace ardune
