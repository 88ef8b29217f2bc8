// SPDX-License-Identifier: MIT
// Desktop notifications as a notification service on a private session bus
// receives them, and the quiet failures without a bus or a service.
#include "ui/desktop_notifier.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <QVector>

#include <gtest/gtest.h>

#include <ostream>

// Texts in failure messages as text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using ardune::DesktopNotifier;

// A bus of the test's own: dbus-daemon with a configuration that lists no
// service files, so no notification daemon installed on the machine is
// started. Stopped when it goes out of scope, whatever the test's outcome.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            error_ = QStringLiteral("dbus-daemon is not installed (scripts/deps.sh installs the package dbus-daemon)");
            return;
        }
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(Config().toUtf8()) < 0) {
            error_ = QStringLiteral("cannot write ") + config;
            return;
        }
        file.close();
        daemon_.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                                QStringLiteral("--nofork")});
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty())
            error_ = QStringLiteral("dbus-daemon gave no address: ") +
                     QString::fromLocal8Bit(daemon_.readAllStandardError());
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QString address() const { return address_; }
    QString error() const { return error_; }
    QString dir() const { return dir_.path(); }

private:
    QString Config() const
    {
        return QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(dir_.path());
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString error_;
};

// A named connection to a bus, closed when it goes out of scope.
struct BusConnection {
    BusConnection(const QString& address, const QString& connectionName)
        : name(connectionName), bus(QDBusConnection::connectToBus(address, connectionName))
    {}
    ~BusConnection() { QDBusConnection::disconnectFromBus(name); }
    QString name;
    QDBusConnection bus;
};

struct Received {
    QString appName;
    uint replacesId = 0;
    QString appIcon, summary, body;
    QVariantMap hints;
};

// A notification service that keeps what it is sent; a silent one never answers.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(bool answers) : answers_(answers) {}
    QVector<Received> received;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& hints, int /*expireTimeout*/)
    {
        received.append({appName, replacesId, appIcon, summary, body, hints});
        if (!answers_)
            setDelayedReply(true);
        return uint(received.size());
    }

private:
    bool answers_;
};

// Offers `service` on `connection` under the notification service's name.
bool Serve(BusConnection& connection, NotificationService& service)
{
    return connection.bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
           connection.bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                         QDBusConnection::ExportAllSlots);
}

TEST(DesktopNotifier, ServiceReceivesTheTextOfEachNotification)
{
    PrivateBus bus;
    ASSERT_EQ(bus.error(), QString());
    BusConnection serviceSide(bus.address(), QStringLiteral("service"));
    BusConnection viewerSide(bus.address(), QStringLiteral("viewer"));
    DesktopNotifier notifier(nullptr, viewerSide.bus);
    // Before the service is there: remembered as the last error.
    notifier.Notify(QStringLiteral("lost"), QStringLiteral("no service yet"));
    QTRY_VERIFY(!notifier.lastError().isEmpty());

    NotificationService service(true);
    ASSERT_TRUE(Serve(serviceSide, service)) << serviceSide.bus.lastError().message().toStdString();
    notifier.Notify(QStringLiteral("Red high: Bus 3v3 Voltage"), QStringLiteral("3.62 V, above 3.60 V (record 12)"));
    notifier.Notify(QStringLiteral("Red low: Fuel Gauge 1 Volt"), QString::fromUtf8("5.90 V, below 6.00 V \u00b0"));

    // One connection keeps its order, so the second arrival is the last call.
    QTRY_COMPARE(service.received.size(), 2);
    const Received& first = service.received[0];
    EXPECT_EQ(first.appName, "Ardune Telemetry Viewer");
    EXPECT_EQ(first.appIcon, "org.ardune.TelemetryViewer");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Red high: Bus 3v3 Voltage");
    EXPECT_EQ(first.body, "3.62 V, above 3.60 V (record 12)");
    EXPECT_EQ(first.hints.value(QStringLiteral("urgency")).toInt(), 2); // critical
    EXPECT_EQ(service.received[1].summary, "Red low: Fuel Gauge 1 Volt");
    EXPECT_EQ(service.received[1].body, QString::fromUtf8("5.90 V, below 6.00 V \u00b0"));
    // A notification shown clears the error.
    QTRY_COMPARE(notifier.lastError(), QString());
}

// Without a bus, without a service, or with one that never answers, Notify
// returns at once, shows nothing and the event loop keeps turning.
TEST(DesktopNotifier, FailsQuietlyWithoutBusOrService)
{
    enum class Setup { NoService, NoBus, SilentService };
    struct Case {
        const char* what;
        Setup setup;
        bool errorAtOnce; // nothing to wait for: the bus is not there
        bool errorLater;  // an answer that says why
    };
    const Case cases[] = {
        {"no notification service on the bus", Setup::NoService, false, true},
        {"a bus address where no bus listens", Setup::NoBus, true, true},
        {"a service that never answers", Setup::SilentService, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_EQ(bus.error(), QString());
        const QString address =
            c.setup == Setup::NoBus ? QStringLiteral("unix:path=%1/none").arg(bus.dir()) : bus.address();
        BusConnection serviceSide(bus.address(), QStringLiteral("service"));
        BusConnection viewerSide(address, QStringLiteral("viewer"));
        NotificationService silent(false);
        if (c.setup == Setup::SilentService) {
            ASSERT_TRUE(Serve(serviceSide, silent));
        }

        int ticks = 0;
        QTimer timer;
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();

        DesktopNotifier notifier(nullptr, viewerSide.bus);
        notifier.Notify(QStringLiteral("Red high: Bus 3v3 Voltage"), QStringLiteral("3.62 V"));
        EXPECT_EQ(notifier.lastError().isEmpty(), !c.errorAtOnce) << notifier.lastError().toStdString();

        QTRY_VERIFY(ticks >= 20);
        if (c.errorLater)
            QTRY_VERIFY(!notifier.lastError().isEmpty());
        if (c.setup == Setup::SilentService) {
            QTRY_COMPARE(silent.received.size(), 1);
            EXPECT_EQ(notifier.lastError(), QString());
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (const QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible() && qobject_cast<const QMessageBox*>(w)) << "a message box is shown";
    }
}

} // namespace

#include "desktop_notifier_test.moc"
