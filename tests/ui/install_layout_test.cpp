// SPDX-License-Identifier: MIT
#include "tests/support/temp_dir.h"
#include "ui/install_layout.h"
#include "ui/main_window.h"
#include "ui/screenshot_writer.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using ardune::InstallLayout;
using ardune::MainWindow;
namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class EnvGuard {
public:
    // The old value and whether the variable was set are read before qputenv overwrites it, so the
    // destructor can tell a variable that was set to an empty value from one that was not set at
    // all.
    EnvGuard(const char* name, const std::string& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~EnvGuard()
    {
        // A variable that was absent before is unset again rather than left set to an empty value.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // Copying is deleted so two guards can never restore the same variable, where the later
    // restore would undo the earlier one.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; the fixture passes string
    // literals.
    const char* name_;
    QByteArray old_;
    bool had_;
};

class InstallLayoutTest : public ::testing::Test {
protected:
    // Closes any window a test left open, such as the MainWindow shown by the screenshot test.
    ~InstallLayoutTest() override { QApplication::closeAllWindows(); }

    // A program file that reports `exitCode`.
    void Program(const std::string& relative, int exitCode = 0)
    {
        const fs::path file = dir.path() / relative;
        fs::create_directories(file.parent_path());
        // The script ends with `exit exitCode`, so running it reports that code; 3 makes a run
        // fail.
        std::ofstream(file) << "#!/bin/sh\nexit " << exitCode << "\n";
        // owner_all replaces the file's permission bits with read, write and execute for the owner
        // only.
        fs::permissions(file, fs::perms::owner_all);
    }
    void Folder(const std::string& relative) { fs::create_directories(dir.path() / relative); }
    void Text(const std::string& relative, const std::string& text)
    {
        fs::create_directories((dir.path() / relative).parent_path());
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(dir.path() / relative, std::ios::binary) << text;
    }
    QString At(const std::string& relative) const { return QString::fromStdString(dir.File(relative)); }
    static QString Pictures() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/"; }

    // Members are built in declaration order, so dir exists before the guards call dir.File, and
    // destroyed in reverse, so the environment is restored before dir goes.
    ardune::testing::TempDir dir;
    EnvGuard home{"HOME", dir.File("home")};
    EnvGuard config{"XDG_CONFIG_HOME", dir.File("home/.config")};
    // PATH holds only dir/path, so only converters the test puts there can be found on PATH.
    EnvGuard path{"PATH", dir.File("path")};
};

TEST_F(InstallLayoutTest, FindsTheConverterAndTheScreenshotFolder)
{
    struct Case {
        const char* name;
        std::vector<const char*> programs; // converters present
        std::vector<const char*> folders;
        const char* programFolder;
        bool installed;
        // An empty string is tested with *c.converter and means no converter is expected.
        const char* converter; // empty: none
    };
    const Case cases[] = {
        {"BuildTree", {"build/bin/nconvert", "path/nconvert"}, {}, "build/bin", false, "build/bin/nconvert"},
        {"InstallPrefersLibexecOverBinAndPath",
         {"usr/bin/nconvert", "usr/libexec/ardune/nconvert", "path/nconvert"},
         {"usr/share/ardune"},
         "usr/bin",
         true,
         "usr/libexec/ardune/nconvert"},
        {"InstallWithoutLibexecConverter",
         {"path/nconvert"},
         {"opt/bin", "opt/share/ardune"},
         "opt/bin",
         true,
         "path/nconvert"},
        {"BinWithoutSharedData",
         {"usr/libexec/ardune/nconvert"},
         {"usr/bin"},
         "usr/bin",
         false,
         "usr/libexec/ardune/nconvert"},
        {"SharedDataButNoBinFolder", {}, {"tools", "share/ardune"}, "tools", false, ""},
        {"NoneAnywhere", {}, {"usr/bin", "usr/share/ardune"}, "usr/bin", true, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty directory; "path" is made again because PATH names it.
        fs::remove_all(dir.path());
        Folder("path");
        for (const char* program : c.programs)
            Program(program);
        for (const char* folder : c.folders)
            Folder(folder);
        const InstallLayout layout(At(c.programFolder));
        // In these cases installed is true only where a bin folder has share/ardune beside it:
        // "tools" with share/ardune is not, nor is usr/bin alone.
        EXPECT_EQ(layout.installed(), c.installed) << c.name;
        // An installed layout saves to the Pictures folder, any other layout to the program folder
        // with a trailing slash.
        EXPECT_EQ(layout.screenshotFolder().toStdString(),
                  (c.installed ? Pictures() : At(c.programFolder) + "/").toStdString())
            << c.name;
        EXPECT_EQ(layout.converter().toStdString(), *c.converter ? dir.File(c.converter) : "") << c.name;
    }
    // Qt's Pictures folder follows the HOME the fixture sets, so screenshots stay inside dir.
    EXPECT_EQ(Pictures().toStdString(), dir.File("home/Pictures/"));
}

TEST_F(InstallLayoutTest, ConfIniBesideTheProgramElseInTheUserFolder)
{
    Folder("usr/share/ardune");
    Folder("usr/bin");
    const InstallLayout layout(At("usr/bin"));
    EXPECT_TRUE(layout.confIniPath().isEmpty());
    Text("home/.config/ardune/conf.ini", "SCREENSHOT=NO\n");
    EXPECT_EQ(layout.confIniPath().toStdString(), dir.File("home/.config/ardune/conf.ini"));
    // The file beside the program wins over the user's file even when empty; confIniPath changes
    // after construction, so it looks at call time.
    Text("usr/bin/conf.ini", "");
    EXPECT_EQ(layout.confIniPath().toStdString(), dir.File("usr/bin/conf.ini"));

    // The window reads the user's file when there is none beside it.
    fs::remove(dir.File("usr/bin/conf.ini"));
    Text("home/.config/ardune/conf.ini", "SCREENSHOT=NO\nIMAGE_PATH=/srv/shots/\n");
    MainWindow window(At("usr/bin"));
    EXPECT_EQ(window.screenshotWriter()->folder(), "/srv/shots/");
    EXPECT_TRUE(window.findChild<QPushButton*>("Command1")->isHidden());
}

TEST_F(InstallLayoutTest, InstalledWindowSavesScreenshotsInThePicturesFolder)
{
    // The other program of that name sits in bin and on PATH and fails.
    Folder("usr/share/ardune");
    // Both scripts exit with 3, so picking either one instead of libexec's converter makes the
    // conversion fail.
    Program("usr/bin/nconvert", 3);
    Program("path/nconvert", 3);
    fs::create_directories(dir.File("usr/libexec/ardune"));
    fs::copy_file(ARDUNE_NCONVERT, dir.File("usr/libexec/ardune/nconvert"));
    MainWindow window(At("usr/bin"));
    EXPECT_EQ(window.screenshotWriter()->folder(), dir.File("home/Pictures/"));
    // Any message box fails the test and shows its text.
    window.setMessageBox(
        [](QMessageBox::Icon, const QString&, const QString& text) { ADD_FAILURE() << text.toStdString(); });
    window.setOpenDialog([](QWidget*) {
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen, {ARDUNE_SAMPLES "/pass1.kss"}};
    });
    window.show();
    window.LoadKissFiles();
    QTest::mouseClick(window.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    const auto* status = window.findChild<QLineEdit*>("Text4");
    // The conversion ends asynchronously; this waits up to 15 seconds for the status and prints it
    // on timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().endsWith(" converted and saved"); }, 15000))
        << status->text().toStdString();
    EXPECT_TRUE(fs::is_regular_file(dir.File("home/Pictures/pass1.png")));
    // Only the PNG may remain in Pictures; no BMP of the same name is left there.
    EXPECT_FALSE(fs::exists(dir.File("home/Pictures/pass1.bmp")));
}

} // namespace
