// SPDX-License-Identifier: MIT
#include "core/kiss_reader.h"
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/debug_log.h"
#include "ui/form_layout.h"
#include "ui/info_window.h"
#include "ui/live_indicator.h"
#include "ui/main_window.h"
#include "ui/screenshot_writer.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace {

using ardune::MainWindow;
using ardune::testing::TempDir;

// Each test gets a fresh window built on its own temporary folder, so a conf.ini or screenshot
// folder from one test never reaches another. dir is declared before window, so the folder exists
// when the window reads it and is removed only after the window is destroyed.
class MainWindowTest : public ::testing::Test {
protected:
    // The temporary folder serves as the program folder; the default screenshot folder is this
    // path with a trailing slash.
    MainWindowTest() : window(std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()))) {}
    // Closes every top-level window, including the Info window, which has no parent and would
    // otherwise outlive the fixture.
    ~MainWindowTest() override { QApplication::closeAllWindows(); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot be used in a function
    // that returns a value; a missing child is reported by name and null is returned.
    template <typename T> T* find(const QString& name) const
    {
        T* w = window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    // Labels are tried before line edits, so if both kinds shared a name the label's text would
    // win. An unknown name records a failure and yields an empty string.
    QString text(const QString& name) const
    {
        if (auto* label = window->findChild<QLabel*>(name))
            return label->text();
        if (auto* box = window->findChild<QLineEdit*>(name))
            return box->text();
        ADD_FAILURE() << "no text control " << name.toStdString();
        return {};
    }

    TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsAsTheFormDescribes)
{
    EXPECT_EQ(window->objectName(), "Form1");
    EXPECT_EQ(window->windowTitle(), "Ardune Telemetry Decoder (Brellow)");
    EXPECT_EQ(window->clientArea()->size(), QSize(719, 735));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(240, 240, 240));

    // The tab bar is checked apart from the pages; index 1, the COMM / PL / ADCS page, is the one
    // shown at start.
    auto* tabs = find<QTabBar>("SSTab1_tabs");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "SysMgr Data");
    EXPECT_EQ(tabs->tabText(1), "COMM / PL / ADCS Data");
    EXPECT_EQ(tabs->tabText(2), "debug");
    EXPECT_EQ(window->pages()->currentIndex(), 1);

    // These start empty and are filled by decoding; Label6, for one, receives the source call (see
    // ShowSourceCall below).
    for (const char* empty : {"Label3", "Label5", "Label6", "Label7", "Text2", "Text4"})
        EXPECT_EQ(text(empty), "") << empty;
    EXPECT_EQ(text("Label8"), "Call 0");
    EXPECT_EQ(text("Label9"), "Call 1");
    EXPECT_EQ(text("Label10"), "Call 2");
    EXPECT_EQ(text("Label11"), "Calls");
    EXPECT_EQ(text("Label13"), "Vantric Payload");
    EXPECT_EQ(text("Label12"), "ADCS 3D Data");
    // The debug log starts empty but editable, since the user may type into it, and it does not
    // wrap, so each long frame line stays on one line.
    EXPECT_TRUE(find<QPlainTextEdit>("Text5")->toPlainText().isEmpty());
    EXPECT_FALSE(find<QPlainTextEdit>("Text5")->isReadOnly());
    EXPECT_EQ(find<QPlainTextEdit>("Text5")->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(window->chartFrame()->title(), "");
    EXPECT_EQ(find<QCheckBox>("Check1")->text(), "B");
    EXPECT_TRUE(find<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(find<QPushButton>("Command1")->text(), "S");
    EXPECT_FALSE(find<QPushButton>("Command1")->isHidden());
    auto* scroll = find<QScrollBar>("HScroll1");
    // The scroll bar's range starts at 1, not 0, and its value starts at that minimum.
    EXPECT_EQ(scroll->minimum(), 1);
    EXPECT_EQ(scroll->value(), 1);
    // No channel is selected at start: the option group shared by both pages has no checked
    // button.
    EXPECT_EQ(window->pages()->optionGroup()->checkedButton(), nullptr);
    EXPECT_NE(window->findChild<QWidget*>("MSChart1"), nullptr);
}

// The record counter, the connection indicator and the call label show their
// texts whole at the largest ordinary counts; a call's control bytes show as
// \xNN.
TEST_F(MainWindowTest, CountsAndCallsShowWhole)
{
    // Shown so that geometry and font metrics are the laid-out ones.
    window->show();
    auto* counter = find<QLineEdit>("Text2");
    auto* status = find<QLineEdit>("Text4");
    counter->setText("#1000 / 1000");
    // The room for text is the contents rectangle less the text margins and a further 2 pixels on
    // each side.
    const QRect room = counter->contentsRect().marginsRemoved(counter->textMargins()).adjusted(2, 0, -2, 0);
    EXPECT_LE(counter->fontMetrics().horizontalAdvance(counter->text()), room.width());
    EXPECT_LT(status->geometry().right(), counter->geometry().left()); // still side by side
    // The counter may only widen to the left; its right edge stays where the form's Text2
    // rectangle puts it.
    EXPECT_EQ(counter->geometry().right(),
              ardune::layout::PxRect(ardune::layout::Text2).right()); // its right end stays

    ardune::LiveIndicator* light = window->liveIndicator();
    const QString connected = "connected to telemetry-gateway.example.org:8001, recording: 99999 frames, 99999 records";
    // Only the end of the shown text is checked, so the indicator may shorten the text from the
    // front, but the recording counts must stay whole.
    light->Show(ardune::live::KissClient::Phase::Connected, connected, false, connected, connected);
    EXPECT_TRUE(light->shownText().endsWith(", recording: 99999 frames, 99999 records"))
        << light->shownText().toStdString();

    // The length 9 is given explicitly so the view keeps every byte. Traced: D, P, 0, X and Y
    // stay; 0x01, 0x7F and 0x9B become \x01, \x7F and \x9B; 0xE9 shows as é, its Latin-1 character
    // (UTF-8 C3 A9).
    window->ShowSourceCall(std::string_view("DP0\x01XY\x7F\x9B\xE9", 9));
    EXPECT_EQ(text("Label6"), QString::fromUtf8("DP0\\x01XY\\x7F\\x9B\xC3\xA9"));
}

TEST_F(MainWindowTest, ChannelCellsStandAtTheirPlaces)
{
    // page 1 or 2 selects the parent SSTab1_page1 or SSTab1_page2; option is the top-left corner
    // of the channel's radio button.
    struct Cell {
        int channel;
        int page; // 1 or 2
        QPoint option;
    };
    // A sample of the 100 channels, in columns at x 8, 232 and 472. The value box sits 136 pixels
    // and the unit 192 pixels right of the option: channel 0's option at (232, 32) puts its value
    // at (368, 32) and its unit at (424, 32).
    const Cell cells[] = {
        {2, 1, {8, 32}},     {0, 1, {232, 32}},   {1, 1, {472, 32}},   {33, 1, {8, 320}},
        {51, 1, {472, 320}}, {57, 2, {8, 32}},    {84, 2, {8, 200}},   {88, 2, {232, 232}},
        {87, 2, {232, 248}}, {90, 2, {472, 248}}, {99, 2, {472, 320}},
    };
    for (const Cell& c : cells) {
        auto* option = find<QRadioButton>(QStringLiteral("Option1_%1").arg(c.channel));
        auto* value = find<QLineEdit>(QStringLiteral("Text1_%1").arg(c.channel));
        auto* unit = find<QLabel>(QStringLiteral("Label2_%1").arg(c.channel));
        EXPECT_EQ(option->geometry(), QRect(c.option, QSize(129, 17))) << c.channel;
        EXPECT_EQ(value->geometry(), QRect(c.option + QPoint(136, 0), QSize(49, 19))) << c.channel;
        EXPECT_EQ(unit->geometry(), QRect(c.option + QPoint(192, 0), QSize(25, 17))) << c.channel;
        EXPECT_EQ(option->parentWidget()->objectName(), QStringLiteral("SSTab1_page%1").arg(c.page));
    }
    // The ids go into a set, so 100 distinct ids between 0 and 99 means every channel number
    // appears as a button id in the group.
    std::set<int> channels;
    for (QAbstractButton* b : window->pages()->optionGroup()->buttons())
        channels.insert(window->pages()->optionGroup()->id(b));
    EXPECT_EQ(channels.size(), 100u);
    EXPECT_EQ(*channels.begin(), 0);
    EXPECT_EQ(*channels.rbegin(), 99);
}

// Channel 3 is on the first page and channel 60 on the second. Checking 60 unchecks 3, so the
// group is exclusive across both pages. The click at (5, 8) lands near the indicator at the left
// of the 129 by 17 button.
TEST_F(MainWindowTest, OneOptionGroupAcrossBothPages)
{
    window->show();
    window->pages()->setCurrentIndex(0);
    QTest::mouseClick(window->pages()->option(3), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(window->pages()->option(3)->isChecked());
    window->pages()->setCurrentIndex(1);
    QTest::mouseClick(window->pages()->option(60), Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(window->pages()->option(60)->isChecked());
    EXPECT_FALSE(window->pages()->option(3)->isChecked());
}

TEST_F(MainWindowTest, CaptionsUnitsAndTooltipsFromTheChannelTable)
{
    // The trailing blank in this caption comes from the channel table and is kept.
    EXPECT_EQ(window->pages()->option(3)->text(), "Payload 3v3 Temp ");
    EXPECT_EQ(window->pages()->option(54)->text(), "Long Duration Counter");
    // The literal is split so that the C after \xB0 is not read as one more hex digit of the
    // escape.
    EXPECT_EQ(window->pages()->unitLabel(3)->text(), QString::fromLatin1("\xB0"
                                                                         "C"));
    EXPECT_EQ(window->pages()->unitLabel(91)->text(), QString::fromLatin1("m/s\xB2"));
    for (int ch : {54, 59, 60, 61, 84, 85, 86, 89, 90})
        EXPECT_EQ(window->pages()->unitLabel(ch)->text(), "") << ch;
    for (int ch = 0; ch < 100; ++ch) {
        const QString tip = window->pages()->option(ch)->toolTip();
        // Only channels 91 and up carry the XYZ-graph hint.
        if (ch >= 91)
            EXPECT_EQ(tip, "If you press Shift and Click you can see XYZ-Graphs") << ch;
        else
            EXPECT_EQ(tip, "") << ch;
    }
    // InitChannelLabels rewrites the captions from the table, undoing any change made to them.
    window->pages()->option(3)->setText("changed");
    window->InitChannelLabels();
    EXPECT_EQ(window->pages()->option(3)->text(), "Payload 3v3 Temp ");
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControl)
{
    window->show();
    for (int ch = 0; ch < 100; ++ch) {
        // The caption must fit the room the style leaves beside the indicator.
        QRadioButton* option = window->pages()->option(ch);
        // A style option built from the button makes subElementRect return the text area the style
        // actually leaves beside the radio indicator.
        QStyleOptionButton opt;
        opt.initFrom(option);
        opt.text = option->text();
        const QRect room = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, option);
        EXPECT_LE(option->fontMetrics().horizontalAdvance(option->text()), room.width())
            << option->text().toStdString();
        QLabel* unit = window->pages()->unitLabel(ch);
        // A unit label fits when its size hint is no wider than its fixed width.
        EXPECT_LE(unit->sizeHint().width(), unit->width()) << unit->text().toStdString();
    }
    for (const char* name : {"Label11", "Label13", "Label12"}) {
        auto* label = find<QLabel>(QLatin1String(name));
        EXPECT_LE(label->sizeHint().width(), label->width()) << name;
    }
    auto* check = find<QCheckBox>("Check1");
    EXPECT_LE(check->sizeHint().width(), check->width());
}

TEST_F(MainWindowTest, DebugLogKeepsTheLinesOfEveryLoad)
{
    // The same sample is loaded twice. ClearRecords clears the records between loads but not the
    // log, so the log ends with 120 line ends across both loads and still starts with the first
    // load's first line.
    const std::string sample = std::string(ARDUNE_SAMPLES) + "/pass1.kss";
    window->state().ClearRecords();
    ardune::DecodeKissFile(window->state(), *window, sample);
    window->state().ClearRecords();
    ardune::DecodeKissFile(window->state(), *window, sample);
    const QString log = find<QPlainTextEdit>("Text5")->toPlainText();
    EXPECT_EQ(log.count(QLatin1Char('\n')), 120);
    EXPECT_TRUE(log.startsWith(QStringLiteral("263 | ")));
    EXPECT_EQ(text("Label6"), "ARDUNE");
}

TEST_F(MainWindowTest, DebugLogKeepsTheNewest20000Lines)
{
    auto* log = find<QPlainTextEdit>("Text5");
    // Lines appended while not busy appear at once.
    window->AppendDebugLine("line 1"); // not busy: on the page at once
    EXPECT_EQ(log->toPlainText(), "line 1\n");
    // While busy, appending continues; trimming to the line limit is checked only after
    // SetBusy(false).
    window->SetBusy(true); // as while a file is read
    for (int i = 2; i <= 22002; ++i)
        window->AppendDebugLine("line " + std::to_string(i));
    window->SetBusy(false);
    // Past 22,000 lines the oldest go, down to the newest 20,000.
    EXPECT_EQ(log->blockCount(), 20001); // 20,000 lines and the empty last block
    QString text = log->toPlainText();
    EXPECT_TRUE(text.startsWith("line 2003\nline 2004\n")) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith("line 22001\nline 22002\n"));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 20000);
    // Below the next step nothing is dropped.
    window->AppendDebugLine("line 22003");
    // 20,001 lines are below the 22,000 threshold, so nothing is trimmed and the count simply
    // grows by one.
    EXPECT_EQ(log->blockCount(), 20002);
    text = log->toPlainText();
    EXPECT_TRUE(text.startsWith("line 2003\n"));
    EXPECT_TRUE(text.endsWith("line 22002\nline 22003\n"));
    EXPECT_FALSE(log->document()->isUndoAvailable()); // nothing dropped is kept for undo
}

