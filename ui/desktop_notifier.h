// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace ardune {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Every call is
// asynchronous: the window's thread never waits for the bus or the service.
// Without a bus or a service nothing is shown and nothing is reported to the
// user; the failure is only remembered in lastError().
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The program's name and icon as the desktop entry gives them.
    static const QString kAppName;
    static const QString kAppIcon;

    // Sends on `bus` (a disconnected bus is allowed: calls then fail quietly).
    explicit DesktopNotifier(QObject* parent = nullptr, QDBusConnection bus = QDBusConnection::sessionBus());

    // Shows `summary` and `body` as a critical notification (the viewer
    // notifies red events only, when "Notify on Red Limits" is on: see
    // LimitsController). Returns at once.
    void Notify(const QString& summary, const QString& body);

    // Why the last notification could not be shown; "" after one was.
    QString lastError() const { return lastError_; }

private:
    QDBusConnection bus_;
    QString lastError_;
};

} // namespace ardune
