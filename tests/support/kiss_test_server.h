// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <cstdint>
#include <span>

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

} // namespace ardune::testing
