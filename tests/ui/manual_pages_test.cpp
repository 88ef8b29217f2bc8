// SPDX-License-Identifier: MIT
// The manual pages as `man` shows them name every menu entry of the running
// viewer (its menu bar, the chart's menu, the windows it opens and their
// menus) with its shortcut, and every option of both programs; the viewer
// answers --help and --version on a terminal without a display.
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "ui/archive_controller.h"
#include "ui/main_window.h"
#include "ui/trend/trend_window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using ardune::testing::RunProgram;
using ardune::testing::TempDir;

const std::string kViewerPage = ARDUNE_SOURCE_DIR "/app/ardune-viewer.1";
const std::string kDecodePage = ARDUNE_SOURCE_DIR "/tools/ardune-decode/ardune-decode.1";

// Runs with `env` in a bare environment of its own: HOME and the XDG folders
// in `dir`, no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset).
ardune::testing::ProgramResult RunBare(const TempDir& dir, const std::vector<std::string>& command)
{
    std::vector<std::string> args = {"-i",
                                     "PATH=/usr/bin:/bin",
                                     "LC_ALL=C",
                                     "HOME=" + dir.File("home"),
                                     "XDG_CONFIG_HOME=" + dir.File("config"),
                                     "XDG_DATA_HOME=" + dir.File("data"),
                                     "XDG_RUNTIME_DIR=" + dir.File("run")};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram("/usr/bin/env", args, dir.path().string());
}

// A manual page as `man -l` shows it, without hyphenation, every run of
// blanks and line ends one blank, so that words broken over lines are found.
std::string RenderedPage(const std::string& page)
{
    const TempDir dir;
    const auto shown = RunBare(dir, {"MANWIDTH=100", "man", "-l", "--no-hyphenation", "--no-justification", page});
    EXPECT_EQ(shown.exitCode, 0) << "man -l " << page << " (man-db is needed): " << shown.err;
    return QString::fromStdString(shown.out).simplified().toStdString();
}

// A control's text as a manual page writes it: no mnemonic marks, "..." for
// the ellipsis.
std::string PageText(QString text)
{
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x2026), QStringLiteral("..."));
    return text.toStdString();
}

// The texts of a menu's entries and their shortcuts, submenus with their
// titles, in `texts`.
void CollectEntries(const QList<QAction*>& actions, std::set<std::string>& texts)
{
    for (const QAction* action : actions) {
        if (action->isSeparator() || action->text().isEmpty())
            continue;
        texts.insert(PageText(action->text()));
        if (!action->shortcut().isEmpty())
            texts.insert(action->shortcut().toString(QKeySequence::PortableText).toStdString());
        if (action->menu())
            CollectEntries(action->menu()->actions(), texts);
    }
}

// The entries of the menu that `open` pops up (and runs until closed).
std::set<std::string> PopupEntries(const std::function<void()>& open)
{
    std::set<std::string> texts;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            CollectEntries(menu->actions(), texts);
            seen = true;
            menu->close();
        }
    });
    open();
    EXPECT_TRUE(seen) << "no menu popped up";
    return texts;
}

std::vector<std::string> Missing(const std::set<std::string>& texts, const std::string& page)
{
    std::vector<std::string> missing;
    for (const std::string& text : texts) {
        if (page.find(text) == std::string::npos)
            missing.push_back(text);
    }
    return missing;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += "\n  \"" + text + "\"";
    return joined;
}

// The options a program's --help names ("--all", "--from", ...).
std::set<std::string> HelpOptions(const std::string& help)
{
    std::set<std::string> options;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z0-9-]*"));
    for (const auto& match : option.globalMatch(QString::fromStdString(help)))
        options.insert(match.captured().toStdString());
    return options;
}

TEST(ManualPages, ViewerPageNamesEveryMenuEntryAndShortcut)
{
    const TempDir dir;
    ardune::MainWindow window(QString::fromStdString(dir.path().string()));
    window.show();

    // The menu bar, and every menu the window and the windows it opens keep.
    std::set<std::string> texts;
    CollectEntries(window.menuBar()->actions(), texts);
    for (const char* opens :
         {"MnuLimitEvents", "MnuArchiveSources", "MnuMissionTrend", "MnuXyPlot", "MnuOverlayPasses"}) {
        QAction* entry = window.findChild<QAction*>(QLatin1String(opens));
        ASSERT_TRUE(entry) << opens;
        entry->trigger();
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (const QMenu* menu : top->findChildren<QMenu*>())
            CollectEntries(menu->actions(), texts);
    }
    EXPECT_TRUE(texts.count("Time Axis")) << "the chart's menu was not found";

    // The trend's menu is made when asked for; with a marked range it has
    // every entry.
    ardune::TrendWindow* trend = window.archive()->trendWindow();
    ASSERT_TRUE(trend);
    trend->MarkSpan(ardune::TrendSpan{1772323200000LL, 1772326800000LL});
    const std::set<std::string> trendTexts =
        PopupEntries([trend] { emit trend->plot()->customContextMenuRequested(QPoint(20, 20)); });
    EXPECT_TRUE(trendTexts.count("Clear Marked Range"));
    texts.insert(trendTexts.begin(), trendTexts.end());

    const std::vector<std::string> missing = Missing(texts, RenderedPage(kViewerPage));
    EXPECT_TRUE(missing.empty()) << "ardune-viewer(1) does not name" << Joined(missing);
    QApplication::closeAllWindows();
}

TEST(ManualPages, EveryOptionOfTheHelpIsInThePage)
{
    const TempDir dir;
    const struct {
        std::string program;
        std::string page;
    } programs[] = {{ARDUNE_VIEWER, kViewerPage}, {ARDUNE_DECODE, kDecodePage}};
    for (const auto& [program, page] : programs) {
        const auto help = RunBare(dir, {program, "--help"});
        ASSERT_EQ(help.exitCode, 0) << program << ": " << help.err;
        const std::set<std::string> options = HelpOptions(help.out);
        EXPECT_TRUE(options.count("--version")) << program;
        const std::vector<std::string> missing = Missing(options, RenderedPage(page));
        EXPECT_TRUE(missing.empty()) << page << " does not name" << Joined(missing);
    }
}

// Both pages carry the version the programs say.
TEST(ManualPages, PagesNameTheProgramsVersion)
{
    EXPECT_NE(RenderedPage(kViewerPage).find("ardune-viewer " ARDUNE_VERSION), std::string::npos);
    EXPECT_NE(RenderedPage(kDecodePage).find("ardune-decode " ARDUNE_VERSION), std::string::npos);
}

// On a terminal without a display the viewer answers --help and --version and
// ends, without a window and without taking the option for a file.
TEST(ViewerCommandLine, HelpAndVersionNeedNoDisplay)
{
    const TempDir dir;
    const auto version = RunBare(dir, {ARDUNE_VIEWER, "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "ardune-viewer " ARDUNE_VERSION "\n");
    EXPECT_EQ(version.err, "");

    for (const char* asked : {"--help", "-h"}) {
        const auto help = RunBare(dir, {ARDUNE_VIEWER, "pass1.kss", asked});
        EXPECT_EQ(help.exitCode, 0) << asked << ": " << help.err;
        EXPECT_EQ(help.out.rfind("usage: ardune-viewer [FILE...]\n", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "") << asked;
    }
}

} // namespace
