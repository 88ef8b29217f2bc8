// SPDX-License-Identifier: MIT
// Live reception under load (a benchmark program, not a test):
//   live_bench viewer [SECONDS] [RATE] [all]   a loopback server sends RATE
//       telemetry frames a second (default 1000, for 120 s) to the viewer's
//       window on the offscreen platform; reports frames lost, the lateness of
//       a 1-ms timer (p99 and max: the event loop's longest stalls), the
//       window's turns and the memory after 30 s, at the end and at its peak.
//       "all": a limits file of 20 channels and the mission trend window open
//       besides the archive.
//   live_bench decode ARDUNE_DECODE [SECONDS]   the server sends as fast as
//       it can to ardune-decode --connect; reports records a second.
//   live_bench serve PORT RATE SECONDS   a demo server on 127.0.0.1:PORT
//       whose channels swing slowly, for looking at the window.
// Where the window's thread spends a stall, and whether it waited for a
// processor: perf, see bench/README.md.
#include "tests/support/capture_writer.h"
#include "ui/archive_controller.h"
#include "ui/live_session.h"
#include "ui/live_view.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <qcustomplot.h>

#include <malloc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

Bytes Frame(int n)
{
    ardune::capture::TelemetryFields fields;
    fields.raw[54] = n;
    fields.raw[97] = n * 37 % 5000 - 2500;
    for (int ch = 0; ch < 54; ++ch) // slow swings, so that the charts show something
        fields.raw[static_cast<std::size_t>(ch)] = 128 + static_cast<int>(90 * std::sin(n / 6.0 + ch));
    return ardune::capture::CaptureWriter().Telemetry(fields).bytes();
}

// VmRSS (resident now) or VmHWM (its peak).
double ResidentMegabytes(const std::string& field = "VmRSS:")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size())) / 1024;
    return 0;
}

// Where the memory is: the heap's bytes in use and free (kept by the
// allocator, not given back), and the debug page's characters.
std::string MemoryDetails(const ardune::MainWindow& window)
{
    const struct mallinfo2 heap = ::mallinfo2();
    const auto* page = window.findChild<QPlainTextEdit*>(QStringLiteral("Text5"));
    char text[200];
    std::snprintf(text, sizeof text, "heap %.1f MB in use, %.1f MB free, %.1f MB mapped; debug page %d lines, %d chars",
                  heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0,
                  page ? page->document()->blockCount() : 0, page ? page->document()->characterCount() : 0);
    return text;
}

// A TCP server on a loopback port, on a thread of its own: sends `rate`
// frames a second (0: as fast as it can) to its first client for `seconds`.
class PacedServer {
public:
    PacedServer(double seconds, int rate, int port = 0) : seconds_(seconds), rate_(rate)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PacedServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    quint16 port() const { return static_cast<quint16>(port_); }
    long long sent() const { return sent_; }
    bool done() const { return done_; }

private:
    void Serve()
    {
        const int peer = ::accept(fd_, nullptr, nullptr);
        if (peer < 0)
            return;
        Bytes batch;
        const Bytes one = Frame(1);
        const auto start = Clock::now();
        for (;;) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= seconds_)
                break;
            const long long due = rate_ > 0 ? static_cast<long long>(elapsed * rate_) : sent_ + 100;
            batch.clear();
            for (long long n = sent_; n < due; ++n) {
                const Bytes frame = rate_ > 0 ? Frame(static_cast<int>(n)) : one;
                batch.insert(batch.end(), frame.begin(), frame.end());
            }
            for (std::size_t off = 0; off < batch.size();) {
                const ssize_t w = ::send(peer, batch.data() + off, batch.size() - off, MSG_NOSIGNAL);
                if (w <= 0) {
                    ::close(peer);
                    done_ = true;
                    return;
                }
                off += static_cast<std::size_t>(w);
            }
            sent_ = due;
            if (rate_ > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rate_ >= 100 ? 1 : 20));
        }
        done_ = true;
        char sink[256];
        while (::recv(peer, sink, sizeof sink, 0) > 0) {
        }
        ::close(peer);
    }

    double seconds_;
    int rate_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<long long> sent_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