// Lines as long as a frame's reach the page's characters long before its
// lines: the newest lines that fit stay, whole, and so does what the user
// typed among them, with the cursor after it and the same line in view.
TEST_F(MainWindowTest, DebugLogKeepsTheNewestWholeLinesWithinItsCharacters)
{
    using ardune::DebugLog;
    auto* log = find<QPlainTextEdit>("Text5");
    // Each line is the number padded to 5 digits, " | " and 792 A's: 800 characters, 801 with its
    // line end. So 4,000 lines make 3,204,000 characters.
    const auto line = [](int n) { return QStringLiteral("%1 | ").arg(n, 5, 10, QLatin1Char('0')) + QString(792, 'A'); };
    const auto append = [this, &line](int from, int to) {
        window->SetBusy(true);
        for (int n = from; n <= to; ++n)
            window->AppendDebugLine(line(n).toStdString());
        window->SetBusy(false);
    };
    append(1, 4000); // 3.2 million characters: all kept
    ASSERT_EQ(log->blockCount(), 4001);
    QTextCursor cursor(log->document()->findBlockByNumber(3499)); // line 3500
    log->setTextCursor(cursor);
    QTest::keyClicks(log, "typed ");
    log->verticalScrollBar()->setValue(3399); // line 3400 at the top

    // 6,300 lines of 801 characters are 5,046,300, plus the 6 typed.
    append(4001, 6300); // 5,046,306 characters: the oldest go
    // 4,993 lines of 801 characters and the 6 typed: at most 4 million.
    const int kept = DebugLog::kMaxCharacters / 801;
    EXPECT_EQ(log->blockCount(), kept + 1);
    EXPECT_LE(log->document()->characterCount() - 1, DebugLog::kMaxCharacters);
    const QString text = log->toPlainText();
    EXPECT_TRUE(text.startsWith(line(6300 - kept + 1) + '\n')) << text.left(20).toStdString();
    EXPECT_TRUE(text.endsWith(line(6299) + '\n' + line(6300) + '\n'));
    const QTextBlock typed = log->document()->findBlockByNumber(3500 - (6300 - kept) - 1);
    EXPECT_EQ(typed.text().toStdString(), ("typed " + line(3500)).toStdString());
    EXPECT_EQ(log->textCursor().block().blockNumber(), typed.blockNumber());
    EXPECT_EQ(log->textCursor().positionInBlock(), 6);
    EXPECT_EQ(log->document()->findBlockByNumber(log->verticalScrollBar()->value()).text().toStdString(),
              line(3400).toStdString());
}

