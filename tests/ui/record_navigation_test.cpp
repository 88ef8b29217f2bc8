// SPDX-License-Identifier: MIT
// Moving through the records from the keyboard, the scroll bar's thumb tip
// and "Go to Record", and finding the record a typed text names.
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_viewport.h"
#include "ui/debug_log.h"
#include "ui/main_window.h"
#include "ui/record_navigator.h"
#include "ui/record_search.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ardune::MainWindow;

class RecordNavigation : public ::testing::Test {
protected:
    RecordNavigation() : window(std::make_unique<MainWindow>(QString::fromStdString(dir.path().string())))
    {
        window->setDecimalSeparator('.');
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ~RecordNavigation() override { QApplication::closeAllWindows(); }

    // Record n: received at 14:05 plus n minutes, every value n.
    void Fill(int count)
    {
        auto& state = window->state();
        state.ClearRecords();
        for (int n = 1; n <= count; ++n) {
            auto& r = state.Records[static_cast<std::size_t>(*state.AddRecord())];
            r.RxTime = QStringLiteral("2026-03-01 %1:%2:00")
                           .arg(14 + (5 + n) / 60, 2, 10, QLatin1Char('0'))
                           .arg((5 + n) % 60, 2, 10, QLatin1Char('0'))
                           .toStdString();
            r.Value.fill(n);
        }
        window->Option1_Click(3);
        window->pages()->option(3)->setChecked(true);
        window->HScroll1_Change();
    }
    // A capture of one telemetry frame for each reception time.
    QString Capture(const std::string& name, std::initializer_list<const char*> times)
    {
        ardune::capture::CaptureWriter capture;
        for (const char* time : times)
            capture.Timestamp(time).Telemetry(ardune::capture::TelemetryFields{});
        capture.Save(dir.File(name));
        return QString::fromStdString(dir.File(name));
    }
    // "Go to Record" through its dialog, opened with Ctrl+G: `entry`, then
    // Enter. The dialog, shown still after a bad entry; null when it did not
    // open.
    QDialog* Enter(const QString& entry)
    {
        QTest::keyClick(window->pages()->option(3), Qt::Key_G, Qt::ControlModifier);
        auto* dialog = window->findChild<QDialog*>("GoToRecordDialog");
        if (!dialog || !dialog->isVisible())
            return nullptr;
        return Retype(dialog, entry);
    }
    // A new entry in the open dialog, typed over the old one, then Enter.
    static QDialog* Retype(QDialog* dialog, const QString& entry)
    {
        auto* field = dialog->findChild<QLineEdit*>("GoToRecordText");
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, entry);
        QTest::keyClick(field, Qt::Key_Return);
        return dialog;
    }
    QScrollBar* scroll() const { return window->findChild<QScrollBar*>("HScroll1"); }
    QString counter() const { return window->findChild<QLineEdit*>("Text2")->text(); }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(RecordNavigation, KeysStepThroughTheRecordsFromAnyControl)
{
    Fill(30);
    ardune::ChannelPages* pages = window->pages();
    QWidget* const targets[] = {pages->option(3), pages->option(40),   pages->valueBox(5), window->chartFrame()->plot(),
                                scroll(),         window->chartFrame()};
    struct Case {
        Qt::Key key;
        int from, to;
    };
    const Case cases[] = {
        {Qt::Key_Right, 15, 16}, {Qt::Key_Left, 15, 14},  {Qt::Key_PageDown, 15, 25}, {Qt::Key_PageUp, 15, 5},
        {Qt::Key_Home, 15, 1},   {Qt::Key_End, 15, 30},   {Qt::Key_PageDown, 25, 30}, {Qt::Key_PageUp, 4, 1},
        {Qt::Key_Left, 1, 1},    {Qt::Key_Right, 30, 30},
    };
    for (QWidget* target : targets) {
        for (const Case& c : cases) {
            scroll()->setValue(c.from);
            target->setFocus();
            QTest::keyClick(target, c.key);
            EXPECT_EQ(scroll()->value(), c.to) << target->objectName().toStdString() << " key " << c.key;
            EXPECT_EQ(counter(), QStringLiteral("#%1 / 30").arg(c.to));
            EXPECT_EQ(pages->valueBox(0)->text(), QStringLiteral("%1.00").arg(c.to));
        }
    }
    // The keys never change the selected channel.
    EXPECT_TRUE(pages->option(3)->isChecked());
    EXPECT_FALSE(pages->option(4)->isChecked());
    EXPECT_EQ(window->selectedChannel(), 3);
}

TEST_F(RecordNavigation, TheDebugTextKeepsItsKeys)
{
    Fill(30);
    scroll()->setValue(15);
    window->pages()->setCurrentIndex(window->pages()->debugPage());
    QPlainTextEdit* log = window->pages()->debugLog();
    log->setPlainText("line one\nline two");
    log->setFocus();
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Home})
        QTest::keyClick(log, key);
    EXPECT_EQ(scroll()->value(), 15);
    QTest::keyClick(log, Qt::Key_Down);
    QTest::keyClick(log, Qt::Key_End);
    EXPECT_EQ(log->textCursor().position(), QStringLiteral("line one\nline two").size());
}

