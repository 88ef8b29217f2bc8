// SPDX-License-Identifier: MIT
// Pictures of the mission trend window at every zoom step from the whole
// mission down to a few minutes about one moment (such as the one extreme
// record make_mission writes), with the highest value each step's answer
// holds: the record must stay on screen all the way.
//   trend_zoom_pictures ARCHIVE CHANNEL "YYYY-MM-DD HH:MM:SS" FOLDER
// (offscreen: QT_QPA_PLATFORM=offscreen)
#include "core/utc_time.h"
#include "ui/trend/trend_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: trend_zoom_pictures ARCHIVE CHANNEL \"YYYY-MM-DD HH:MM:SS\" FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const int channel = std::atoi(argv[2]);
    const auto centre = ardune::UtcSeconds(argv[3]);
    if (!centre) {
        std::fprintf(stderr, "not a UTC time: %s\n", argv[3]);
        return 2;
    }
    const qint64 centreMs = *centre * 1000;
    ardune::TrendWindow window(QString::fromLocal8Bit(argv[1]));
    window.resize(1100, 640);
    window.show();
    window.setChannels({channel});
    const auto waitDrawn = [&window] {
        QElapsedTimer clock;
        clock.start();
        const qint64 asked = window.lastQuery().generation;
        while ((asked == 0 || window.shown().query.generation < window.lastQuery().generation) &&
               clock.elapsed() < 120000)
            QTest::qWait(10);
    };
    QElapsedTimer clock;
    clock.start();
    while (!window.wholeMission() && clock.elapsed() < 120000)
        QTest::qWait(10);
    if (!window.wholeMission()) {
        std::fprintf(stderr, "no records in the archive\n");
        return 1;
    }
    const ardune::TrendSpan whole = *window.wholeMission();
    qint64 half = std::max(centreMs - whole.fromMs, whole.toMs - centreMs);
    for (int step = 0; half >= 60000; ++step, half /= 2) {
        if (step > 0)
            window.ShowSpan({centreMs - half, centreMs + half});
        else
            window.ShowWholeMission();
        QTest::qWait(20);
        waitDrawn();
        double highest = -std::numeric_limits<double>::infinity();
        for (const auto& a : window.shown().answers) {
            for (const auto& band : a.answer.bands)
                highest = std::max(highest, band.max);
            for (const auto& record : a.answer.records)
                highest = std::max(highest, record.value);
        }
        char name[64];
        std::snprintf(name, sizeof name, "/step%02d.png", step);
        window.grab().save(QString::fromLocal8Bit(argv[4]) + QString::fromLatin1(name));
        const auto span = window.visibleSpan();
        std::printf("step %2d: %10.3f h shown, %s, highest %g\n", step, (span.toMs - span.fromMs) / 3.6e6,
                    window.shown().answers.empty()                ? "nothing"
                    : window.shown().answers[0].answer.eachRecord ? "each record"
                                                                  : "bands",
                    highest);
    }
    return 0;
}
