// SPDX-License-Identifier: MIT
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/main_window.h"
#include "ui/screenshot_writer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace {

using ardune::MainWindow;
using Outcome = ardune::OpenDialogResult::Outcome;
namespace fs = std::filesystem;

// One message box request as the window's hook receives it, kept so tests can check icon, title
// and text without a modal box blocking the event loop.
struct Message {
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Each test gets a fresh temporary folder and a shown MainWindow whose program folder is the
// "program" subfolder of it; tests that need a converter beside the program copy it there.
class Exports : public ::testing::Test {
protected:
    Exports() { Open(QString::fromStdString(dir.File("program"))); }
    // Runs before the members are destroyed, so the windows are closed while `window` and `dir`
    // still exist.
    ~Exports() override { QApplication::closeAllWindows(); }

    // The folder is created before the window is built on it; the message box hook appends to
    // `messages` instead of showing a dialog, so a failure message neither blocks nor needs a
    // click.
    void Open(const QString& programFolder)
    {
        fs::create_directories(programFolder.toStdString());
        window = std::make_unique<MainWindow>(programFolder);
        window->setMessageBox([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            messages.push_back({icon, title, text});
        });
        window->show();
    }
    // Writes `frames` telemetry frames, each raw[1] = 106 and stamped 14:05:10 onwards; for frames
    // = 3 the stamps are :10, :11 and :12. The CSV shows that raw value as 3.3125 and the TLM as
    // 3.31. Returns the file's absolute path.
    QString Capture(const std::string& name, int frames)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < frames; ++i) {
            fields.raw[1] = 106; // 3.31 V
            capture.Timestamp("2026-03-01 14:05:" + std::to_string(10 + i)).Telemetry(fields);
        }
        capture.Save(dir.File(name));
        return QString::fromStdString(dir.File(name));
    }
    // Replaces the open dialog with one that reports `files` as chosen, in that order, so
    // LoadKissFiles runs without user input; the batch's first file decides the export names, as
    // the CSV test below shows.
    void Load(const QStringList& files)
    {
        window->setOpenDialog([files](QWidget*) { return ardune::OpenDialogResult{Outcome::Chosen, files}; });
        window->LoadKissFiles();
    }
    // Actions are looked up by object name, as the menu registers them.
    void Trigger(const char* action) { window->findChild<QAction*>(QLatin1String(action))->trigger(); }
    // "Text4" is the status line; every command reports there.
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QColor statusColour() const { return window->findChild<QLineEdit*>("Text4")->palette().color(QPalette::Text); }
    // Dark red marks a failed command, grey a successful one.
    const QColor kDarkRed{139, 0, 0};
    const QColor kGrey{128, 128, 128};
    // "Command1" is the screenshot button ("S"); barCheck is the "B" box. Both are hidden while
    // the bitmap is taken and visible afterwards.
    QPushButton* button() const { return window->findChild<QPushButton*>("Command1"); }
    QCheckBox* check() const { return window->chartFrame()->barCheck(); }
    // Waits for the converter to report in the status line.
    bool WaitForStatus(const QString& ending)
    {
        // Polls the status line for up to 15 s, since the converter runs as a separate process and
        // reports later.
        return QTest::qWaitFor([&] { return status().endsWith(ending); }, 15000);
    }
    // Puts our converter beside the program, as the install does.
    void InstallConverter(const std::string& folder)
    {
        // ARDUNE_NCONVERT is the path of the test build's converter; it is installed under the
        // plain name "nconvert", replacing any earlier copy.
        fs::copy_file(ARDUNE_NCONVERT, fs::path(folder) / "nconvert", fs::copy_options::overwrite_existing);
    }

    // Declared before `window`, so the folder outlives the window during destruction.
    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
    std::vector<Message> messages;
};

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The status line is cleared before each command, so each "no input file" comes from that command
// and not an earlier one. The program folder staying empty shows nothing was written beside the
// program.
TEST_F(Exports, NoInputFileForEveryCommand)
{
    for (const char* action : {"WriteCSVFile", "WriteTLMFile"}) {
        window->findChild<QLineEdit*>("Text4")->clear();
        Trigger(action);
        EXPECT_EQ(status(), "no input file") << action;
    }
    window->findChild<QLineEdit*>("Text4")->clear();
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(status(), "no input file");
    EXPECT_TRUE(button()->isVisible());
    EXPECT_TRUE(check()->isVisible());
    EXPECT_TRUE(fs::is_empty(dir.File("program")));
}

