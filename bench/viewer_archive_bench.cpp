// SPDX-License-Identifier: MIT
// The viewer's event loop while it loads a 1000-frame capture, with the
// mission archive off and on: the lateness of a 1 ms timer (max and p99 over
// the load and the 500 ms after it, when the archive's thread imports), the
// load's own time, and how long the archive took to have the file in.
//
//   viewer_archive_bench [ROUNDS] [aa|limits]
//
// "aa" switches the archive off in both halves: the difference between them
// is then the machine's noise, to judge the real run's difference by.
// "limits" switches the limits on too where the archive is (a limits file of
// 20 channels, some crossed), so that the halves are everything off and
// everything on.
// Every round loads a capture of its own (new frames for the archive), in a
// fresh window; archive and settings live in a temporary folder.
#include "tests/support/capture_writer.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 1000;
constexpr int kSettleMs = 500;

std::string WriteCapture(const QString& folder, int round)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < kFrames; ++i) {
        fields.raw[54] = round * kFrames + i;
        fields.raw[97] = i * 37 % 5000 - 2500;
        const int s = round * kFrames + i;
        capture
            .Timestamp("2026-03-" + std::to_string(10 + s / 86400 % 18) + " " + std::to_string(10 + s / 3600 % 14) +
                       ":" + std::to_string(10 + s / 60 % 50) + ":" + std::to_string(10 + s % 50))
            .Telemetry(fields);
    }
    const std::string path = (folder + QStringLiteral("/round%1.kss").arg(round)).toStdString();
    capture.Save(path);
    return path;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Figures {
    std::vector<double> latenessMs;  // every tick of every round
    std::vector<double> afterLoadMs; // the ticks after the load, while the archive imports
    std::vector<double> loadMs;
    std::vector<double> loadCpuMs; // the window's thread's processor time during the load
    std::vector<double> importMs;  // load's end to the archive's having the file
};

// One load in a fresh window, a 1 ms timer ticking from before it to
// kSettleMs after it.
void Round(const QString& programFolder, const std::string& capture, bool archive, Figures& figures)
{
    ardune::MainWindow window(programFolder);
    window.setOpenDialog([&capture](QWidget*) {
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen, {QString::fromStdString(capture)}};
    });
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 loadEnd = -1; // on the clock
    qint64 archived = -1;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double late = std::max(0.0, static_cast<double>(now - last) / 1e6 - 1.0);
        figures.latenessMs.push_back(late);
        if (loadEnd >= 0 && last >= loadEnd)
            figures.afterLoadMs.push_back(late);
        if (archive && loadEnd >= 0 && archived < 0 &&
            window.archive()->keeper()->WaitIdle(std::chrono::milliseconds(0)))
            archived = now;
        last = now;
    });
    QEventLoop loop;
    QTimer::singleShot(20, &window, [&] {
        QElapsedTimer load;
        const double cpuStart = ThreadCpuMs();
        load.start();
        window.LoadKissFiles();
        figures.loadMs.push_back(static_cast<double>(load.nsecsElapsed()) / 1e6);
        figures.loadCpuMs.push_back(ThreadCpuMs() - cpuStart);
        loadEnd = clock.nsecsElapsed();
        QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
    });
    tick.start();
    last = clock.nsecsElapsed();
    loop.exec();
    tick.stop();
    if (archive) {
        window.archive()->keeper()->WaitIdle(std::chrono::seconds(60));
        figures.importMs.push_back(static_cast<double>((archived < 0 ? clock.nsecsElapsed() : archived) - loadEnd) /
                                   1e6);
    }
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void Print(const char* name, const Figures& f)
{
    std::printf("%-12s lateness max %7.2f ms  p99 %6.2f ms (%zu ticks); after the load max %6.2f ms  p99 %5.2f ms;"
                "  load median %7.2f ms  max %7.2f ms  processor median %7.2f ms",
                name, Percentile(f.latenessMs, 1.0), Percentile(f.latenessMs, 0.99), f.latenessMs.size(),
                Percentile(f.afterLoadMs, 1.0), Percentile(f.afterLoadMs, 0.99), Percentile(f.loadMs, 0.5),
                Percentile(f.loadMs, 1.0), Percentile(f.loadCpuMs, 0.5));
    if (!f.importMs.empty())
        std::printf("  archive in after %7.2f ms (median)", Percentile(f.importMs, 0.5));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    // A program folder each: conf.ini switches the archive off in one.
    const QString off = home.path() + QStringLiteral("/off");
    const QString on = home.path() + QStringLiteral("/on");
    QDir().mkpath(off);
    QDir().mkpath(on);
    std::ofstream((off + QStringLiteral("/conf.ini")).toStdString()) << "ARCHIVE=NO\r\n";
    const bool sameTwice = argc > 2 && std::string(argv[2]) == "aa";
    const bool limits = argc > 2 && std::string(argv[2]) == "limits";
    if (sameTwice)
        std::ofstream((on + QStringLiteral("/conf.ini")).toStdString()) << "ARCHIVE=NO\r\n";
    if (limits) {
        // The counter (54) and a magnetometer axis (97) cross theirs, the
        // refreshed channel 5 is yellow throughout, the others stay nominal.
        const std::string limitsPath = (on + QStringLiteral("/limits.conf")).toStdString();
        std::ofstream file(limitsPath);
        file << "# ardune limits 1\n54 - - 500 800\n97 -2 -1 1 2\n5 -1 0.5 - -\n";
        for (int ch = 60; ch < 77; ++ch)
            file << ch << " -1e6 -1e5 1e5 1e6\n";
        std::ofstream((on + QStringLiteral("/conf.ini")).toStdString()) << "LIMITS_PATH=" << limitsPath << "\r\n";
    }
    std::vector<std::string> captures;
    for (int r = 0; r < 2 * rounds; ++r)
        captures.push_back(WriteCapture(home.path(), r));

    Figures without, with;
    // Alternating, the first of each pair in turn (the second of a pair is
    // slower, archive or not), so that both see the same machine.
    for (int r = 0; r < rounds; ++r) {
        const std::string& first = captures[static_cast<std::size_t>(2 * r)];
        const std::string& second = captures[static_cast<std::size_t>(2 * r + 1)];
        if (r % 2 == 0) {
            Round(off, first, false, without);
            Round(on, second, true, with);
        } else {
            Round(on, first, true, with);
            Round(off, second, false, without);
        }
    }
    std::printf("%d rounds of a %d-frame load, 1 ms timer, %d ms after each load\n", rounds, kFrames, kSettleMs);
    Print("archive off", without);
    Print(sameTwice ? "off again" : limits ? "archive+lim" : "archive on", with);
    return 0;
}
