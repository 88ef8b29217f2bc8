// SPDX-License-Identifier: MIT
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <sys/socket.h>

class QSocketNotifier;

namespace ardune::live {

// Makes one TCP connection without waiting, and hands over its descriptor.
// The connection is made here rather than by QTcpSocket because a socket
// that is reset before QTcpSocket looks at it is silently connected again,
// and the data that came before the reset are lost; here they stay in the
// descriptor handed over.
class TcpConnector : public QObject {
    Q_OBJECT
public:
    explicit TcpConnector(QObject* parent = nullptr) : QObject(parent) {}
    ~TcpConnector() override { Cancel(); }

    // Starts connecting to address:port; connected or failed follows, from
    // the event loop (never from within Start).
    void Start(const QHostAddress& address, quint16 port);
    // Gives up the attempt in progress, if any; no signal follows.
    void Cancel();

signals:
    // The connection is made (it may have been closed or reset since, with
    // its data still to read); the receiver owns `fd`.
    void connected(int fd);
    // No connection: the system's reason ("Connection refused").
    void failed(const QString& reason);

private:
    // Creates the socket and starts the handshake; 0 or the system's error.
    int Connect(const sockaddr_storage& target, socklen_t size);
    void Finish();
    void Fail(int error);

    int fd_ = -1;
    int attempt_ = 0; // a failure queued for an attempt since cancelled is dropped
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace ardune::live
