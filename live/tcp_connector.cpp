// SPDX-License-Identifier: MIT
#include "live/tcp_connector.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ardune::live {
namespace {

// The socket address of address:port; its size, 0 for an unusable address.
socklen_t ToSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage& out)
{
    out = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& in = reinterpret_cast<sockaddr_in&>(out);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof in;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        in6.sin6_scope_id = static_cast<std::uint32_t>(address.scopeId().toUInt());
        return sizeof in6;
    }
    return 0;
}

} // namespace

void TcpConnector::Start(const QHostAddress& address, quint16 port)
{
    Cancel();
    sockaddr_storage target;
    const socklen_t size = ToSockaddr(address, port, target);
    const int error = size == 0 ? EAFNOSUPPORT : Connect(target, size);
    if (error != 0) {
        Cancel();
        QTimer::singleShot(0, this, [this, error, attempt = attempt_] {
            if (attempt == attempt_)
                emit failed(QString::fromLocal8Bit(std::strerror(error)));
        });
        return;
    }
    // Writable: the handshake is over, one way or the other.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TcpConnector::Finish);
}

int TcpConnector::Connect(const sockaddr_storage& target, socklen_t size)
{
    fd_ = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return errno;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), size) != 0 && errno != EINPROGRESS)
        return errno;
    return 0;
}

void TcpConnector::Finish()
{
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    // A reset comes only after the handshake: the connection was made.
    if (error != 0 && error != ECONNRESET && error != EPIPE) {
        Fail(error);
        return;
    }
    delete notifier_;
    notifier_ = nullptr;
    const int fd = fd_;
    fd_ = -1;
    emit connected(fd);
}

void TcpConnector::Fail(int error)
{
    Cancel();
    emit failed(QString::fromLocal8Bit(std::strerror(error)));
}

void TcpConnector::Cancel()
{
    ++attempt_;
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace ardune::live