TEST_F(MainWindowTest, Menus)
{
    const auto action = [this](const char* name) { return find<QAction>(QLatin1String(name)); };
    EXPECT_EQ(find<QMenu>("MnuFile")->title(), "File");
    EXPECT_EQ(find<QMenu>("MnuSettings")->title(), "TLM File");
    EXPECT_EQ(action("MnuOpenKissFile")->text(), "Open Kiss File");
    EXPECT_EQ(action("MnuOpenCSV")->text(), "Open SatNOGS CSV");
    EXPECT_TRUE(action("MnuOpenCSV")->isEnabled()); // the SatNOGS reader is ours
    EXPECT_EQ(action("MenuFileExit")->text(), "Exit");
    EXPECT_EQ(action("WriteCSVFile")->text(), "Write CSV File");
    EXPECT_EQ(action("WriteTLMFile")->text(), "Write TLM File");
    EXPECT_EQ(action("MnuInfo")->text(), "Info");
    EXPECT_TRUE(window->menuBar()->actions().contains(action("MnuInfo")));
    EXPECT_EQ(action("MnuSaveScreenshot")->text(), "Save Screenshot");
    EXPECT_EQ(action("MnuArchive")->text(), "Keep Mission Archive");
    EXPECT_TRUE(action("MnuArchive")->isCheckable());
    EXPECT_EQ(action("MnuOpenLimits")->text(), "Open Limits File\u2026");
    EXPECT_EQ(action("MnuOpenDerived")->text(), "Open Derived Channels File\u2026");
    // QMenu::actions lists separators and submenus too, so the count of 10 includes them.
    EXPECT_EQ(find<QMenu>("MnuFile")->actions().size(), 10);
}