TEST_F(RecordNavigation, ThumbTipShowsTheRecordUnderTheThumbWhileDragging)
{
    Fill(30);
    scroll()->setValue(1);
    QStyleOptionSlider option;
    option.initFrom(scroll());
    option.orientation = Qt::Horizontal;
    option.minimum = scroll()->minimum();
    option.maximum = scroll()->maximum();
    option.sliderPosition = scroll()->sliderPosition();
    option.sliderValue = scroll()->value();
    option.pageStep = scroll()->pageStep();
    const QRect thumb =
        scroll()->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, scroll());
    QLabel* tip = window->findChild<QLabel*>("ThumbTip");
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->isVisible());

    QTest::mousePress(scroll(), Qt::LeftButton, {}, thumb.center());
    QTest::mouseMove(scroll(), thumb.center() + QPoint(20, 0));
    const int under = scroll()->sliderPosition();
    ASSERT_GT(under, 1);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->textFormat(), Qt::PlainText);
    EXPECT_EQ(tip->text(),
              QStringLiteral("#%1  2026-03-01 14:%2:00").arg(under).arg(5 + under, 2, 10, QLatin1Char('0')));
    EXPECT_LE(tip->geometry().bottom(), scroll()->geometry().top()); // above the scroll bar, beside the thumb
    EXPECT_TRUE(tip->parentWidget()->rect().contains(tip->geometry()));
    // The record changes on release, as before.
    EXPECT_EQ(scroll()->value(), 1);
    EXPECT_EQ(counter(), "#1 / 30");

    QTest::mouseRelease(scroll(), Qt::LeftButton, {}, thumb.center() + QPoint(20, 0));
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(scroll()->value(), under);
    EXPECT_EQ(counter(), QStringLiteral("#%1 / 30").arg(under));
}

TEST_F(RecordNavigation, GoToRecordByNumberOrTime)
{
    Fill(30);
    auto* menu = window->findChild<QMenu*>("MnuRecord");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Record");
    const QList<QAction*> bar = window->menuBar()->actions();
    EXPECT_EQ(bar.indexOf(menu->menuAction()) + 1, bar.indexOf(window->findChild<QAction*>("MnuInfo")));
    QAction* goTo = window->findChild<QAction*>("MnuGoToRecord");
    EXPECT_EQ(goTo->text(), QStringLiteral("Go to Record\u2026"));
    EXPECT_EQ(goTo->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));

    struct Case {
        const char* entry;
        int record;
        const char* status;
    };
    const Case cases[] = {
        {"12", 12, "Go to Record: record 12, received 2026-03-01 14:17:00"},
        {"14:20", 15, "Go to Record: record 15, received 2026-03-01 14:20:00 (14:20 taken as 2026-03-01 14:20:00)"},
        {"14:20:01", 16,
         "Go to Record: record 16, received 2026-03-01 14:21:00 (14:20:01 taken as 2026-03-01 14:20:01)"},
        {"2026-03-01 14:30:00", 25, "Go to Record: record 25, received 2026-03-01 14:30:00"},
        {"#3", 3, "Go to Record: record 3, received 2026-03-01 14:08:00"},
    };
    for (const Case& c : cases) {
        QDialog* dialog = Enter(c.entry);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->isVisible()) << c.entry;
        EXPECT_EQ(scroll()->value(), c.record) << c.entry;
        EXPECT_EQ(counter(), QStringLiteral("#%1 / 30").arg(c.record));
        EXPECT_EQ(status().toStdString(), c.status);
    }
    EXPECT_EQ(window->findChild<QLabel*>("GoToRecordError")->text(), "");
    // Cancelled: nothing moves.
    QTest::keyClick(window->pages()->option(3), Qt::Key_G, Qt::ControlModifier);
    QDialog* dialog = window->findChild<QDialog*>("GoToRecordDialog");
    ASSERT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->findChild<QLineEdit*>("GoToRecordText"), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(scroll()->value(), 3);
}

