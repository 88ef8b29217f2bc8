// SPDX-License-Identifier: MIT
#include "tests/support/temp_dir.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using ardune::LiveSession;

class ViewerSettings : public ::testing::Test {
protected:
    ViewerSettings() { qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config"))); }
    // The later tests keep the settings of the whole run.
    ~ViewerSettings() override { qputenv("XDG_CONFIG_HOME", runConfig); }

    // A server remembered by an earlier version, in its own file.
    void WriteOldServer(const QString& host, int port, bool otherKey = false)
    {
        QSettings old(ardune::OldViewerSettingsPath(), QSettings::IniFormat);
        old.setValue("kissServer/host", host);
        old.setValue("kissServer/port", port);
        if (otherKey)
            old.setValue("window/other", 1);
    }

    const QByteArray runConfig = qgetenv("XDG_CONFIG_HOME");
    ardune::testing::TempDir dir;
};

TEST_F(ViewerSettings, LiveBesideConfIni)
{
    EXPECT_EQ(ardune::ViewerSettingsPath().toStdString(), dir.File("config/ardune/viewer.conf"));
    LiveSession::RememberServer({QStringLiteral("station"), 8100});
    EXPECT_TRUE(QFileInfo::exists(ardune::ViewerSettingsPath()));
    EXPECT_EQ(LiveSession::RememberedServer().host, "station");
    EXPECT_EQ(LiveSession::RememberedServer().port, 8100);
}

TEST_F(ViewerSettings, OldServerIsCarriedOverOnce)
{
    WriteOldServer("old-station", 9001);
    const auto first = LiveSession::RememberedServer();
    EXPECT_EQ(first.host, "old-station");
    EXPECT_EQ(first.port, 9001);
    EXPECT_FALSE(QFileInfo::exists(ardune::OldViewerSettingsPath()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("config/Ardune"))); // nothing else was in it

    // A server chosen since is never replaced by an old file that turns up again.
    LiveSession::RememberServer({QStringLiteral("new-station"), 8002});
    WriteOldServer("old-station", 9001, true);
    EXPECT_EQ(LiveSession::RememberedServer().host, "new-station");
    EXPECT_EQ(LiveSession::RememberedServer().port, 8002);
    // The old file keeps what is not ours to take, without the server.
    QSettings old(ardune::OldViewerSettingsPath(), QSettings::IniFormat);
    EXPECT_FALSE(old.contains("kissServer/host"));
    EXPECT_TRUE(old.contains("window/other"));
}

TEST_F(ViewerSettings, DefaultsWithoutAnyFile)
{
    EXPECT_EQ(LiveSession::RememberedServer().host, "localhost");
    EXPECT_EQ(LiveSession::RememberedServer().port, 8001);
    EXPECT_FALSE(QFileInfo::exists(ardune::OldViewerSettingsPath()));
}

// The File menu's "Merge Frames Heard Twice": off at first, remembered for the
// next start, and what the next load is told.
TEST_F(ViewerSettings, MergeFramesHeardTwiceIsRememberedAndToldToTheNextLoad)
{
    QFile capture(QString::fromStdString(dir.File("a.kss")));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.close();
    const QString path = capture.fileName();
    const auto merge = [](const ardune::MainWindow& w) { return w.findChild<QAction*>("MnuMergeCopies"); };

    auto window = std::make_unique<ardune::MainWindow>(QString::fromStdString(dir.path().string()));
    QAction* entry = merge(*window);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Merge Frames Heard Twice");
    EXPECT_TRUE(window->findChild<QMenu*>("MnuFile")->actions().contains(entry));
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    window->OpenFiles({path});
    EXPECT_FALSE(window->state().MergeKissCopies);

    entry->trigger();
    EXPECT_TRUE(entry->isChecked());
    EXPECT_FALSE(window->state().MergeKissCopies); // until the next load
    window->OpenFiles({path});
    EXPECT_TRUE(window->state().MergeKissCopies);
    EXPECT_TRUE(QSettings(ardune::ViewerSettingsPath(), QSettings::IniFormat).value("load/mergeKissCopies").toBool());

    window = std::make_unique<ardune::MainWindow>(QString::fromStdString(dir.path().string()));
    EXPECT_TRUE(merge(*window)->isChecked()); // the next start
    merge(*window)->trigger();
    window->OpenFiles({path});
    EXPECT_FALSE(window->state().MergeKissCopies);
    window = std::make_unique<ardune::MainWindow>(QString::fromStdString(dir.path().string()));
    EXPECT_FALSE(merge(*window)->isChecked());
    QApplication::closeAllWindows();
}

} // namespace
