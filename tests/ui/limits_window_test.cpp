// SPDX-License-Identifier: MIT
// Limit monitoring in the main window.
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ardune::MainWindow;
using ardune::testing::TempDir;

// The window's pictures with the samples loaded, as they were before the
// limits came: kept under tests/data/limits, written anew by running the
// tests with ARDUNE_WRITE_REFERENCE=1.
const QString kReferenceFolder = QStringLiteral(ARDUNE_TEST_DATA "/limits");

// A view of the loaded samples: a page and a chart on it.
struct View {
    const char* name; // the reference picture's file name, without ".png"
    int page;
    int channel;
    bool bars;
    bool xyz;
};

const View kViews[] = {
    {"comm-page-bars", ardune::ChannelPages::CommPage, 5, true, false},
    {"sysmgr-page-lines", ardune::ChannelPages::SysMgrPage, 15, false, false},
    {"comm-page-xyz", ardune::ChannelPages::CommPage, 91, true, true},
};

class LimitsWindow : public ::testing::Test {
protected:
    LimitsWindow() { window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string())); }
    ~LimitsWindow() override { QApplication::closeAllWindows(); }

    void LoadSamples()
    {
        window->OpenFiles({QStringLiteral(ARDUNE_SAMPLES "/pass1.kss"), QStringLiteral(ARDUNE_SAMPLES "/pass2.kss")});
    }

    // Shows `view` and grabs the whole window, menu bar included.
    QImage Grab(const View& view)
    {
        window->pages()->setCurrentIndex(view.page);
        window->chartFrame()->barCheck()->setChecked(view.bars);
        if (view.xyz)
            window->DrawXyzChart(view.channel, view.channel + 1, view.channel + 2);
        else
            window->Option1_Click(view.channel);
        QApplication::processEvents();
        return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    TempDir dir;
    std::unique_ptr<MainWindow> window;
};

// Pixels that differ between two pictures of the same size.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            differ += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
    return differ;
}

TEST_F(LimitsWindow, WithoutLimitsFileTheWindowLooksAsBefore)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    LoadSamples();
    const bool write = qEnvironmentVariableIsSet("ARDUNE_WRITE_REFERENCE");
    if (write)
        QDir().mkpath(kReferenceFolder);
    for (const View& view : kViews) {
        const QImage shot = Grab(view);
        const QString path = kReferenceFolder + QLatin1Char('/') + QLatin1String(view.name) + QStringLiteral(".png");
        if (write) {
            ASSERT_TRUE(shot.save(path)) << path.toStdString();
            continue;
        }
        const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), reference.size()) << view.name;
        EXPECT_EQ(DifferentPixels(shot, reference), 0) << view.name;
    }
}

} // namespace
