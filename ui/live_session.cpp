// SPDX-License-Identifier: MIT
#include "ui/live_session.h"

#include "ui/viewer_settings.h"

#include <QSettings>

namespace ardune {
namespace {

const QString kHostKey = QStringLiteral("kissServer/host");
const QString kPortKey = QStringLiteral("kissServer/port");

} // namespace

LiveSession::LiveSession(DecoderState& state, WindowHooks& hooks, QObject* parent)
    : QObject(parent), client_(state, hooks)
{
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshInterval);
    connect(&refreshTimer_, &QTimer::timeout, this, &LiveSession::refreshDue);
    connect(&client_, &live::KissClient::received, this, [this] {
        if (!refreshTimer_.isActive())
            refreshTimer_.start();
    });
}

void LiveSession::Start(const live::HostPort& server)
{
    client_.ConnectTo(server.host, server.port);
}

void LiveSession::Stop()
{
    client_.Disconnect();
    refreshTimer_.stop();
}

live::HostPort LiveSession::RememberedServer()
{
    const auto settings = OpenViewerSettings();
    const QString host = settings->value(kHostKey, QStringLiteral("localhost")).toString();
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