// A bad entry keeps the dialog open with the reason under the field; the
// next good one closes it, and the status line then tells the move, with no
// error left anywhere.
TEST_F(RecordNavigation, BadGoToEntryKeepsTheDialogOpen)
{
    Fill(30);
    scroll()->setValue(4);
    const char* const bad[][2] = {
        {"31", "no record 31: the records are 1 to 30"},
        {"14:00", "no record at or after 14:00 (2026-03-02 14:00:00)"}, // passed on record 4's day (14:09)
        {"15:00", "no record at or after 15:00 (2026-03-01 15:00:00)"},
        {"2026-03-01 14:36:00", "no record at or after 2026-03-01 14:36:00"},
        {"abc", "not a record number or a time: abc"},
    };
    window->findChild<QLineEdit*>("Text4")->setText("2 files, 120 frames, 30 telemetry records");
    QDialog* dialog = nullptr;
    for (const auto& [entry, error] : bad) {
        dialog = dialog ? Retype(dialog, entry) : Enter(entry);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible()) << entry;
        QLabel* reason = dialog->findChild<QLabel*>("GoToRecordError");
        EXPECT_TRUE(reason->isVisible());
        EXPECT_EQ(reason->text(), error);
        const QLineEdit* field = dialog->findChild<QLineEdit*>("GoToRecordText");
        EXPECT_LT(field->geometry().bottom(), reason->geometry().top()); // under the field
        EXPECT_EQ(field->selectedText(), entry);                         // ready to be typed over
        EXPECT_EQ(scroll()->value(), 4);
        EXPECT_EQ(status(), "2 files, 120 frames, 30 telemetry records");
    }
    Retype(dialog, "7");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(scroll()->value(), 7);
    EXPECT_EQ(dialog->findChild<QLabel*>("GoToRecordError")->text(), "");
    EXPECT_EQ(status(), "Go to Record: record 7, received 2026-03-01 14:12:00");
    // Opened again, it shows no old reason.
    QTest::keyClick(window->pages()->option(3), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->findChild<QLabel*>("GoToRecordError")->isVisible());
    QTest::keyClick(dialog->findChild<QLineEdit*>("GoToRecordText"), Qt::Key_Escape);
}