// Ctrl+O opens Kiss files, Ctrl+Shift+S does what "S" does, Ctrl+G goes to
// a record; no other menu entry has a shortcut.
TEST_F(MainWindowTest, MenuShortcuts)
{
    // The open dialog is replaced by a stub that counts its calls and reports failure, so Ctrl+O
    // neither shows a real dialog nor loads anything.
    int opened = 0;
    window->setOpenDialog([&opened](QWidget*) {
        ++opened;
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Failed, {}};
    });
    window->show();
    window->activateWindow();
    // Shortcuts fire only in the active window, so the test waits until it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Keys go to a channel's radio button, showing that the shortcuts work while focus is inside
    // the pages.
    QWidget* focus = window->pages()->option(3);
    QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);

    auto* status = find<QLineEdit>("Text4");
    // The status text left by clicking "S" is the reference; the status is cleared, and
    // Ctrl+Shift+S must then leave the same text.
    QTest::mouseClick(find<QPushButton>("Command1"), Qt::LeftButton);
    const QString byButton = status->text();
    ASSERT_FALSE(byButton.isEmpty());
    status->clear();
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(status->text(), byButton);

    std::set<QString> shortcuts;
    // Collects every action with a shortcut as "name shortcut". The expected set also holds
    // MnuMissionTrend with Ctrl+T.
    for (const QAction* a : window->findChildren<QAction*>()) {
        if (!a->shortcut().isEmpty())
            shortcuts.insert(a->objectName() + " " + a->shortcut().toString());
    }
    EXPECT_EQ(shortcuts, (std::set<QString>{"MnuOpenKissFile Ctrl+O", "MnuSaveScreenshot Ctrl+Shift+S",
                                            "MnuGoToRecord Ctrl+G", "MnuMissionTrend Ctrl+T"}));
}

