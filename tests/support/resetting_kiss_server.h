// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ardune::testing {

// A KISS server on a free loopback port, on a thread of its own, that sends
// `bytes` to each of its first `connections` clients and at once closes the
// connection with a reset (SO_LINGER 0): no FIN, nothing more to read.
class ResettingKissServer {
public:
    ResettingKissServer(std::vector<std::uint8_t> bytes, int connections) : bytes_(std::move(bytes))
    {
        fd_ = ardune::test::ListenOnLoopback(port_);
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
    std::uint16_t port() const { return port_; }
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
    std::uint16_t port_ = 0;
    std::atomic<int> served_{0};
    std::thread thread_;
};

} // namespace ardune::testing
