// SPDX-License-Identifier: MIT
// The pictures of the X-Y plot and the pass overlay in docs/, grabbed from
// the viewer's own windows (offscreen: QT_QPA_PLATFORM=offscreen):
//   plot_pictures magnetometer FOLDER OUT.png
//     the samples pass1.kss and pass2.kss of FOLDER loaded, Magn X against
//     Magn Y with equal axes, record 30 on show;
//   plot_pictures mission FOLDER XY.png OVERLAY.png
//     the viewer started in FOLDER (its conf.ini names the archive and the
//     limits); the mission trend's whole mission in the X-Y plot, then the
//     last four days' passes overlaid. The plots' channels are those the
//     viewer remembers (XDG_CONFIG_HOME's viewer.conf).
#include "ui/archive_controller.h"
#include "ui/main_window.h"
#include "ui/plots/overlay_window.h"
#include "ui/plots/plots_controller.h"
#include "ui/plots/xy_window.h"
#include "ui/trend/trend_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Lets the windows work until `done`, for at most `seconds`.
bool WaitFor(const std::function<bool()>& done, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > seconds * 1000)
            return false;
        QTest::qWait(50);
    }
    QTest::qWait(300);
    return true;
}

bool Save(QWidget* window, const char* path)
{
    window->repaint();
    const bool saved = window->grab().save(QString::fromLocal8Bit(path));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path);
    return saved;
}

int Magnetometer(const QString& folder, const char* out)
{
    ardune::MainWindow window(folder);
    window.show();
    window.OpenFiles({folder + QStringLiteral("/pass1.kss"), folder + QStringLiteral("/pass2.kss")});
    window.findChild<QScrollBar*>(QStringLiteral("HScroll1"))->setValue(30);
    window.ShowXyPlot();
    ardune::XyWindow* xy = window.plots()->xyWindow();
    xy->resize(820, 700);
    xy->setSlots(97, 98);
    xy->findChild<QCheckBox*>(QStringLiteral("XyEqualAxes"))->setChecked(true);
    QTest::qWait(300);
    xy->ResetView();
    return Save(xy, out) ? 0 : 1;
}

int Mission(const QString& folder, const char* xyOut, const char* overlayOut)
{
    ardune::MainWindow window(folder);
    window.show();
    window.archive()->ShowMissionTrend();
    ardune::TrendWindow* trend = window.archive()->trendWindow();
    if (!WaitFor([trend] { return trend->wholeMission().has_value(); }, 60))
        return 1;
    trend->ShowWholeMission();
    QTest::qWait(500);
    trend->PlotTheseRecords();
    ardune::PlotsController* plots = window.plots();
    if (!WaitFor([plots] { return !plots->reading(); }, 300))
        return 1;
    ardune::XyWindow* xy = plots->xyWindow();
    xy->resize(900, 640);
    QTest::qWait(300);
    xy->ResetView();
    if (!Save(xy, xyOut))
        return 1;

    const ardune::TrendSpan whole = *trend->wholeMission();
    trend->ShowSpan({whole.toMs - 4 * 86400 * 1000LL, whole.toMs});
    QTest::qWait(500);
    trend->OverlayThesePasses();
    if (!WaitFor([plots] { return !plots->reading(); }, 120))
        return 1;
    ardune::OverlayWindow* overlay = plots->overlayWindow();
    overlay->resize(900, 640);
    QTest::qWait(300);
    overlay->ResetView();
    return Save(overlay, overlayOut) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "magnetometer") == 0)
        return Magnetometer(QString::fromLocal8Bit(argv[2]), argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "mission") == 0)
        return Mission(QString::fromLocal8Bit(argv[2]), argv[3], argv[4]);
    std::fprintf(stderr, "usage: plot_pictures magnetometer FOLDER OUT.png\n"
                         "       plot_pictures mission FOLDER XY.png OVERLAY.png\n");
    return 2;
}
