// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace ardune::testing {

// A KISS server on a free loopback port, in the test's own event loop, that
// keeps every client connection.
class KissTestServer {
public:
    static constexpr int kWaitMs = 5000;

    KissTestServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection())
                peers_.append(peer);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // The n-th connection (1 = the first), once it is there.
    QTcpSocket* peer(int n)
    {
        if (!QTest::qWaitFor([&] { return peers_.size() >= n; }, kWaitMs))
            return nullptr;
        return peers_[n - 1];
    }
    static void Send(QTcpSocket* peer, std::span<const std::uint8_t> bytes)
    {
        peer->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        peer->flush();
    }

private:
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> peers_;
};

// A KISS server on a free loopback port, on a thread of its own, that sends
// `bytes` to each of its first `connections` clients and at once closes the
// connection with a reset (SO_LINGER 0): no FIN, nothing more to read.
class ResettingKissServer {
public:
    ResettingKissServer(std::vector<std::uint8_t> bytes, int connections) : bytes_(std::move(bytes))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, connections] {
            for (int i = 0; i < connections; ++i)
                if (!ServeOne())
                    return;
        });
    }
    ~ResettingKissServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    quint16 port() const { return static_cast<quint16>(port_); }
    int served() const { return served_.load(); }

private:
    bool ServeOne()
    {
        const int peer = ::accept(fd_, nullptr, nullptr);
        if (peer < 0)
            return false;
        for (std::size_t sent = 0; sent < bytes_.size();) {
            const ssize_t n = ::send(peer, bytes_.data() + sent, bytes_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        const linger reset{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(peer);
        ++served_;
        return true;
    }

    std::vector<std::uint8_t> bytes_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<int> served_{0};
    std::thread thread_;
};

} // namespace ardune::testing
