// SPDX-License-Identifier: MIT
#include "tests/support/capture_writer.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/debug_log.h"
#include "ui/main_window.h"
#include "ui/status_line.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

using ardune::MainWindow;
using ardune::OpenDialogResult;
using Outcome = ardune::OpenDialogResult::Outcome;

class Loading : public ::testing::Test {
protected:
    Loading() : window(std::make_unique<MainWindow>(QString::fromStdString(dir.path().string())))
    {
        window->setOpenDialog([this](QWidget*) {
            ++dialogOpened;
            return next;
        });
        window->setMessageBox([this](QMessageBox::Icon, const QString&, const QString& text) { messages << text; });
    }
    ~Loading() override { QApplication::closeAllWindows(); }

    // A capture of `frames` telemetry frames numbered from `first` (in the
    // long duration counter), each after a timestamp.
    QString Capture(const std::string& name, int frames, int first = 0)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < frames; ++i) {
            fields.raw[54] = first + i;
            capture.Timestamp("2026-03-01 14:05:" + std::to_string(10 + i % 50)).Telemetry(fields);
        }
        capture.Save(dir.File(name));
        return QString::fromStdString(dir.File(name));
    }
    void Choose(const QStringList& files) { next = {Outcome::Chosen, files}; }
    void Load() { window->LoadKissFiles(); }

    int count() const { return window->state().Count(); }
    double counterOf(int record) const { return window->state().Records[static_cast<std::size_t>(record)].Value[54]; }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QString counterText() const { return window->findChild<QLineEdit*>("Text2")->text(); }
    QColor statusColour() const { return window->findChild<QLineEdit*>("Text4")->palette().color(QPalette::Text); }
    const QColor kDarkRed{139, 0, 0};

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
    OpenDialogResult next;
    int dialogOpened = 0;
    QStringList messages;
};

TEST_F(Loading, BatchIsReadInSortedOrder)
{
    const QString pass1 = Capture("pass1.kss", 3, 100);
    const QString pass2 = Capture("Pass2.kss", 2, 200);
    Choose({pass2, pass1});
    Load();
    EXPECT_EQ(window->batchFiles(), (QStringList{pass1, pass2}));
    ASSERT_EQ(count(), 5);
    EXPECT_EQ(counterOf(1), 100);
    EXPECT_EQ(counterOf(5), 201);
    EXPECT_EQ(window->state().InputPath, pass2.toStdString());
    EXPECT_EQ(status(), "2 files, 10 frames, 5 telemetry records"); // in place of the last path
    // Refreshed on channel 5.
    EXPECT_TRUE(window->pages()->option(5)->isChecked());
    EXPECT_EQ(window->selectedChannel(), 5);
    EXPECT_EQ(counterText(), "#1 / 5");
    EXPECT_EQ(window->pages()->valueBox(54)->text(), "100");
}

TEST_F(Loading, SingleFile)
{
    const QString pass1 = Capture("pass1.kss", 3);
    Choose({pass1});
    Load();
    EXPECT_EQ(window->batchFiles(), QStringList{pass1});
    EXPECT_EQ(count(), 3);
}

TEST_F(Loading, CancelOnFirstUseReadsNothing)
{
    window->findChild<QLineEdit*>("Text2")->setText("kept");
    window->pages()->valueBox(3)->setText("x");
    next = {Outcome::Cancelled, {}};
    Load();
    EXPECT_EQ(window->state().RecordCount, 0);
    EXPECT_EQ(window->pages()->valueBox(3)->text(), "");
    EXPECT_EQ(counterText(), "kept");
    EXPECT_EQ(status(), "");
}

TEST_F(Loading, CancelReadsThePreviousBatchAgain)
{
    const QString pass1 = Capture("pass1.kss", 3, 100);
    const QString pass2 = Capture("pass2.kss", 2, 200);
    Choose({pass1, pass2});
    Load();
    QStringList statusSeen;
    // The archive's note on the files it imported joins the line when the
    // import is done, which may be while the next file is read: only what
    // the load says counts here.
    QObject::connect(window->findChild<QLineEdit*>("Text4"), &QLineEdit::textChanged, [&statusSeen](const QString& t) {
        const QString said = t.section(QStringLiteral("; "), 0, 0);
        if (statusSeen.isEmpty() || statusSeen.back() != said)
            statusSeen << said;
    });
    next = {Outcome::Cancelled, {}};
    Load();
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(counterOf(1), 100);
    EXPECT_EQ(statusSeen, (QStringList{pass1, pass2, "2 files, 10 frames, 5 telemetry records"}));
    EXPECT_EQ(dialogOpened, 2);
}