std::int64_t Now(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// How long the window's thread works on each event it is given (a turn of
// the event loop), by the wall clock and by that thread's processor time,
// told apart by what the turn does. A live refresh is several turns: the
// coalescing timer's (the debug page's new lines), then three queued steps
// (the oldest lines dropped, the shown record, the chart's data), then the
// chart's queued drawing; the window's painting follows in turns of its own.
class TimedApplication : public QApplication {
public:
    enum Kind { kDebugLines, kDropLines, kRecord, kChartData, kChartDrawing, kPainting, kReading, kOther, kKinds };

    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_ > 0 || !timing_)
            return QApplication::notify(receiver, event);
        const Kind kind = KindOf(receiver, event);
        const std::int64_t wall = Now(CLOCK_MONOTONIC);
        const std::int64_t cpu = Now(CLOCK_THREAD_CPUTIME_ID);
        ++depth_;
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        const float ms = static_cast<float>(Now(CLOCK_THREAD_CPUTIME_ID) - cpu) / 1e6F;
        Turns& turns = turns_[kind];
        turns.cpu.push_back(ms);
        turns.wall.push_back(static_cast<float>(Now(CLOCK_MONOTONIC) - wall) / 1e6F);
        allWall_.push_back(turns.wall.back());
        if (kind == kDebugLines)
            refreshes_.push_back(0);
        if (kind <= kChartDrawing && !refreshes_.empty())
            refreshes_.back() += ms;
        return done;
    }
    void setTiming(bool on) { timing_ = on; }

    std::string Summary() const
    {
        static const char* const names[kKinds] = {"refresh 1, debug page lines",
                                                  "refresh 2, oldest lines",
                                                  "refresh 3, shown record",
                                                  "refresh 4, chart data",
                                                  "refresh 5, chart drawing",
                                                  "painting",
                                                  "reading frames",
                                                  "anything else"};
        std::string text = "turns of the window's thread, processor time (wall max):\n";
        for (int k = 0; k < kKinds; ++k) {
            const Turns& turns = turns_[k];
            if (turns.cpu.empty())
                continue;
            char line[300];
            std::snprintf(line, sizeof line, "  %-28s %7zu turns: median %6.2f ms, p99 %6.2f, max %6.1f (%6.1f)\n",
                          names[k], turns.cpu.size(), At(turns.cpu, 0.5), At(turns.cpu, 0.99), At(turns.cpu, 1),
                          At(turns.wall, 1));
            text += line;
        }
        if (!allWall_.empty()) {
            char line[200];
            std::snprintf(line, sizeof line, "  all %zu turns, wall time: median %.2f ms, p99 %.2f, max %.1f\n",
                          allWall_.size(), At(allWall_, 0.5), At(allWall_, 0.99), At(allWall_, 1));
            text += line;
        }
        if (!refreshes_.empty()) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "  %zu live refreshes, processor time of their turns together: median %.1f ms, p90 %.1f, "
                          "p99 %.1f, max %.1f",
                          refreshes_.size(), At(refreshes_, 0.5), At(refreshes_, 0.9), At(refreshes_, 0.99),
                          At(refreshes_, 1));
            text += line;
        }
        return text;
    }