TEST_F(Exports, CsvOfABatchIsNamedAfterItsLastFile)
{
    // pass2 (2 frames) is listed first, so the CSV takes its name; with pass1's 3 frames that is 5
    // records plus a header, 6 lines, each ending in CRLF.
    Load({Capture("pass2.kss", 2), Capture("pass1.kss", 3)});
    Trigger("WriteCSVFile");
    EXPECT_EQ(status().toStdString(), dir.File("pass2.csv") + " has been written");
    const std::string csv = Read(dir.File("pass2.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6);
    EXPECT_NE(csv.find("\r\n2026-03-01 14:05:10;0;3.3125;"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.File("pass1.csv")));
}

// The command-line decoder is run on the same inputs in the same order and must produce
// byte-identical CSV and TLM files.
TEST_F(Exports, HeadlessDecoderWritesTheSameFiles)
{
    const QString pass1 = Capture("pass1.kss", 3);
    const QString pass2 = Capture("pass2.kss", 4);
    Load({pass2, pass1});
    Trigger("WriteCSVFile");
    // Record 5 is selected for the TLM, matching "--tlm 5" below.
    window->findChild<QScrollBar*>("HScroll1")->setValue(5);
    Trigger("WriteTLMFile");
    const ardune::testing::ProgramResult r =
        ardune::testing::RunProgram(ARDUNE_DECODE,
                                    {"--csv", dir.File("decoded.csv"), "--tlm", "5", "--tlm-out",
                                     dir.File("decoded.tlm"), "--decimal-separator", ".", // as the window's
                                     pass2.toStdString(), pass1.toStdString()},
                                    dir.path().string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Read(dir.File("decoded.csv")), Read(dir.File("pass2.csv")));
    EXPECT_EQ(Read(dir.File("decoded.tlm")), Read(dir.File("pass2.tlm")));
}

// A capture named without "." never writes over the export of another
// input; a capture whose export name is itself gets "-decoded".
TEST_F(Exports, ExportNamesNeverTakeAnEarlierExportOrALoadedFile)
{
    Load({Capture("pass.kss", 3)});
    Trigger("WriteTLMFile");
    const std::string first = Read(dir.File("pass.tlm"));
    // "pass" has no extension, so its default TLM name would be pass.tlm, which the first export
    // already took; the new export gets "-2" instead.
    Load({Capture("pass", 2)});
    window->findChild<QScrollBar*>("HScroll1")->setValue(2);
    Trigger("WriteTLMFile");
    EXPECT_EQ(status().toStdString(), dir.File("pass-2.tlm") + " has been written");
    EXPECT_EQ(Read(dir.File("pass.tlm")), first);
    EXPECT_TRUE(fs::exists(dir.File("pass-2.tlm")));

    // The CSV name derived from "pass-all.csv" is the capture itself, so "-decoded" is added and
    // the status says why.
    Load({Capture("pass-all.csv", 2)}); // a capture that happens to carry the CSV's name
    Trigger("WriteCSVFile");
    EXPECT_EQ(status().toStdString(),
              dir.File("pass-all-decoded.csv") + " has been written (\"-decoded\" added: pass-all.csv is loaded)");
    EXPECT_TRUE(Read(dir.File("pass-all-decoded.csv")).starts_with("time;"));
    // The loaded capture keeps its own content rather than a CSV header.
    EXPECT_FALSE(Read(dir.File("pass-all.csv")).starts_with("time;"));
}

// One record exported: 53 lines, values with two decimals and their units in two columns per line.
TEST_F(Exports, TlmWritesTheValuesAsShown)
{
    Load({Capture("pass1.kss", 3)});
    Trigger("WriteTLMFile");
    EXPECT_EQ(status().toStdString(), dir.File("pass1.tlm") + " has been written");
    const std::string tlm = Read(dir.File("pass1.tlm"));
    EXPECT_NE(tlm.find("\r\nCPU Current         0.00      A        |  CPU Voltage         3.31      V       \r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(tlm.begin(), tlm.end(), '\n'), 53);
}

// A screenshot whose bitmap or PNG would be a loaded capture is refused with
// a message, nothing written; a link planted at its name is replaced, not
// followed.
TEST_F(Exports, ScreenshotNeverReplacesALoadedCaptureNorFollowsALink)
{
    // For a capture named .bmp or .png, the screenshot's bitmap or PNG name, taken from the
    // capture name in its own folder, is the capture itself. Each capture is removed after its
    // round so the next starts without it.
    for (const char* loaded : {"pass.bmp", "pass.png"}) {
        const QString capture = Capture(loaded, 3);
        const std::string before = Read(capture.toStdString());
        Load({capture});
        window->screenshotWriter()->setFolder(dir.File(""));
        window->TakeScreenshot();
        EXPECT_EQ(status(), capture + " is a loaded capture file and was not overwritten");
        EXPECT_EQ(Read(capture.toStdString()), before);
        fs::remove(capture.toStdString());
    }
    Load({Capture("pass1.kss", 3)});
    window->screenshotWriter()->setFolder(dir.File("shots/"));
    fs::create_directories(dir.File("shots"));
    // A symbolic link is placed at the name the bitmap will take, pointing at another file whose
    // bytes must survive.
    std::ofstream(dir.File("victim")) << "another user's bytes";
    fs::create_symlink(dir.File("victim"), dir.File("shots/pass1.bmp"));
    const QByteArray path = qgetenv("PATH");
    fs::create_directories(dir.File("empty-bin"));
    // PATH is pointed at an empty folder so no converter is found and the bitmap stays; it is
    // restored as soon as the screenshot call returns.
    qputenv("PATH", QByteArray::fromStdString(dir.File("empty-bin")));
    window->TakeScreenshot();
    qputenv("PATH", path);
    EXPECT_EQ(status().toStdString(), dir.File("shots/pass1.bmp") + " saved");
    EXPECT_FALSE(fs::is_symlink(dir.File("shots/pass1.bmp")));
    EXPECT_EQ(Read(dir.File("victim")), "another user's bytes");
}

TEST_F(Exports, ScreenshotWithoutConverterShowsTheMessage)
{
    // Without a converter, exactly one message is raised through the hook, yet the bitmap is still
    // saved and the status says so.
    Load({Capture("pass1.kss", 3)});
    window->screenshotWriter()->setFolder(dir.File("shots/"));
    fs::create_directories(dir.File("shots"));
    const QByteArray path = qgetenv("PATH");
    fs::create_directories(dir.File("empty-bin"));
    qputenv("PATH", QByteArray::fromStdString(dir.File("empty-bin")));
    QTest::mouseClick(button(), Qt::LeftButton);
    qputenv("PATH", path);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "nconvert.exe not found");
    EXPECT_EQ(messages[0].title, "Error");
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(status().toStdString(), dir.File("shots/pass1.bmp") + " saved");
    EXPECT_TRUE(button()->isVisible());
    EXPECT_TRUE(check()->isVisible());

    // The bitmap stays: the client area, without the "B" box and the "S" button.
    const QImage bitmap(QString::fromStdString(dir.File("shots/pass1.bmp")));
    // 719 x 735 is the client area's size; the bitmap covers the whole client area.
    ASSERT_EQ(bitmap.size(), QSize(719, 735));
    const QImage client = window->clientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect buttonArea = button()->geometry();
    const QRect checkArea(check()->mapTo(window->clientArea(), QPoint(0, 0)), check()->size());
    // The live grab shows the button and the box, the bitmap does not: they were hidden while it
    // was taken.
    EXPECT_NE(bitmap.copy(buttonArea).convertToFormat(QImage::Format_RGB32), client.copy(buttonArea));
    EXPECT_NE(bitmap.copy(checkArea).convertToFormat(QImage::Format_RGB32), client.copy(checkArea));
    // Across the button's middle row the bitmap holds only the window's grey (240, 240, 240).
    for (int x = buttonArea.left(); x <= buttonArea.right(); ++x)
        ASSERT_EQ(QColor(bitmap.pixel(x, buttonArea.center().y())), QColor(240, 240, 240)) << x;
}

// On a screen smaller than the window the window stays inside the screen
// and the client area scrolls; the screenshot still holds the whole client
// area, the part out of view too. On a screen that holds the whole window
// (offscreen's 800 x 800) the test runs itself again on a netbook's
// 1024 x 600 screen (tests/data/small_screen.json).
TEST_F(Exports, SmallScreenScrollsTheClientAreaAndTheScreenshotIsWhole)
{
    const QRect avail = window->screen()->availableGeometry();
    // On a screen at least 800 high the test runs only itself in a child process with the
    // offscreen platform set to the small screen; there the available height is below 800 and the
    // branch below runs.
    if (avail.height() >= 800) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" ARDUNE_TEST_DATA "/small_screen.json");
        run.setProcessEnvironment(env);
        run.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=Exports.SmallScreenScrollsTheClientAreaAndTheScreenshotIsWhole"});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
        EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString(); // neither skipped nor failed
        return;
    }
    QTest::qWait(400); // the window is placed again once its frame is known
    // The whole window frame, title bar included, lies within the available screen area.
    EXPECT_TRUE(avail.contains(window->frameGeometry())) << window->frameGeometry().height();
    EXPECT_EQ(window->clientArea()->size(), QSize(719, 735));
    auto* area = window->findChild<QScrollArea*>("ClientScrollArea");
    ASSERT_NE(area, nullptr);
    // 735 rows do not fit on the small screen but 719 columns do, so only the vertical bar shows.
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_EQ(area->verticalScrollBar()->value(), 0); // the status row is out of view

    Load({Capture("pass1.kss", 3)});
    window->screenshotWriter()->setFolder(dir.File(""));
    const QByteArray path = qgetenv("PATH");
    // An empty PATH finds no converter, so the bitmap stays for inspection.
    qputenv("PATH", "");
    QTest::mouseClick(button(), Qt::LeftButton);
    qputenv("PATH", path);
    const QImage bitmap(QString::fromStdString(dir.File("pass1.bmp")));
    ASSERT_EQ(bitmap.size(), QSize(719, 735));
    const QImage client = window->clientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // "Text2" is the record counter; its top lies below the viewport, so it is out of view on
    // screen yet must be in the bitmap.
    const QRect counter = window->findChild<QLineEdit*>("Text2")->geometry(); // out of view
    ASSERT_GT(counter.top(), area->viewport()->height());
    EXPECT_EQ(bitmap.copy(counter).convertToFormat(QImage::Format_RGB32), client.copy(counter));
    const QImage counterText = bitmap.copy(counter).convertToFormat(QImage::Format_RGB32);
    // Pixels darker than mid-grey are counted; more than 10 shows the counter's text was drawn,
    // not just its empty frame.
    int inked = 0; // the counter's text "#1 / 3" is in the picture
    for (int y = 0; y < counterText.height(); ++y)
        for (int x = 0; x < counterText.width(); ++x)
            inked += qGray(counterText.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(inked, 10);
    // The top 300 rows, which are in view, match the live grab too.
    EXPECT_EQ(bitmap.copy(0, 0, 719, 300).convertToFormat(QImage::Format_RGB32), client.copy(0, 0, 719, 300));
}

// The picture shows the window as the user sees it: hiding the focused "S"
// button moves the focus to no text, so no text is selected in it, and the
// focus is back where it was afterwards.
TEST_F(Exports, ScreenshotShowsNoSelectionAndTheFocusStays)
{
    Load({Capture("pass1.kss", 3)});
    window->screenshotWriter()->setFolder(dir.File(""));
    // The window must be active for setFocus to take effect and for the focus check below to mean
    // anything.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    button()->setFocus(Qt::MouseFocusReason); // as the click on it leaves it
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "");
    QTest::mouseClick(button(), Qt::LeftButton);
    qputenv("PATH", path);

    auto* line = window->findChild<QLineEdit*>("Text4");
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_EQ(QApplication::focusWidget(), button());
    const QImage bitmap = QImage(QString::fromStdString(dir.File("pass1.bmp"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(bitmap.isNull());
    const QRect lineArea(line->mapTo(window->clientArea(), QPoint(0, 0)), line->size());
    // Any pixel of the active highlight colour inside the status line's area would be selected
    // text.
    const QRgb highlight = line->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int selected = 0;
    for (int y = lineArea.top(); y <= lineArea.bottom(); ++y)
        for (int x = lineArea.left(); x <= lineArea.right(); ++x)
            selected += bitmap.pixel(x, y) == highlight ? 1 : 0;
    EXPECT_EQ(selected, 0);
}

TEST_F(Exports, ConverterBesideTheProgramMakesATransparentPng)
{
    // The converter beside the program is found without PATH. The shots folder's name holds a
    // space, ";" and "$(x)"; the PNG only appears there if the converter receives the path
    // unchanged.
    InstallConverter(dir.File("program"));
    Load({Capture("pass1.kss", 3)});
    const std::string shots = dir.File("shot dir;$(x)/");
    fs::create_directories(shots);
    window->screenshotWriter()->setFolder(shots);
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    ASSERT_TRUE(WaitForStatus(" converted and saved")) << status().toStdString();
    EXPECT_EQ(status().toStdString(), shots + "pass1.png converted and saved");
    // The bitmap is removed once the conversion succeeds.
    EXPECT_FALSE(fs::exists(shots + "pass1.bmp"));

    const QImage png(QString::fromStdString(shots + "pass1.png"));
    ASSERT_EQ(png.size(), QSize(719, 735));
    // The PNG is palette-based with at most 256 colours; the window's grey at (2, 2) is made
    // transparent, while the inside of value box 60 stays opaque.
    EXPECT_EQ(png.format(), QImage::Format_Indexed8);
    EXPECT_LE(png.colorCount(), 256);
    EXPECT_EQ(qAlpha(png.pixel(2, 2)), 0); // the window's grey is transparent
    EXPECT_EQ(qRed(png.pixel(2, 2)), 240);
    const QPoint inBox = window->pages()->valueBox(60)->mapTo(window->clientArea(), QPoint(10, 10));
    EXPECT_EQ(qAlpha(png.pixel(inBox)), 255); // white value boxes stay
}

TEST_F(Exports, FailedConversionIsReported)
{
    // A converter that fails: a script in the program's folder.
    const std::string fake = dir.File("program/nconvert");
    // The script writes a reason to stderr and exits with 3; the status line must carry that
    // reason.
    std::ofstream(fake) << "#!/bin/sh\necho 'nconvert: the disk is full' >&2\nexit 3\n";
    fs::permissions(fake, fs::perms::owner_all);
    Load({Capture("pass1.kss", 3)});
    window->screenshotWriter()->setFolder(dir.File(""));
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(WaitForStatus("full")) << status().toStdString();
    EXPECT_EQ(status().toStdString(),
              "the conversion of " + dir.File("pass1.bmp") + " to PNG failed: nconvert: the disk is full");
    EXPECT_EQ(statusColour(), kDarkRed);
}

// Failures read as failures: dark red, with the system's reason.
TEST_F(Exports, FailuresShowInDarkRedWithTheReason)
{
    // With no capture loaded, the failure shows in dark red; loading a capture turns the status
    // grey.
    Trigger("WriteCSVFile");
    EXPECT_EQ(status(), "no input file");
    EXPECT_EQ(statusColour(), kDarkRed);

    Load({Capture("pass1.kss", 3)});
    EXPECT_EQ(statusColour(), kGrey);
    std::ofstream(dir.File("notafolder")) << "x";
    // The input is placed under a regular file, so writing beside it fails with ENOTDIR; the save
    // dialog then returns an empty name, as a cancel does.
    window->state().InputPath = dir.File("notafolder/pass1.kss");
    window->setSaveDialog([](QWidget*, const QString&, const QString&) { return QString(); }); // cancelled
    Trigger("WriteTLMFile");
    // The system's words, in the user's language.
    EXPECT_EQ(status().toStdString(),
              dir.File("notafolder/pass1.tlm") + " could not be written: " + std::strerror(ENOTDIR));
    EXPECT_EQ(statusColour(), kDarkRed);

    window->state().InputPath = dir.File("pass1.kss");
    // A missing folder gives ENOENT; opening the same path with QFile shows the system's reason
    // for it.
    window->screenshotWriter()->setFolder(dir.File("no-such-folder/"));
    QTest::mouseClick(button(), Qt::LeftButton);
    QFile missing(QString::fromStdString(dir.File("no-such-folder/pass1.bmp")));
    ASSERT_FALSE(missing.open(QIODevice::WriteOnly)); // the reason the system gives for that path
    EXPECT_EQ(status(), missing.fileName() + " could not be saved: " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_TRUE(missing.errorString().contains("No such file") || missing.errorString() == std::strerror(ENOENT));
    EXPECT_EQ(statusColour(), kDarkRed);

    // The next success turns the status grey again.
    Trigger("WriteCSVFile"); // a success is grey again
    EXPECT_EQ(status().toStdString(), dir.File("pass1.csv") + " has been written");
    EXPECT_EQ(statusColour(), kGrey);
}

// Beside a capture whose folder cannot be written (here a folder that is a
// file) the export asks where to write, proposing its name in the Documents
// folder; a cancel leaves the failure in the status line.
TEST_F(Exports, ExportFromAnUnwritableFolderAsksForAPlace)
{
    // The capture is loaded, then its folder is replaced by a plain file, so the default export
    // path can no longer be written.
    fs::create_directories(dir.File("medium"));
    Load({Capture("medium/pass1.kss", 3)});
    fs::remove_all(dir.File("medium"));
    std::ofstream(dir.File("medium")) << "x";
    fs::create_directories(dir.File("chosen"));
    QStringList proposed;
    QString answer = QString::fromStdString(dir.File("chosen/pass1.csv"));
    window->setSaveDialog([&](QWidget*, const QString&, const QString& path) {
        proposed.push_back(path);
        return answer;
    });
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    Trigger("WriteCSVFile");
    // The dialog proposes the export's name in the Documents folder, not the unwritable default.
    ASSERT_EQ(proposed, QStringList{documents + "/pass1.csv"});
    EXPECT_EQ(status().toStdString(), dir.File("chosen/pass1.csv") + " has been written");
    EXPECT_EQ(statusColour(), kGrey);
    const std::string csv = Read(dir.File("chosen/pass1.csv"));
    EXPECT_TRUE(csv.starts_with("time;"));
    // 3 records plus a header line: 4 lines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);

    answer.clear(); // cancelled
    // A cancelled dialog leaves the original failure, at the default path, in dark red.
    Trigger("WriteTLMFile");
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[1], documents + "/pass1.tlm");
    EXPECT_EQ(status().toStdString(),
              dir.File("medium/pass1.tlm") + " could not be written: " + std::strerror(ENOTDIR));
    EXPECT_EQ(statusColour(), kDarkRed);
}

// "Write … As…" writes where the user says, never over a loaded file, and
// leaves the default names as they were: a re-export from the same input
// still replaces its own earlier file.
TEST_F(Exports, WriteAsLeavesTheDefaultNamesAlone)
{
    // A writable default path is used without asking; "Write … As…" proposes that default path and
    // writes where the answer says.
    const QString capture = Capture("pass", 3); // a name without "."
    Load({capture});
    QString answer;
    QStringList proposed;
    window->setSaveDialog([&](QWidget*, const QString&, const QString& path) {
        proposed.push_back(path);
        return answer;
    });
    Trigger("WriteCSVFile");
    EXPECT_EQ(status().toStdString(), dir.File("pass.csv") + " has been written");
    EXPECT_TRUE(proposed.empty()); // a default that can be written asks nothing

    answer = QString::fromStdString(dir.File("elsewhere.csv"));
    Trigger("WriteCSVFileAs");
    ASSERT_EQ(proposed, QStringList{QString::fromStdString(dir.File("pass.csv"))});
    EXPECT_EQ(status().toStdString(), dir.File("elsewhere.csv") + " has been written");
    EXPECT_EQ(Read(dir.File("elsewhere.csv")), Read(dir.File("pass.csv")));

    // With pass.csv removed, the plain export writes pass.csv again, not pass-2.csv: the "As"
    // export did not change the default name.
    fs::remove(dir.File("pass.csv"));
    Trigger("WriteCSVFile");
    EXPECT_EQ(status().toStdString(), dir.File("pass.csv") + " has been written");
    EXPECT_FALSE(fs::exists(dir.File("pass-2.csv")));

    const std::string loaded = Read(capture.toStdString());
    // Answering with the loaded capture's own path is refused and the capture is left unchanged.
    answer = capture;
    Trigger("WriteTLMFileAs");
    EXPECT_EQ(status(), capture + " is a loaded capture file and was not overwritten");
    EXPECT_EQ(Read(capture.toStdString()), loaded);

    // The answer lies under pass.csv, a file, so writing fails; the folder then holds only
    // program, pass, pass.csv and elsewhere.csv.
    answer = QString::fromStdString(dir.File("pass.csv/x.tlm")); // no folder there: nothing is left behind
    Trigger("WriteTLMFileAs");
    EXPECT_TRUE(status().contains("could not be written"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              4); // program, pass, two CSVs

    // An empty answer is a cancel: the status line keeps its text and no default TLM appears.
    answer.clear(); // cancelled: nothing written, the status line as it was
    const QString before = status();
    Trigger("WriteTLMFileAs");
    EXPECT_EQ(status(), before);
    EXPECT_FALSE(fs::exists(dir.File("pass.tlm")));
}

// An unknown option makes the converter exit with 2 and print its usage to stderr.
TEST(Converter, RejectsUnknownOptions)
{
    QProcess process;
    process.start(QStringLiteral(ARDUNE_NCONVERT), {"-out", "png", "-frobnicate", "x.bmp"});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().startsWith("usage: nconvert"));
}

// A 64 x 64 gradient has far more than 16 colours; "-colors 16" must bring it to at most 16 and
// more than 8. The PNG is written beside the bitmap, under the same name with the extension
// changed.
TEST(Converter, LimitsTheColours)
{
    ardune::testing::TempDir dir;
    QImage rainbow(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rainbow.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    const QString bmp = QString::fromStdString(dir.File("rainbow.bmp"));
    ASSERT_TRUE(rainbow.save(bmp, "BMP"));
    QProcess process;
    process.start(QStringLiteral(ARDUNE_NCONVERT), {"-out", "png", "-colors", "16", bmp});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(bmp)); // no -D: the bitmap stays
    const QImage png(QString::fromStdString(dir.File("rainbow.png")));
    std::set<QRgb> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colours.insert(png.pixel(x, y));
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GT(colours.size(), 8u);
}

} // namespace