TEST_F(RecordNavigation, GoToRecordIsDisabledWithoutRecords)
{
    QAction* goTo = window->findChild<QAction*>("MnuGoToRecord");
    EXPECT_FALSE(goTo->isEnabled()); // before the first load
    QTest::keyClick(window->pages()->option(3), Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(window->findChild<QDialog*>("GoToRecordDialog"));
    Fill(3);
    EXPECT_TRUE(goTo->isEnabled());
    Fill(0); // an empty load
    EXPECT_FALSE(goTo->isEnabled());
}

// Go to Record and the keys bring the record into a zoomed chart: panned to
// it, the view as wide as before; a chart that shows every record, or one
// that shows the record already, stays as it is.
TEST_F(RecordNavigation, MovesBringTheRecordIntoAZoomedChart)
{
    Fill(300);
    ardune::ChartViewport* view = window->chartFrame()->viewport();
    const auto showsRecord = [&](int record) { return view->range().contains(view->keys()[record - 1]); };
    const auto zoomTo = [&](double lower, double upper) {
        view->SetRange({lower, upper});
        ASSERT_FALSE(view->isWhole());
    };
    scroll()->setValue(5);
    zoomTo(0.5, 20.5);
    Enter("250");
    EXPECT_EQ(scroll()->value(), 250);
    EXPECT_TRUE(showsRecord(250));
    EXPECT_NEAR(view->range().size(), 20.0, 1e-9);
    const ardune::KeyRange atRecord250 = view->range();
    QTest::keyClick(window->pages()->option(3), Qt::Key_Right); // 251 is in view: no pan
    EXPECT_EQ(view->range(), atRecord250);

    struct Case {
        Qt::Key key;
        int to;
    };
    for (const Case c : {Case{Qt::Key_Home, 1}, Case{Qt::Key_End, 300}, Case{Qt::Key_PageUp, 290}}) {
        zoomTo(100.5, 120.5);
        QTest::keyClick(window->pages()->option(3), c.key);
        EXPECT_EQ(scroll()->value(), c.to);
        EXPECT_TRUE(showsRecord(c.to)) << c.key;
        EXPECT_NEAR(view->range().size(), 20.0, 1e-9);
    }
    zoomTo(100.5, 120.5); // the last record of the view, then one beyond it
    scroll()->setValue(120);
    QTest::keyClick(window->pages()->option(3), Qt::Key_Right);
    EXPECT_TRUE(showsRecord(121));

    // The time axis: the record's reception time is brought into view.
    view->SetTimeAxis(true);
    view->SetRange({view->keys()[0], view->keys()[9]});
    Enter("2026-03-01 17:00:00");
    EXPECT_EQ(scroll()->value(), 175);
    EXPECT_TRUE(showsRecord(175));

    view->Reset(); // the whole view stays whole
    Enter("3");
    EXPECT_TRUE(view->isWhole());
}

// A batch whose files come in path order, not time order, over several
// days: a time finds the record received nearest at or after it across the
// whole batch, a time of day counts from the record on screen.
TEST_F(RecordNavigation, GoToTimeAcrossABatchOutOfTimeOrder)
{
    const QStringList files = {
        Capture("a.kss", {"2026-03-02 10:00:00", "2026-03-02 10:00:10", "2026-03-02 10:00:20"}), // 1 to 3
        Capture("b.kss", {"2026-03-01 23:59:50", "2026-03-02 00:00:00", "2026-03-02 00:00:10"}), // 4 to 6
        Capture("c.kss", {"2026-03-01 14:05:00", "2026-03-01 14:05:10", "2026-03-01 14:05:20"}), // 7 to 9
    };
    window->OpenFiles(files);
    ASSERT_EQ(window->state().Count(), 9);
    struct Case {
        const char* entry;
        int record;
        const char* status;
    };
    const Case cases[] = {
        {"2026-03-01 14:00:00", 7, "Go to Record: record 7, received 2026-03-01 14:05:00"},
        {"00:00", 5, "Go to Record: record 5, received 2026-03-02 00:00:00 (00:00 taken as 2026-03-02 00:00:00)"},
        {"23:00", 0, nullptr}, // from record 5, just after midnight: 23:00 of the second day
        {"2026-03-01 23:59:55", 5, "Go to Record: record 5, received 2026-03-02 00:00:00"},
        {"10:00:05", 2, "Go to Record: record 2, received 2026-03-02 10:00:10 (10:00:05 taken as 2026-03-02 10:00:05)"},
        {"14:05:10", 0, nullptr}, // 2026-03-02 14:05:10: nothing follows
        {"2026-03-01 00:00:00", 7, "Go to Record: record 7, received 2026-03-01 14:05:00"},
        {"2026-03-01 23:59", 4, "Go to Record: record 4, received 2026-03-01 23:59:50"}, // no seconds
    };
    for (const Case& c : cases) {
        QDialog* dialog = Enter(c.entry);
        ASSERT_TRUE(dialog);
        if (c.record == 0) {
            EXPECT_TRUE(dialog->isVisible()) << c.entry;
            EXPECT_TRUE(dialog->findChild<QLabel*>("GoToRecordError")->text().startsWith("no record at or after "));
            QTest::keyClick(dialog->findChild<QLineEdit*>("GoToRecordText"), Qt::Key_Escape);
            continue;
        }
        EXPECT_EQ(scroll()->value(), c.record) << c.entry;
        EXPECT_EQ(status().toStdString(), c.status);
    }
}

// The record a typed text names, in a store whose times are out of order
// and span two days, from the record on screen.
TEST(RecordSearch, NumberOrTime)
{
    ardune::DecoderState state;
    state.ClearRecords();
    for (const char* time : {"", "2026-03-02 10:00:00", "2026-03-02 10:00:30", "2026-03-01 23:59:50",
                             "2026-03-02 00:00:10", "2026-03-01 14:05:09", "x", "2026-03-02 10:00:00"})
        state.Records[static_cast<std::size_t>(*state.AddRecord())].RxTime = time;
    struct Case {
        const char* text;
        int shown;
        int record;
        const char* error;
        const char* takenAs;
    };
    const Case cases[] = {
        {"4", 1, 4, "", ""},
        {" #6 ", 1, 6, "", ""},
        {"0", 1, 0, "no record 0: the records are 1 to 8", ""},
        {"9", 1, 0, "no record 9: the records are 1 to 8", ""},
        {"2026-03-01 14:00:00", 1, 6, "", ""}, // the earliest time, not the first in record order
        {"2026-03-01 23:59:51", 1, 5, "", ""},
        {"2026-03-02 10:00:00", 8, 2, "", ""}, // equal times: the lower number
        {"2026-03-02 10:00:01", 1, 3, "", ""},
        {"2026-03-02 10:00:31", 1, 0, "no record at or after 2026-03-02 10:00:31", ""},
        // A date and time without seconds stands for second 0.
        {"2026-03-01 23:59", 1, 4, "", ""},
        {" 2026-03-01 14:05 ", 8, 6, "", ""},
        {"2026-03-02 10:00", 1, 2, "", ""},
        {"2026-03-02T10:00", 1, 2, "", ""},
        {"2026-03-02 10:01", 1, 0, "no record at or after 2026-03-02 10:01", ""},
        {"2026-03-02 24:00", 1, 0, "not a record number or a time: 2026-03-02 24:00", ""},
        {"2026-03-02 10:0", 1, 0, "not a record number or a time: 2026-03-02 10:0", ""},
        {"2026-03-02 10:00:0", 1, 0, "not a record number or a time: 2026-03-02 10:00:0", ""},
        {"14:05:09", 6, 6, "", "2026-03-01 14:05:09"}, // the shown record's own time
        {"14:00", 6, 0, "no record at or after 14:00 (2026-03-02 14:00:00)", "2026-03-02 14:00:00"},
        {"23:59", 6, 4, "", "2026-03-01 23:59:00"},
        {"0:00", 6, 5, "", "2026-03-02 00:00:00"}, // past midnight: the next day
        {"10:00", 4, 2, "", "2026-03-02 10:00:00"},
        {"10:00:15", 1, 3, "", "2026-03-02 10:00:15"}, // no time shown: from the earliest, 14:05:09
        {"10:00:15", 7, 3, "", "2026-03-02 10:00:15"},
        {"10:00", 3, 0, "no record at or after 10:00 (2026-03-03 10:00:00)", "2026-03-03 10:00:00"},
        {"14:65", 1, 0, "not a record number or a time: 14:65", ""},
        {"2026-03-02 25:00:00", 1, 0, "not a record number or a time: 2026-03-02 25:00:00", ""},
        {"abc", 1, 0, "not a record number or a time: abc", ""},
        {"", 1, 0, "not a record number or a time: ", ""},
    };
    for (const Case& c : cases) {
        const ardune::RecordSearch found = ardune::FindRecord(state, c.text, c.shown);
        EXPECT_EQ(found.record, c.record) << c.text << " from " << c.shown;
        EXPECT_EQ(found.error, c.error) << c.text << " from " << c.shown;
        EXPECT_EQ(found.takenAs, c.takenAs) << c.text << " from " << c.shown;
    }
    ardune::DecoderState empty;
    EXPECT_EQ(ardune::FindRecord(empty, "1", 1).error, "no records loaded");
    state.ClearRecords();
    for (const char* time : {"", "x"})
        state.Records[static_cast<std::size_t>(*state.AddRecord())].RxTime = time;
    EXPECT_EQ(ardune::FindRecord(state, "12:00", 1).error, "no record has a reception time");
}

} // namespace