private:
    struct Turns {
        std::vector<float> cpu, wall;
    };
    static double At(std::vector<float> v, double q)
    {
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    }
    Kind KindOf(QObject* receiver, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::Timer:
            if (const auto* timer = qobject_cast<QTimer*>(receiver);
                timer && timer->isSingleShot() && timer->interval() == ardune::LiveSession::kRefreshInterval.count()) {
                nextStep_ = kDropLines;
                return kDebugLines;
            }
            return kOther;
        case QEvent::MetaCall:
            if (qobject_cast<ardune::LiveView*>(receiver) && nextStep_ <= kChartData)
                return static_cast<Kind>(nextStep_++);
            if (qobject_cast<QCustomPlot*>(receiver))
                return kChartDrawing;
            return kOther;
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Paint:
            return kPainting;
        case QEvent::SockAct:
            return kReading;
        default:
            return kOther;
        }
    }

    int depth_ = 0;
    bool timing_ = false;
    int nextStep_ = kKinds;
    Turns turns_[kKinds];
    // Milliseconds as floats: about 180,000 turns in 120 s, whose records
    // count in the memory measured (2 MB as floats).
    std::vector<float> refreshes_; // processor time of each live refresh's turns
    std::vector<float> allWall_;   // wall time of every turn
};

// A 1-ms timer on the event loop and how late each of its ticks comes: the
// loop's stalls.
class LatenessProbe {
public:
    LatenessProbe()
    {
        tick_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            lateness_.push_back(std::max(0.0, static_cast<double>(tick_.nsecsElapsed()) / 1e6 - 1.0));
            tick_.restart();
        });
        timer_.start(1);
    }
    void Stop() { timer_.stop(); }
    void Print()
    {
        std::sort(lateness_.begin(), lateness_.end());
        const double p99 = lateness_.empty() ? 0 : lateness_[lateness_.size() * 99 / 100];
        const double worst = lateness_.empty() ? 0 : lateness_.back();
        const auto over = lateness_.end() - std::upper_bound(lateness_.begin(), lateness_.end(), 16.0);
        std::printf("1-ms timer lateness: p99 %.2f ms, max %.2f ms (%zu ticks, %td of them over 16 ms)\n", p99, worst,
                    lateness_.size(), over);
    }

private:
    std::vector<double> lateness_; // ms beyond the 1-ms interval
    QElapsedTimer tick_;
    QTimer timer_;
};

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

