// SPDX-License-Identifier: MIT
// Writes telemetry frames for the software-TNC chain test: one monitor-format
// line per file (frame_001.txt, ...; no line end, which the packet generator
// would keep as a byte), and the same frames as the TNC serves them, in a
// capture without timestamps (sent.kss). With --free-port it prints a free
// loopback TCP port instead.
#include "tests/support/capture_writer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A loopback TCP port nobody listens on, below 49152 (direwolf takes no
// higher port), starting from a place of its own per process.
int FreePort()
{
    constexpr int kFirst = 20000;
    constexpr int kLast = 49151;
    const int start = kFirst + static_cast<int>(::getpid()) % (kLast - kFirst);
    for (int i = 0; i <= kLast - kFirst; ++i) {
        const int port = kFirst + (start - kFirst + i) % (kLast - kFirst + 1);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return -1;
}

// The 263-byte frame number n: an AX.25 UI frame from ARDUNE to CQ whose 246
// information bytes are mostly printable (the generator reads about 400
// characters a line), with a few bytes that KISS must escape and some of
// every other kind.
ardune::capture::Bytes TncFrame(int n)
{
    ardune::capture::Bytes frame = ardune::capture::EncodeTelemetryFrame({});
    frame[14] = 0xE1; // source SSID byte and PID as the TNC delivers them
    frame[15] = 0x03;
    frame[16] = 0xF0;
    std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(n) * 7919u;
    for (std::size_t i = 17; i < frame.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::uint8_t b = static_cast<std::uint8_t>(0x20 + x % 95);
        frame[i] = b == '<' ? '(' : b;
    }
    frame[17] = 'E';
    frame[18] = 0x00;
    const std::size_t specials[] = {29, 30, 31, 32, 60 + static_cast<std::size_t>(n % 50), 120, 150, 200, 240};
    const std::uint8_t values[] = {10, 0, 0, static_cast<std::uint8_t>(n), 0xC0, 0xDB, 0xDC, 0xFF, 0x80};
    for (std::size_t i = 0; i < std::size(specials); ++i)
        frame[specials[i]] = values[i];
    return frame;
}

std::string MonitorLine(const ardune::capture::Bytes& frame)
{
    std::string line = "ARDUNE>CQ:";
    for (std::size_t i = 17; i < frame.size(); ++i) {
        const std::uint8_t b = frame[i];
        if (b >= 0x20 && b < 0x7F && b != '<') {
            line += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<0x%02x>", b);
            line += hex;
        }
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--free-port") {
        const int port = FreePort();
        std::printf("%d\n", port);
        return port > 0 ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tnc_frames DIR COUNT | --free-port\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = std::stoi(argv[2]);
    ardune::capture::CaptureWriter capture;
    for (int n = 1; n <= count; ++n) {
        const ardune::capture::Bytes frame = TncFrame(n);
        capture.Frame(frame);
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.txt", n);
        std::ofstream(dir + name, std::ios::binary) << MonitorLine(frame);
    }
    capture.Save(dir + "/sent.kss");
    return 0;
}