TEST_F(MainWindowTest, HooksShowCallAppendDebugLinesAndSwitchBusy)
{
    window->ShowSourceCall("ARDUNE");
    EXPECT_EQ(text("Label6"), "ARDUNE");
    auto* log = find<QPlainTextEdit>("Text5");
    window->AppendDebugLine("263 | 00 ");
    // An empty line still adds a line end, so it shows as an empty line.
    window->AppendDebugLine("");
    log->moveCursor(QTextCursor::End);
    // Text typed at the end has no line end of its own, so the next appended line continues it:
    // "typed by handsecond".
    log->insertPlainText("typed by hand");
    window->AppendDebugLine("second");
    EXPECT_EQ(log->toPlainText(), "263 | 00 \n\ntyped by handsecond\n");

    // Busy is a flag, not a counter: false without a prior true sets no cursor, and two trues are
    // undone by one false.
    window->SetBusy(false); // off without on: nothing to undo
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    window->SetBusy(true);
    window->SetBusy(true); // no nesting
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    window->SetBusy(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, ImagePathDefaultsToProgramFolder)
{
    // With no conf.ini, screenshots go to the program folder, written with a trailing slash.
    EXPECT_EQ(window->screenshotWriter()->folder(), dir.path().string() + "/");
}

TEST_F(MainWindowTest, ConfIniSetsImagePathAndHidesButton)
{
    QFile conf(QString::fromStdString(dir.File("conf.ini")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // CRLF line ends, a # comment line and blanks around "=" are all part of the accepted format;
    // SCREENSHOT=no hides the screenshot button.
    conf.write("# screenshots\r\nimage_path = /srv/Shots/\r\nSCREENSHOT=no\r\n");
    conf.close();
    MainWindow configured(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(configured.screenshotWriter()->folder(), "/srv/Shots/");
    EXPECT_TRUE(configured.findChild<QPushButton*>("Command1")->isHidden());
}

TEST_F(MainWindowTest, ConfIniThatIsNoFileIsIgnored)
{
    // A FIFO would block a reader forever; a folder cannot be read.
    ASSERT_EQ(::mkfifo(dir.File("conf.ini").c_str(), 0600), 0);
    // Building the window must not block on the FIFO, and the default screenshot folder still
    // applies.
    MainWindow withFifo(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(withFifo.screenshotWriter()->folder(), dir.path().string() + "/");
    std::filesystem::remove(dir.File("conf.ini"));
    std::filesystem::create_directory(dir.File("conf.ini"));
    MainWindow withFolder(QString::fromStdString(dir.path().string()));
    EXPECT_FALSE(withFolder.findChild<QPushButton*>("Command1")->isHidden());
}

TEST_F(MainWindowTest, Picture2CoversTheClientArea)
{
    window->show();
    // The screenshot picture is as large as the 719 by 735 client area checked at start.
    EXPECT_EQ(window->screenshotWriter()->picture().size(), QSize(719, 735));
}

TEST_F(MainWindowTest, InfoWindowIsSingleAndOwnerless)
{
    window->show();
    find<QAction>("MnuInfo")->trigger();
    QPointer<ardune::InfoWindow> info = window->infoWindow();
    ASSERT_NE(info, nullptr);
    find<QAction>("MnuInfo")->trigger();
    // A second trigger reuses the open window instead of making another.
    EXPECT_EQ(window->infoWindow(), info);
    EXPECT_EQ(info->parent(), nullptr);
    EXPECT_FALSE(info->isModal());
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->windowTitle(), "Info");
    EXPECT_EQ(info->size(), QSize(548, 362));
    EXPECT_EQ(info->findChild<QLabel*>("Label2")->text(), "Version 0.4    (23 Sep 2018)");
    EXPECT_EQ(info->findChild<QLabel*>("Label1")->text(), "Ardune Telemetry Decoder");
    EXPECT_EQ(info->findChild<QLabel*>("Image1")->pixmap().size(), QSize(234, 242));

    // Closing the main window leaves the Info window open.
    window->close();
    EXPECT_TRUE(info->isVisible());
    info->close();
    // Closing the Info window schedules its deletion; once deferred deletes run, the QPointer
    // becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(info, nullptr);
}

TEST_F(MainWindowTest, ExitClosesEveryWindow)
{
    window->show();
    window->ShowInfo();
    QPointer<ardune::InfoWindow> info = window->infoWindow();
    // Exit hides the main window and also closes the ownerless Info window, which is then deleted.
    find<QAction>("MenuFileExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(info, nullptr);
}

} // namespace