int Viewer(int argc, char** argv, double seconds, int rate, bool everything)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const std::string folder = "/tmp/ardune-live-bench";
    std::filesystem::create_directories(folder);
    // The mission archive as the viewer keeps it (ARDUNE_BENCH_ARCHIVE=NO: without), in the bench's folder.
    for (const char* end : {"", "-wal", "-shm"})
        std::filesystem::remove(folder + "/archive.sqlite" + end);
    std::ofstream(folder + "/conf.ini") << "RECORD_PATH=" << folder << "/rec\r\nARCHIVE_PATH=" << folder
                                        << "/archive.sqlite\r\nARCHIVE="
                                        << qgetenv("ARDUNE_BENCH_ARCHIVE").toStdString() << "\r\n";
    if (everything) {
        // The counter (54) and a magnetometer axis (97) cross theirs, channel
        // 5 is yellow throughout, the others stay nominal.
        std::ofstream limits(folder + "/limits.conf");
        limits << "# ardune limits 1\n54 - - 500 800\n97 -2 -1 1 2\n5 -1 0.5 - -\n";
        for (int ch = 60; ch < 77; ++ch)
            limits << ch << " -1e6 -1e5 1e5 1e6\n";
        std::ofstream(folder + "/conf.ini", std::ios::app) << "LIMITS_PATH=" << folder << "/limits.conf\r\n";
    }
    ardune::MainWindow window(QString::fromStdString(folder));
    window.show();
    PacedServer server(seconds, rate);
    window.StartLive({QStringLiteral("127.0.0.1"), server.port()});
    if (everything)
        window.archive()->ShowMissionTrend();

    app.setTiming(true);
    LatenessProbe probe;
    double memoryAt30 = 0;
    std::string detailsAt30;
    QTimer::singleShot(30'000, [&] {
        memoryAt30 = ResidentMegabytes();
        detailsAt30 = MemoryDetails(window);
    });
    // From 30 s on, every 5 s: the least and the most, so that a saw tooth
    // (the debug page's text buffer, freed in steps) is told from growth.
    std::vector<double> memoryAfter30;
    QTimer memoryTimer;
    QObject::connect(&memoryTimer, &QTimer::timeout, [&] {
        if (memoryAt30 > 0)
            memoryAfter30.push_back(ResidentMegabytes());
    });
    memoryTimer.start(5000);
    const auto start = Clock::now();
    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, [&] {
        const auto& client = window.liveSession()->client();
        if (server.done() && (client.recordCount() >= server.sent() ||
                              Clock::now() - start > std::chrono::duration<double>(seconds + 10)))
            app.quit();
    });
    finish.start(100);
    app.exec();
    app.setTiming(false);
    probe.Stop();

    const long long received = window.liveSession()->client().recordCount();
    std::printf("viewer: %lld frames sent at %d/s for %.0f s, %lld received, %lld lost\n", server.sent(), rate, seconds,
                received, server.sent() - received);
    probe.Print();
    std::printf("memory: %.1f MB after 30 s, %.1f MB at the end, %.1f MB at its peak\n", memoryAt30,
                ResidentMegabytes(), ResidentMegabytes("VmHWM:"));
    if (!memoryAfter30.empty())
        std::printf("  every 5 s after 30 s: %.1f MB to %.1f MB\n",
                    *std::min_element(memoryAfter30.begin(), memoryAfter30.end()),
                    *std::max_element(memoryAfter30.begin(), memoryAfter30.end()));
    std::printf("  after 30 s: %s\n  at the end: %s\n", detailsAt30.c_str(), MemoryDetails(window).c_str());
    // The allocator's own account, arena by arena (the window's thread and
    // each other thread that allocates), for a closer look.
    if (const QByteArray path = qgetenv("ARDUNE_BENCH_MALLOC_INFO"); !path.isEmpty())
        if (FILE* info = std::fopen(path.constData(), "w")) {
            ::malloc_info(0, info);
            std::fclose(info);
        }
    ::malloc_trim(0);
    std::printf("  at the end after malloc_trim: %.1f MB\n", ResidentMegabytes());
    std::printf("%s\n", app.Summary().c_str());
    std::printf("load average at the end: %s\n", Load().c_str());
    window.DisconnectFromKissServer();
    return 0;
}

int Decode(const std::string& program, double seconds)
{
    PacedServer server(seconds, 0);
    const std::string csv = "/tmp/ardune-live-bench.csv";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string address = "127.0.0.1:" + std::to_string(server.port());
        const std::string duration = std::to_string(seconds + 1);
        ::execl(program.c_str(), program.c_str(), "--connect", address.c_str(), "--csv", csv.c_str(), "--for",
                duration.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(csv);
    long long lines = 0;
    std::string line;
    while (std::getline(in, line))
        ++lines;
    std::printf("ardune-decode: %lld frames sent in %.0f s, %lld records written: %.0f records/s\n", server.sent(),
                seconds, lines - 1, (lines - 1) / seconds);
    std::printf("load average at the end: %s\n", Load().c_str());
    std::remove(csv.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "viewer")
        return Viewer(argc, argv, argc > 2 ? std::stod(argv[2]) : 120, argc > 3 ? std::stoi(argv[3]) : 1000,
                      argc > 4 && std::string(argv[4]) == "all");
    if (mode == "serve" && argc > 4) {
        PacedServer server(std::stod(argv[4]), std::stoi(argv[3]), std::stoi(argv[2]));
        while (!server.done())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
    if (mode == "decode" && argc > 2)
        return Decode(argv[2], argc > 3 ? std::stod(argv[3]) : 20);
    std::fprintf(
        stderr,
        "usage: live_bench viewer [SECONDS] [RATE] [all] | decode ARDUNE_DECODE [SECONDS] | serve PORT RATE SECONDS\n");
    return 2;
}
