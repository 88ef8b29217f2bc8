// SPDX-License-Identifier: MIT
#include "live/tcp_connector.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ardune::live {

// What the look-up's thread hands over, under the lock: it posts a call to
// `receiver` while it holds the lock, and the receiver takes the answer
// under the same lock; a cancelled look-up has no receiver.
struct TcpConnector::Mailbox {
    std::mutex mutex;
    TcpConnector* receiver = nullptr;
    bool done = false;
    int error = 0; // getaddrinfo's
    std::vector<SocketAddress> addresses;
};

namespace {

// The TCP addresses of `name` with `port`, in the resolver's order; 0 or
// getaddrinfo's error. With AI_NUMERICHOST only an address written out is
// taken, without asking any name service.
int Resolve(const char* name, quint16 port, int flags, std::vector<SocketAddress>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    int error = ::getaddrinfo(name, nullptr, &hints, &list);
    if (error == EAI_BADFLAGS && (flags & AI_ADDRCONFIG)) { // a resolver without it
        hints.ai_flags = flags & ~AI_ADDRCONFIG;
        error = ::getaddrinfo(name, nullptr, &hints, &list);
    }
    if (error != 0)
        return error;
    for (const addrinfo* item = list; item; item = item->ai_next) {
        if ((item->ai_family != AF_INET && item->ai_family != AF_INET6) || item->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.address, item->ai_addr, item->ai_addrlen);
        address.size = item->ai_addrlen;
        if (item->ai_family == AF_INET)
            reinterpret_cast<sockaddr_in&>(address.address).sin_port = htons(port);
        else
            reinterpret_cast<sockaddr_in6&>(address.address).sin6_port = htons(port);
        out.push_back(address);
    }
    ::freeaddrinfo(list);
    return 0;
}

// The system's text for `error` ("Connection refused").
QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reason a look-up gives for getaddrinfo's `error`.
QString LookupError(int error)
{
    switch (error) {
    case EAI_NONAME:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return QStringLiteral("Host not found");
    default:
        return QString::fromLocal8Bit(::gai_strerror(error));
    }
}

} // namespace

void TcpConnector::Start(const QString& host, quint16 port)
{
    Cancel();
    if (Resolve(host.toLatin1().constData(), port, AI_NUMERICHOST, addresses_) != 0 || addresses_.empty())
        LookUp(host, port);
    else if (const int error = ConnectNext(0); error != 0)
        FailLater(ErrorText(error));
}

void TcpConnector::LookUp(const QString& host, quint16 port)
{
    addresses_.clear();
    const QByteArray name = QUrl::toAce(host); // a name with letters beyond ASCII in its DNS form
    if (name.isEmpty()) {
        FailLater(QStringLiteral("Invalid hostname"));
        return;
    }
    lookup_ = std::make_shared<Mailbox>();
    lookup_->receiver = this;
    try {
        std::thread([mailbox = lookup_, name, port] {
            std::vector<SocketAddress> found;
            const int error = Resolve(name.constData(), port, AI_ADDRCONFIG, found);
            const std::lock_guard lock(mailbox->mutex);
            mailbox->done = true;
            mailbox->error = error;
            mailbox->addresses = std::move(found);
            if (TcpConnector* receiver = mailbox->receiver)
                QMetaObject::invokeMethod(
                    receiver, [receiver] { receiver->TakeLookup(); }, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error& error) { // no thread to be had
        lookup_.reset();
        FailLater(QString::fromLocal8Bit(error.what()));
    }
}

void TcpConnector::TakeLookup()
{
    if (!lookup_)
        return; // cancelled
    std::unique_lock lock(lookup_->mutex);
    if (!lookup_->done)
        return; // posted by a look-up cancelled since; this one's call follows
    const int error = lookup_->error;
    std::vector<SocketAddress> found = std::move(lookup_->addresses);
    lock.unlock();
    lookup_.reset();
    if (error != 0 || found.empty()) {
        Fail(LookupError(error != 0 ? error : EAI_NONAME));
        return;
    }
    addresses_ = std::move(found);
    next_ = 0;
    if (const int failure = ConnectNext(0); failure != 0)
        Fail(ErrorText(failure));
}

int TcpConnector::ConnectNext(int error)
{
    while (next_ < addresses_.size()) {
        error = Connect(addresses_[next_++]);
        if (error == 0) {
            // Writable: the handshake is over, one way or the other.
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
            connect(notifier_, &QSocketNotifier::activated, this, &TcpConnector::Finish);
            return 0;
        }
        CloseSocket();
    }
    return error != 0 ? error : EAFNOSUPPORT;
}

int TcpConnector::Connect(const SocketAddress& target)
{
    fd_ = ::socket(target.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return errno;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target.address), target.size) != 0 && errno != EINPROGRESS)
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
        CloseSocket();
        if (const int failure = ConnectNext(error); failure != 0) // the name's next address
            Fail(ErrorText(failure));
        return;
    }
    delete notifier_;
    notifier_ = nullptr;
    const int fd = fd_;
    fd_ = -1;
    addresses_.clear();
    emit connected(fd);
}

void TcpConnector::Fail(const QString& reason)
{
    Cancel();
    emit failed(reason);
}

void TcpConnector::FailLater(const QString& reason)
{
    QTimer::singleShot(0, this, [this, reason, attempt = attempt_] {
        if (attempt == attempt_)
            Fail(reason);
    });
}

void TcpConnector::CloseSocket()
{
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void TcpConnector::Cancel()
{
    ++attempt_;
    CloseSocket();
    if (lookup_) {
        const std::lock_guard lock(lookup_->mutex);
        lookup_->receiver = nullptr; // the thread ends on its own, telling no one
    }
    lookup_.reset();
    addresses_.clear();
    next_ = 0;
}

} // namespace ardune::live