TEST_F(Loading, TooLongSelectionShowsMessageAndKeepsBatch)
{
    const QString pass1 = Capture("pass1.kss", 3);
    Choose({pass1});
    Load();
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QString::fromStdString(dir.File("capture-with-a-long-name-" + std::to_string(i) + ".kss"));
    Choose(many);
    Load();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("Es wurden zu viele Dateien ausgew\xC3\xA4hlt!")});
    EXPECT_EQ(window->state().RecordCount, 0);
    EXPECT_EQ(window->batchFiles(), QStringList{pass1});
    EXPECT_EQ(window->pages()->valueBox(54)->text(), "");
}

TEST_F(Loading, FailedDialogEndsQuietly)
{
    next = {Outcome::Failed, {}};
    Load();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(window->state().RecordCount, 0);
}

TEST_F(Loading, CounterAfterAFileWithoutTelemetry)
{
    ardune::capture::CaptureWriter empty;
    empty.Timestamp("2026-03-01 14:00:00");
    empty.Save(dir.File("a-empty.kss"));
    const QString full = Capture("b-full.kss", 4);
    QStringList countersSeen;
    QObject::connect(window->findChild<QLineEdit*>("Text4"), &QLineEdit::textChanged,
                     [&](const QString&) { countersSeen << counterText(); });
    Choose({full, QString::fromStdString(dir.File("a-empty.kss"))});
    Load();
    ASSERT_EQ(countersSeen.size(), 3);    // each file's path, then the summary
    EXPECT_EQ(countersSeen[1], "#1 / 0"); // after the first file
    EXPECT_EQ(counterText(), "#1 / 4");
}

TEST_F(Loading, BatchStopsGrowingAtThousandRecords)
{
    const QString a = Capture("a.kss", 600, 0);
    const QString b = Capture("b.kss", 600, 600);
    const QString c = Capture("c.kss", 1, 5000);
    Choose({a, b, c});
    Load();
    EXPECT_EQ(count(), 1000);
    EXPECT_EQ(counterOf(1000), 999);
    EXPECT_EQ(status(), "3 files, 2402 frames, 1000 telemetry records, 201 beyond the 1000-record limit not stored");
    EXPECT_EQ(counterText(), "#1 / 1000");
    EXPECT_EQ(window->findChild<QScrollBar*>("HScroll1")->maximum(), 1000);
}

TEST_F(Loading, MissingFileInTheBatch)
{
    const QString pass1 = Capture("pass1.kss", 3);
    const QString missing = QString::fromStdString(dir.File("gone.kss"));
    Choose({missing, pass1});
    Load();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(status(), "2 files, 6 frames, 3 telemetry records; could not read " + missing + ": " +
                            QString::fromStdString(ardune::test::SystemReason(ENOENT)));
    EXPECT_EQ(statusColour(), kDarkRed);
}

// A message longer than the status line shows its start and its end, the
// middle left out; the tool tip holds it whole. The line takes no focus, so
// no selection ever shows in it.
TEST_F(Loading, LongStatusShowsStartAndEnd)
{
    const QString pass1 = Capture("pass1.kss", 3);
    const QString missing = QString::fromStdString(dir.File(std::string(120, 'f').append("/gone-at-the-end.kss")));
    Choose({missing, pass1});
    Load();
    const QString whole = "2 files, 6 frames, 3 telemetry records; could not read " + missing + ": " +
                          QString::fromStdString(ardune::test::SystemReason(ENOENT));
    auto* line = window->findChild<QLineEdit*>("Text4");
    EXPECT_EQ(line->text(), whole);
    EXPECT_EQ(line->toolTip(), whole);
    EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
    auto* statusLine = qobject_cast<ardune::StatusLine*>(line);
    ASSERT_NE(statusLine, nullptr);
    const QString shown = statusLine->shownText();
    EXPECT_TRUE(shown.startsWith("2 files, 6 frames")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".kss: " + QString::fromStdString(ardune::test::SystemReason(ENOENT))))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(shown), line->contentsRect().width());

    window->findChild<QLineEdit*>("Text4")->setText("short"); // as the chart's messages set it
    EXPECT_EQ(statusLine->shownText(), "short");
    EXPECT_EQ(line->toolTip(), "short");
}

