// SPDX-License-Identifier: MIT
#include "ui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace ardune {
namespace {

// The same name serves as the bus service and the interface.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr uchar kCritical = 2; // the "urgency" hint: 0 low, 1 normal, 2 critical
constexpr int kServerDefaultExpiry = -1;
// A service that takes this long is taken for absent; the call never blocks anyway.
constexpr int kReplyTimeoutMs = 10000;

// Arguments follow the Notify method: application name, replaces-id 0 for a new notification,
// icon, summary, body, no actions, hints, and expiry -1 for the server's default.
QDBusMessage NotifyMessage(const QString& summary, const QString& body)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCritical));
    // The desktop-entry hint reuses the icon name.
    hints.insert(QStringLiteral("desktop-entry"), DesktopNotifier::kAppIcon);
    message << DesktopNotifier::kAppName << uint(0) << DesktopNotifier::kAppIcon << summary << body << QStringList()
            << hints << kServerDefaultExpiry;
    return message;
}

} // namespace

const QString DesktopNotifier::kAppName = QStringLiteral("Ardune Telemetry Viewer");
const QString DesktopNotifier::kAppIcon = QStringLiteral("org.ardune.TelemetryViewer");

DesktopNotifier::DesktopNotifier(QObject* parent, QDBusConnection bus) : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifier::Notify(const QString& summary, const QString& body)
{
    // Without a bus nothing is sent; the bus's own error, or "no session bus", is kept in
    // lastError_.
    if (!bus_.isConnected()) {
        const QString reason = bus_.lastError().message();
        lastError_ = reason.isEmpty() ? QStringLiteral("no session bus") : reason;
        return;
    }
    // The call is asynchronous; the watcher is a child of this notifier until its reply arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(NotifyMessage(summary, body), kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        // Each finished reply overwrites lastError_ and a success clears it, so with several calls
        // pending the last reply to finish decides.
        lastError_ = reply.isError() ? reply.error().message() : QString();
        done->deleteLater();
    });
}

} // namespace ardune
