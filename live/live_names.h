// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace ardune::live {

// The port of a KISS server when none is given.
inline constexpr quint16 kDefaultKissPort = 8001;

// The name of a recording: <host>_<port>_<YYYYmmdd_HHMMSS>.kss with the time
// in UTC; every character of the host other than ASCII letters, digits and
// "-" becomes "-" (so the name is one plain file name whatever the host).
QString RecordingFileName(const QString& host, quint16 port, const QDateTime& utc);

// The reception time the program stamps a frame with, in the form real
// captures use: "YYYY-MM-DD HH:MM:SS.mmm UTC".
QString StampText(const QDateTime& utc);

// The folder for recordings when conf.ini names none: "ardune-captures" under
// the user's documents folder.
QString DefaultRecordFolder();

struct HostPort {
    QString host;
    quint16 port = 0;
};

// Reads "host:port" (the port 1..65535; an IPv6 address in brackets,
// "[::1]:8001"). Nothing for anything else.
std::optional<HostPort> ParseHostPort(const QString& text);

} // namespace ardune::live