// A status too long for its line gives way in its parts without counts,
// the widest first; a count is never cut or hidden while the counts fit.
TEST(StatusLine, ElidesTheLeastImportantPartNeverACount)
{
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8));
    const QString path = "could not read /" + QString(150, 'f') + "/gone.kss";
    const QString loaded =
        "3 files, 44000 lines, 1000 telemetry records, 43000 beyond the 1000-record limit not stored";
    const QString live =
        "connected to a-rather-long-host-name.example.org:8001, recording: 99999 frames, 99999 records";
    const int wide = metrics.horizontalAdvance(loaded) + 250;
    struct Case {
        QString text;
        int width;
        QStringList kept; // whole in what is shown
    };
    const Case cases[] = {
        {loaded + "; " + path + ": No such file or directory",
         wide,
         {"3 files", "44000 lines", "1000 telemetry records", "43000 beyond the 1000-record limit not stored",
          "could n", ".kss: No such file or directory"}},
        {path + "; " + loaded, wide, {"could n", "3 files", "43000 beyond the 1000-record limit not stored"}},
        {live, metrics.horizontalAdvance(live) * 3 / 4, {"connected to ", ", recording: 99999 frames, 99999 records"}},
    };
    for (const Case& c : cases) {
        const QString shown = ardune::ElideKeepingCounts(c.text, metrics, c.width);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        for (const QString& part : c.kept)
            EXPECT_TRUE(shown.contains(part)) << part.toStdString();
    }
    EXPECT_EQ(ardune::ElideKeepingCounts("3 files", metrics, 200), "3 files");
    // The counts alone too wide: whole parts go from the end, none is cut.
    const QString narrow =
        ardune::ElideKeepingCounts(loaded, metrics, metrics.horizontalAdvance("3 files, 44000 lines") + 20);
    EXPECT_EQ(narrow, QStringLiteral("3 files, 44000 lines \u2026"));
}

TEST_F(Loading, DebugLogGrowsAcrossLoads)
{
    const QString pass1 = Capture("pass1.kss", 3);
    Choose({pass1});
    Load();
    Load();
    EXPECT_EQ(window->pages()->debugLog()->blockCount(), 7); // 6 lines and the empty last block
}

// A load that found no telemetry says so, instead of leaving a record of
// zeros to speak for itself.
TEST_F(Loading, SummaryOfALoadWithoutTelemetry)
{
    ardune::capture::CaptureWriter other; // another satellite's pass: short data frames
    const ardune::capture::Bytes frame = {0x00, 0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0x60};
    other.Timestamp("2026-03-01 14:00:00").Frame(frame).Frame(frame);
    other.Save(dir.File("other.kss"));
    ardune::capture::WriteFile(dir.File("empty.kss"), {});
    ardune::capture::WriteFile(dir.File("notes.txt"), std::vector<std::uint8_t>{'h', 'i', '\n'});
    Choose({QString::fromStdString(dir.File("other.kss")), QString::fromStdString(dir.File("empty.kss")),
            QString::fromStdString(dir.File("notes.txt"))});
    Load();
    EXPECT_EQ(status(), "3 files, 3 frames, 0 telemetry records; no telemetry frames in these files");
    EXPECT_EQ(statusColour(), kDarkRed);
    EXPECT_EQ(counterText(), "#1 / 0"); // the display stays as it was

    Choose({Capture("one.kss", 1)});
    Load();
    EXPECT_EQ(status(), "1 file, 2 frames, 1 telemetry record");
    EXPECT_EQ(statusColour(), QColor(128, 128, 128));
}

