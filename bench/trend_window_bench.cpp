// SPDX-License-Identifier: MIT
// The mission trend window on a big archive: the time from choosing a
// channel to its first picture, and over random zoom and pan steps sent as
// mouse events, the time from the event to the end of the replot of the
// answer (median, p95, max).
//
//   trend_window_bench [--derived FILE] ARCHIVE [STEPS] [SEED] [PICTURE.png]
//
// With --derived, the window charts the file's first derived channel while
// the summaries of all its channels are made in a new cache (in a temporary
// XDG_CACHE_HOME) on the window's worker, between its queries: the steps are
// timed meanwhile, and the time the cache took is printed.
//
// The archive's trend summaries are brought up to date before the window
// opens, and the archive is read once (warm cache), so that the figures are
// the window's and its queries', not the disk's. PICTURE.png, when given,
// receives the window with the whole mission of channel 1.
#include "archive/archive.h"
#include "core/passes.h"
#include "derived/derived_file.h"
#include "ui/trend/trend_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <qcustomplot.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using ardune::TrendSpan;
using ardune::TrendWindow;

struct Stats {
    double median = 0, p95 = 0, max = 0;
};

Stats StatsOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const auto at = [&v](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.95), v.back()};
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

void SendWheel(QWidget* w, QPoint pos, int notches)
{
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

// Runs the event loop until the answer to the newest query is drawn; the
// time it was drawn, or -1 after 20 s.
qint64 WaitDrawn(TrendWindow& window, const QElapsedTimer& clock, const qint64& drawnAt, qint64 after)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
        if (window.lastQuery().generation > after && window.shown().query.generation == window.lastQuery().generation)
            return drawnAt;
    }
    (void)clock;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string derivedPath;
    if (argc > 2 && std::string(argv[1]) == "--derived") {
        derivedPath = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: trend_window_bench [--derived FILE] ARCHIVE [STEPS] [SEED] [PICTURE.png]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A cache of the derived summaries made from nothing, not the user's.
    const QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    std::shared_ptr<const ardune::DerivedFile> derived;
    if (!derivedPath.empty()) {
        derived = std::make_shared<const ardune::DerivedFile>(ardune::ReadDerivedFile(derivedPath));
        if (!derived->error.empty() || derived->channels.empty()) {
            std::fprintf(stderr, "%s: %s\n", derivedPath.c_str(),
                         derived->error.empty() ? "no derived channels" : derived->error.c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    const std::string path = argv[1];
    const int steps = argc > 2 ? std::atoi(argv[2]) : 200;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;

    {
        ardune::archive::Status status;
        auto archive = ardune::archive::Archive::Open(path, status);
        if (!status.ok()) {
            std::fprintf(stderr, "%s\n", status.message.c_str());
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        status = archive->UpdateTrendSummaries();
        ardune::archive::TrendExtent extent;
        archive->Extent(extent);
        std::printf("archive: %lld records; summaries brought up to date in %lld ms\n",
                    static_cast<long long>(extent.records), static_cast<long long>(clock.elapsed()));
        // Warm the cache: the whole trend of a channel once.
        if (extent.firstMs && extent.lastMs) {
            ardune::archive::TrendAnswer answer;
            archive->Trend({1, *extent.firstMs, *extent.lastMs, 1000}, answer);
        }
    }

    TrendWindow window(QString::fromStdString(path));
    window.resize(1200, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QElapsedTimer clock;
    clock.start();
    qint64 drawnAt = 0;
    QObject::connect(&window, &TrendWindow::drawn, [&clock, &drawnAt] { drawnAt = clock.nsecsElapsed(); });
    while (!window.wholeMission() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!window.wholeMission()) {
        std::fprintf(stderr, "no extent\n");
        return 1;
    }

    // Choosing a channel: first picture of the whole mission.
    std::printf("first picture after choosing a channel (whole mission):\n");
    for (const int channel : {1, 15, 45, 97}) {
        if (derived)
            break;
        const qint64 generation = window.lastQuery().generation;
        const qint64 start = clock.nsecsElapsed();
        window.setChannels({channel});
        const qint64 end = WaitDrawn(window, clock, drawnAt, generation);
        std::printf("  channel %2d: %7.1f ms (%lld records, %zu bands)\n", channel,
                    end < 0 ? -1.0 : static_cast<double>(end - start) / 1e6,
                    static_cast<long long>(window.shown().answers.at(0).answer.count),
                    window.shown().answers.at(0).answer.bands.size());
    }

    // The derived channels: their cache made from now on, between the
    // steps' queries.
    int charted = 1;
    qint64 derivedStart = 0, derivedDone = -1;
    const auto derivedMade = [&] {
        if (derived && derivedDone < 0 && window.derivedDone() == 1.0)
            derivedDone = clock.nsecsElapsed();
    };
    if (derived) {
        charted = ardune::kChannelCount + derived->channels.front().id - 1;
        derivedStart = clock.nsecsElapsed();
        window.setDerived({derived, ardune::kDefaultPassGapMinutes});
        std::printf("charting %s with %zu derived channels being summed\n", derived->channels.front().name.c_str(),
                    derived->channels.size());
    }
    const qint64 before = window.lastQuery().generation;
    window.setChannels({charted});
    WaitDrawn(window, clock, drawnAt, before);
    if (argc > 4)
        window.grab().save(QString::fromLocal8Bit(argv[4]));
    QWidget* plot = window.plot();
    const QRect area = window.plot()->axisRect()->rect();
    std::mt19937 random(seed);
    std::vector<double> times;
    std::vector<double> replots; // of them the replot of the answer
    struct Step {
        double ms;
        qint64 spanMs;
        std::int64_t records;
        bool wheel;
    };
    std::vector<Step> slowest;
    int recordAnswers = 0, zooms = 0, pans = 0;
    const ardune::TrendSpan whole = *window.wholeMission();
    const double wholeMs = static_cast<double>(whole.toMs - whole.fromMs);
    while (static_cast<int>(times.size()) < steps) {
        const TrendSpan view = window.visibleSpan();
        const double size = static_cast<double>(view.toMs - view.fromMs);
        const int x = area.left() + static_cast<int>(random() % static_cast<unsigned>(area.width()));
        const QPoint at(x, area.center().y());
        int kind = static_cast<int>(random() % 4); // 0 in, 1 out, 2 pan left, 3 pan right
        if (size > wholeMs * 0.7 && kind == 1)
            kind = 0;
        if (size < 600000 && kind == 0)
            kind = 1;
        const qint64 generation = window.lastQuery().generation;
        const qint64 start = clock.nsecsElapsed();
        if (kind <= 1) {
            SendWheel(plot, at, kind == 0 ? 1 + static_cast<int>(random() % 3) : -1 - static_cast<int>(random() % 3));
        } else {
            const int distance = 40 + static_cast<int>(random() % 300);
            const QPoint to(std::clamp(x + (kind == 2 ? -distance : distance), area.left(), area.right()), at.y());
            SendMouse(plot, QEvent::MouseButtonPress, at);
            SendMouse(plot, QEvent::MouseMove, to);
            SendMouse(plot, QEvent::MouseButtonRelease, to);
        }
        // A step that changed nothing (the whole mission already, or its
        // edge) asks nothing.
        QCoreApplication::processEvents();
        if (window.lastQuery().generation == generation)
            continue;
        const qint64 end = WaitDrawn(window, clock, drawnAt, generation);
        if (end < 0) {
            std::fprintf(stderr, "no answer within 20 s\n");
            return 1;
        }
        derivedMade();
        times.push_back(static_cast<double>(end - start) / 1e6);
        slowest.push_back({times.back(), window.lastQuery().toMs - window.lastQuery().fromMs,
                           window.shown().answers.at(0).answer.count, kind <= 1});
        ++(kind <= 1 ? zooms : pans);
        replots.push_back(window.plot()->replotTime());
        recordAnswers += window.shown().answers.at(0).answer.eachRecord ? 1 : 0;
    }
    const bool madeDuringSteps = derivedDone >= 0;
    while (derived && derivedDone < 0 && clock.nsecsElapsed() - derivedStart < 3600e9) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        derivedMade();
    }
    if (derived)
        std::printf("derived summaries (%zu channels) made in %.1f s (%s the steps)\n", derived->channels.size(),
                    static_cast<double>(derivedDone - derivedStart) / 1e9, madeDuringSteps ? "during" : "after");
    const Stats s = StatsOf(times);
    std::printf("%d zoom/pan steps (%d wheel, %d drag; %d answered with each record), event to replot done:\n", steps,
                zooms, pans, recordAnswers);
    std::printf("  median %.1f ms, p95 %.1f ms, max %.1f ms\n", s.median, s.p95, s.max);
    const Stats r = StatsOf(replots);
    std::printf("  of which the replot: median %.1f ms, p95 %.1f ms, max %.1f ms\n", r.median, r.p95, r.max);
    std::sort(slowest.begin(), slowest.end(), [](const Step& a, const Step& b) { return a.ms > b.ms; });
    std::printf("slowest steps:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(slowest.size(), 8); ++i)
        std::printf("  %7.1f ms  %s, span %.3f h, %lld records\n", slowest[i].ms, slowest[i].wheel ? "wheel" : "drag",
                    static_cast<double>(slowest[i].spanMs) / 3.6e6, static_cast<long long>(slowest[i].records));
    return 0;
}
