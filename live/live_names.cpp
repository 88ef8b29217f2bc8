// SPDX-License-Identifier: MIT
#include "live/live_names.h"

#include <QDir>
#include <QStandardPaths>

namespace ardune::live {

QString RecordingFileName(const QString& host, quint16 port, const QDateTime& utc)
{
    QString safe = host;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
        if (!keep)
            c = QLatin1Char('-');
    }
    // The time goes through toUTC first, so a local time and the same instant in UTC give the same
    // name.
    return safe + QLatin1Char('_') + QString::number(port) + QLatin1Char('_') +
           utc.toUTC().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".kss");
}

QString StampText(const QDateTime& utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral(" UTC");
}

QString DefaultRecordFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents location, the home folder takes its place.
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/ardune-captures");
}

std::optional<HostPort> ParseHostPort(const QString& text)
{
    // The last colon splits host from port, so "[::1]:8001" keeps "[::1]" as the host; a colon at
    // index 0 (":8001") or no colon at all gives nothing.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon).trimmed();
    bool ok = false;
    // An empty or non-numeric port fails toUInt, so ok stays false and nothing is returned.
    const uint port = text.mid(colon + 1).trimmed().toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    // Brackets are stripped only as a pair; an unbracketed host that still holds a colon, such as
    // "::1" from "::1:8001", is refused.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // an IPv6 address needs its brackets
    // Refuses "[]:8001" and a host made only of spaces.
    if (host.isEmpty())
        return std::nullopt;
    return HostPort{host, static_cast<quint16>(port)};
}

} // namespace ardune::live
