// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include <sys/socket.h>

class QSocketNotifier;

namespace ardune::live {

// One address to connect to, as connect() takes it.
struct SocketAddress {
    sockaddr_storage address{};
    socklen_t size = 0;
};

// Makes one TCP connection to a server given by name or address without
// waiting, and hands over its descriptor: a name is looked up on a thread of
// its own (the system's resolver may take seconds), then its addresses are
// tried in turn until one answers. The connection is made here, with the
// system's sockets, rather than by Qt Network: a socket that is reset before
// QTcpSocket looks at it is silently connected again and the data that came
// before the reset are lost, while here they stay in the descriptor handed
// over; and a file run of ardune-decode loads no Qt Network.
class TcpConnector : public QObject {
    Q_OBJECT
public:
    explicit TcpConnector(QObject* parent = nullptr) : QObject(parent) {}
    ~TcpConnector() override { Cancel(); }

    // Starts connecting to host:port (a name, or an IPv4 or IPv6 address);
    // connected or failed follows, from the event loop (never from within
    // Start).
    void Start(const QString& host, quint16 port);
    // Gives up the attempt in progress, if any; no signal follows.
    void Cancel();

signals:
    // The connection is made (it may have been closed or reset since, with
    // its data still to read); the receiver owns `fd`.
    void connected(int fd);
    // No connection: the system's reason ("Connection refused") for the last
    // address tried, or why the name has no address ("Host not found").
    void failed(const QString& reason);

private:
    struct Mailbox;
    // Looks `host` up on a thread of its own, which calls TakeLookup.
    void LookUp(const QString& host, quint16 port);
    // Takes the look-up's answer and connects, or fails.
    void TakeLookup();
    // Starts the handshake with the next address that takes one: 0, or the
    // system's error for the last one tried (`error` when none is left).
    int ConnectNext(int error);
    // Creates the socket and starts the handshake; 0 or the system's error.
    int Connect(const SocketAddress& target);
    void Finish();
    // Ends the attempt and says `reason`; FailLater from the event loop,
    // unless the attempt is given up first.
    void Fail(const QString& reason);
    void FailLater(const QString& reason);
    void CloseSocket();

    int fd_ = -1;
    int attempt_ = 0; // what is queued for an attempt since cancelled is dropped
    std::vector<SocketAddress> addresses_;
    std::size_t next_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    // Shared with the look-up's thread while it runs.
    std::shared_ptr<Mailbox> lookup_;
};

} // namespace ardune::live
