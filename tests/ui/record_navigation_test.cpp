// SPDX-License-Identifier: MIT
// Moving through the records from the keyboard, the scroll bar's thumb tip
// and "Go to Record".
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/debug_log.h"
#include "ui/main_window.h"
#include "ui/record_navigator.h"

#include <QApplication>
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
    window->pages()->setCurrentIndex(ardune::ChannelPages::DebugPage);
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

TEST_F(RecordNavigation, GoToRecordByNumberOrTimeOfDay)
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

    QString answer;
    QString prompt;
    window->navigator()->setGoToDialog([&](QWidget*, const QString& p) {
        prompt = p;
        return answer;
    });
    struct Case {
        const char* answer;
        int record;
        const char* status;
    };
    const Case cases[] = {
        {"12", 12, ""},
        {"14:20", 15, ""},    // 14:05 + 15 minutes
        {"14:20:01", 16, ""}, // the first record at or after it
        {"31", 16, "Go to Record: no record 31: the records are 1 to 30"},
        {"15:00", 16, "Go to Record: no record at or after 15:00"},
        {"#3", 3, ""},
    };
    for (const Case& c : cases) {
        window->findChild<QLineEdit*>("Text4")->clear();
        answer = c.answer;
        QTest::keyClick(window->pages()->option(3), Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(prompt, "Record number (1 to 30) or time of day (hh:mm:ss):");
        EXPECT_EQ(scroll()->value(), c.record) << c.answer;
        EXPECT_EQ(status(), c.status) << c.answer;
    }
    EXPECT_EQ(counter(), "#3 / 30");
    answer = QString(); // cancelled
    goTo->trigger();
    EXPECT_EQ(scroll()->value(), 3);
}

} // namespace