// "Exit" chosen while the events run between two files ends the load there.
TEST_F(Loading, ExitDuringALoadStopsBeforeTheNextFile)
{
    const QString a = Capture("a.kss", 2, 100);
    const QString b = Capture("b.kss", 2, 200);
    const QString c = Capture("c.kss", 2, 300);
    window->show();
    QStringList statusSeen;
    QObject::connect(window->findChild<QLineEdit*>("Text4"), &QLineEdit::textChanged, [&](const QString& t) {
        statusSeen << t;
        if (t == b) // the user picks "Exit" while b is about to be read
            QTimer::singleShot(0, window.get(), [this] { window->findChild<QAction*>("MenuFileExit")->trigger(); });
    });
    Choose({a, b, c});
    Load();
    EXPECT_EQ(count(), 2); // a alone: neither b nor c was read
    EXPECT_EQ(counterOf(2), 101);
    EXPECT_EQ(statusSeen, (QStringList{a, b}));
    EXPECT_FALSE(window->isVisible());
}

// Reception times, source calls and heard-station calls come from the
// capture: markup in them is shown as the characters it is made of.
TEST_F(Loading, CaptureTextsShowAsPlainText)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    fields.sourceCall = "<b>AB ";
    fields.heard[0].call = "&lt;ZZ";
    fields.heard[1].call = "<i>CD ";
    capture.Timestamp("<b>2026</b> &amp; x").Telemetry(fields);
    capture.Save(dir.File("markup.kss"));
    Choose({QString::fromStdString(dir.File("markup.kss"))});
    window->show();
    Load();
    ASSERT_EQ(count(), 1);
    const auto label = [this](const char* name) { return window->findChild<QLabel*>(name); };
    EXPECT_EQ(label("Label3")->text(), "<b>2026</b> &amp; x");
    EXPECT_EQ(label("Label5")->text(), "time span: <b>2026</b> &amp; x -> <b>2026</b> &amp; x");
    EXPECT_EQ(label("Label6")->text(), "<b>AB ");
    EXPECT_EQ(label("Label8")->text(), "&lt;ZZ:0");
    EXPECT_EQ(label("Label9")->text(), "<i>CD :0");
    EXPECT_TRUE(label("Label7")->text().startsWith("<b>AB  >UI"));
    // Each draws exactly what a label of plain text draws (text only, without
    // the background).
    const auto textPixels = [](QLabel* l) {
        QImage image(l->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        l->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const char* name : {"Label3", "Label5", "Label6", "Label7", "Label8", "Label9"}) {
        QLabel* shown = label(name);
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(shown->font());
        QPalette colours = plain.palette();
        colours.setColor(QPalette::WindowText, shown->palette().color(QPalette::WindowText));
        plain.setPalette(colours);
        plain.setAlignment(shown->alignment());
        plain.setText(shown->text());
        plain.resize(shown->size());
        EXPECT_EQ(textPixels(shown), textPixels(&plain)) << name;
    }
}

// The file dialog is large enough for its columns: the size, type and date
// of a file show whole, and the name gets the rest.
TEST_F(Loading, FileDialogShowsNameSizeAndDateWhole)
{
    Capture("a-capture-with-a-rather-long-name-2026-03-01.kss", 60); // about 17 KiB
    const std::unique_ptr<QFileDialog> dialog = ardune::MakeOpenKissDialog(nullptr);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->show();
    auto* details = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) > 0; }, 5000));
    QCoreApplication::processEvents();
    const QModelIndex first = details->model()->index(0, 1, details->rootIndex());
    EXPECT_TRUE(details->model()->data(first).toString().endsWith("KiB"))
        << details->model()->data(first).toString().toStdString();
    // Each column is at least as wide as its contents ask for.
    QHeaderView* header = details->header();
    std::vector<int> shown;
    for (int column = 0; column < 4; ++column)
        shown.push_back(header->sectionSize(column));
    header->resizeSections(QHeaderView::ResizeToContents);
    for (int column = 0; column < 4; ++column)
        EXPECT_GE(shown[static_cast<std::size_t>(column)], header->sectionSize(column)) << column;
}

TEST(SelectionText, LengthIsFolderAndNames)
{
    EXPECT_EQ(ardune::SelectionTextLength({"/data/pass1.kss"}), 15);
    EXPECT_EQ(ardune::SelectionTextLength({"/data/pass1.kss", "/data/pass2.kss"}), 5 + 10 + 10);
    EXPECT_EQ(ardune::SortedBatch({"/b/x", "/A/y", "/a/z"}), (QStringList{"/A/y", "/a/z", "/b/x"}));
}

} // namespace
