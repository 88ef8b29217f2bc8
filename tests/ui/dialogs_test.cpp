// SPDX-License-Identifier: MIT
// The size the viewer's dialogs open at.
#include "tests/support/temp_dir.h"
#include "ui/batch_loader.h"
#include "ui/chart/chart_menu.h"
#include "ui/connect_dialog.h"
#include "ui/limit_monitor.h"
#include "ui/viewer_settings.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Runs `show`, which opens a modal dialog, and hands the dialog to `look`
// once it is up; then cancels it.
void WhenShown(const std::function<void()>& show, const std::function<void(QDialog&)>& look)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        look(*dialog);
        seen = true;
        dialog->reject();
    });
    show();
    EXPECT_TRUE(seen);
}

// The open dialogs start in the folder of the captures opened last, also
// after the limits file was opened from another folder and in a later run
// (the folder is in the settings file, not in the process).
TEST(Dialogs, OpenDialogsStartInTheCapturesFolder)
{
    const ardune::testing::TempDir dir;
    std::filesystem::create_directories(dir.File("captures"));
    std::filesystem::create_directories(dir.File("limits"));
    std::ofstream(dir.File("captures/pass1.kss")) << "";
    std::ofstream(dir.File("limits/limits.conf")) << "";
    const QString captures = QString::fromStdString(dir.File("captures"));
    const auto choose = [](const QString& file) {
        QTimer::singleShot(0, [file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(QFileInfo(file).absolutePath());
            dialog->selectFile(QFileInfo(file).fileName());
            static_cast<QDialog*>(dialog)->accept(); // as the Open button does
        });
    };
    choose(captures + "/pass1.kss");
    ASSERT_EQ(ardune::RunOpenKissDialog(nullptr).files, QStringList{captures + "/pass1.kss"});
    choose(QString::fromStdString(dir.File("limits/limits.conf")));
    ASSERT_FALSE(ardune::RunOpenLimitsDialog(nullptr, QString()).isEmpty());

    EXPECT_EQ(ardune::RememberedCapturesFolder(), captures);
    EXPECT_EQ(ardune::MakeOpenKissDialog(nullptr)->directory().absolutePath(), captures);
    EXPECT_EQ(ardune::MakeOpenSatnogsDialog(nullptr)->directory().absolutePath(), captures);
    std::filesystem::remove_all(dir.File("captures")); // gone: the current folder
    EXPECT_EQ(ardune::MakeOpenKissDialog(nullptr)->directory().absolutePath(), QDir::currentPath());
    ardune::RememberCapturesFolder(QString());
}

// "Save Chart As…" opens as large as the open dialogs, its columns whole.
TEST(Dialogs, SaveChartAsOpensAtTheSizeOfTheOpenDialogs)
{
    QWidget window;
    window.show();
    const QSize open = ardune::MakeOpenKissDialog(&window)->size();
    WhenShown([&] { ardune::RunSaveChartDialog(&window, QStringLiteral("chart.png")); },
              [&](QDialog& dialog) {
                  EXPECT_EQ(dialog.size(), open);
                  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
                  ASSERT_NE(details, nullptr);
                  EXPECT_EQ(details->header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
              });
}

// The Connect dialog is wide enough for its title in a title bar's bold
// font, beside the title bar's buttons, within its frame.
TEST(Dialogs, ConnectDialogShowsItsWholeTitle)
{
    QWidget window;
    window.show();
    WhenShown(
        [&] {
            ardune::RunConnectDialog(&window, {QStringLiteral("localhost"), 8001});
        },
        [&](QDialog& dialog) {
            QFont bold = QApplication::font();
            bold.setBold(true);
            const int title = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle());
            EXPECT_EQ(dialog.windowTitle(), "Connect to KISS Server");
            // the window icon and three buttons, each about as wide as the bar is high
            EXPECT_GE(dialog.width(), title + 4 * QFontMetrics(bold).height()) << title << " " << dialog.width();
            EXPECT_GE(dialog.minimumWidth(), title);
        });
}

} // namespace
