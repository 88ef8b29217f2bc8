// SPDX-License-Identifier: MIT
// Files reach the viewer through "Open SatNOGS CSV", the command line and a
// drop on the window; every kind is recognised per file.
#include "tests/support/capture_writer.h"
#include "tests/support/satnogs_writer.h"
#include "tests/support/temp_dir.h"
#include "ui/batch_loader.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/debug_log.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using ardune::MainWindow;
using ardune::OpenDialogResult;
using Outcome = ardune::OpenDialogResult::Outcome;
using ardune::capture::SatnogsWriter;

class OpenFiles : public ::testing::Test {
protected:
    OpenFiles() : window(std::make_unique<MainWindow>(QString::fromStdString(dir.path().string())))
    {
        window->setOpenDialog([this](QWidget*) {
            ++kissDialogs;
            return next;
        });
        window->setOpenSatnogsDialog([this](QWidget*) {
            ++satnogsDialogs;
            return next;
        });
    }
    ~OpenFiles() override { QApplication::closeAllWindows(); }

    static ardune::capture::TelemetryFields Numbered(int n)
    {
        ardune::capture::TelemetryFields fields;
        fields.raw[54] = n;
        return fields;
    }
    QString Path(const std::string& name) const { return QString::fromStdString(dir.File(name)); }
    // A KISS capture of frames `first`.. with binary timestamps.
    QString Kiss(const std::string& name, int frames, int first)
    {
        ardune::capture::CaptureWriter capture;
        for (int i = 0; i < frames; ++i)
            capture.BinaryTimestamp(1683099536077ULL + 1000ULL * static_cast<unsigned>(i))
                .Telemetry(Numbered(first + i));
        capture.Save(dir.File(name));
        return Path(name);
    }
    // A SatNOGS export of frames `first`.., with one bad line after the first.
    QString Satnogs(const std::string& name, int frames, int first)
    {
        SatnogsWriter satnogs;
        satnogs.LineEnd("\r\n");
        for (int i = 0; i < frames; ++i) {
            satnogs.Telemetry("2017-04-01 04:17:" + std::to_string(10 + i), Numbered(first + i));
            if (i == 0)
                satnogs.Text("2017-04-01 04:17:59|82A0ZZ");
        }
        satnogs.Save(dir.File(name));
        return Path(name);
    }
    QString StationFrame(const std::string& name, int n)
    {
        ardune::capture::WriteFile(dir.File(name), ardune::capture::Ax25Of(EncodeTelemetryFrame(Numbered(n))));
        return Path(name);
    }

    // Drags `urls` (and `text`) onto `target`, a widget inside the window, and
    // drops them there, as Qt delivers a drag; whether the drop was taken.
    // The load runs once the drop has ended.
    static bool Drop(QWidget* target, const QList<QUrl>& urls, const QString& text = QString())
    {
        QMimeData data;
        data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(target, &drop);
        QApplication::processEvents();
        return enter.isAccepted() && drop.isAccepted();
    }
    int count() const { return window->state().Count(); }
    double counterOf(int record) const { return window->state().Records[static_cast<std::size_t>(record)].Value[54]; }
    std::string rxTimeOf(int record) const { return window->state().Records[static_cast<std::size_t>(record)].RxTime; }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QString debugLog() const { return window->pages()->debugLog()->toPlainText(); }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
    OpenDialogResult next;
    int kissDialogs = 0;
    int satnogsDialogs = 0;
};

TEST_F(OpenFiles, SatnogsEntryLoadsEveryKindInBatchOrder)
{
    const QString export1 = Satnogs("b-export-all.csv", 3, 100);
    const QString frame = StationFrame("data_4711_2023-05-03T07-38-56_1", 200);
    const QString kiss = Kiss("a-pass.kss", 2, 300);
    next = {Outcome::Chosen, {frame, export1, kiss}};
    window->findChild<QAction*>("MnuOpenCSV")->trigger();
    EXPECT_EQ(satnogsDialogs, 1);
    EXPECT_EQ(kissDialogs, 0);
    EXPECT_EQ(window->batchFiles(), (QStringList{kiss, export1, frame}));
    ASSERT_EQ(count(), 6);
    EXPECT_EQ(counterOf(1), 300);
    EXPECT_EQ(rxTimeOf(1), "2023-05-03 07:38:56"); // binary timestamp
    EXPECT_EQ(rxTimeOf(2), "2023-05-03 07:38:57");
    EXPECT_EQ(counterOf(3), 100);
    EXPECT_EQ(rxTimeOf(3), "2017-04-01 04:17:10");
    EXPECT_EQ(rxTimeOf(5), "2017-04-01 04:17:12");
    EXPECT_EQ(counterOf(6), 200);
    EXPECT_EQ(rxTimeOf(6), "2023-05-03 07:38:56"); // from the frame file's name
    EXPECT_EQ(window->state().InputPath, frame.toStdString());
    EXPECT_TRUE(status().startsWith(QStringLiteral("3 files, 12 frames, 6 telemetry records, 1 bad line skipped")))
        << status().toStdString();
    // The bad line: one debug line, counted.
    EXPECT_TRUE(debugLog().contains(QStringLiteral("\nline 2: not hex\n"))) << debugLog().toStdString();

    // The Kiss entry recognises the kinds the same way; the count starts again.
    next = {Outcome::Chosen, {export1}};
    window->findChild<QAction*>("MnuOpenKissFile")->trigger();
    EXPECT_EQ(kissDialogs, 1);
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 file, 4 lines, 3 telemetry records, 1 bad line skipped")))
        << status().toStdString();
    // Cancelling reads the previous batch again.
    next = {Outcome::Cancelled, {}};
    window->findChild<QAction*>("MnuOpenCSV")->trigger();
    EXPECT_EQ(count(), 3);
}

TEST_F(OpenFiles, CommandLineFilesLoadAsOneSortedBatch)
{
    const QString pass2 = Kiss("pass2.kss", 2, 20);
    const QString pass1 = Kiss("Pass1.kss", 1, 10);
    const QString export1 = Satnogs("pass3.csv", 2, 30);
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path().string())));
    const QStringList files = ardune::CommandLineFiles(
        {QStringLiteral("ardune-viewer"), QStringLiteral("pass3.csv"), pass2, QStringLiteral("./Pass1.kss")});
    QDir::setCurrent(saved);
    EXPECT_EQ(files, (QStringList{export1, pass2, pass1}));
    EXPECT_TRUE(ardune::CommandLineFiles({QStringLiteral("ardune-viewer")}).isEmpty());

    window->OpenFiles(files);
    EXPECT_EQ(kissDialogs + satnogsDialogs, 0);
    EXPECT_EQ(window->batchFiles(), (QStringList{pass1, pass2, export1}));
    ASSERT_EQ(count(), 5);
    EXPECT_EQ(counterOf(1), 10);
    EXPECT_EQ(counterOf(4), 30);
    EXPECT_TRUE(status().startsWith(QStringLiteral("3 files, 10 frames, 5 telemetry records, 1 bad line skipped")))
        << status().toStdString();
    EXPECT_TRUE(window->pages()->option(5)->isChecked());
    EXPECT_EQ(window->findChild<QLineEdit*>("Text2")->text(), "#1 / 5");

    window->OpenFiles({}); // nothing given: nothing changes
    EXPECT_EQ(count(), 5);
}

TEST_F(OpenFiles, DroppedFilesLoadAsOneSortedBatch)
{
    const QString kiss = Kiss("pass1.kss", 2, 10);
    const QString frame = StationFrame("data_1_2020-02-29T23-59-59", 50);
    // Dropped on a value box or on the chart, the files reach the window.
    for (QWidget* child :
         {static_cast<QWidget*>(window->pages()->valueBox(3)), static_cast<QWidget*>(window->chartFrame()->plot())}) {
        EXPECT_TRUE(Drop(child, {QUrl::fromLocalFile(frame), QUrl::fromLocalFile(kiss)}))
            << child->objectName().toStdString();
        EXPECT_EQ(window->batchFiles(), (QStringList{frame, kiss}));
        ASSERT_EQ(count(), 3);
        EXPECT_EQ(counterOf(1), 50);
        EXPECT_EQ(rxTimeOf(1), "2020-02-29 23:59:59");
        EXPECT_EQ(status(), QStringLiteral("2 files, 6 frames, 3 telemetry records"));
    }

    // Text or a web address is no file: not taken.
    EXPECT_FALSE(Drop(window->pages()->valueBox(3), {QUrl(QStringLiteral("https://example.org/pass.kss"))},
                      QStringLiteral("pass.kss")));
    EXPECT_EQ(count(), 3);
}

// A dropped folder gives the files in it that are captures or exports, and
// the others are counted as left out; a folder with none changes nothing.
TEST_F(OpenFiles, DroppedFolderLoadsTheCapturesInIt)
{
    std::filesystem::create_directories(dir.File("passes/inner"));
    const QString kiss = Kiss("passes/b.KSS", 2, 10);
    const QString export1 = Satnogs("passes/a-export.txt", 1, 20);
    const QString frame = StationFrame("passes/data_1_2020-02-29T23-59-59", 30);
    ardune::capture::WriteFile(dir.File("passes/notes.txt"), std::vector<std::uint8_t>{'h', 'i'});
    Kiss("passes/inner/c.kss", 1, 40); // one level only
    const QString single = Kiss("single.kss", 1, 60);

    EXPECT_TRUE(Drop(window->chartFrame()->plot(), {QUrl::fromLocalFile(Path("passes")), QUrl::fromLocalFile(single)}));
    EXPECT_EQ(window->batchFiles(), (QStringList{export1, kiss, frame, single}));
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(status(), QStringLiteral("4 files, 10 frames, 5 telemetry records, 1 bad line skipped; 2 entries in ") +
                            Path("passes") + QStringLiteral(" not loaded (no capture or export)"));

    std::filesystem::create_directories(dir.File("empty"));
    EXPECT_TRUE(Drop(window->chartFrame()->plot(), {QUrl::fromLocalFile(Path("empty"))}));
    EXPECT_EQ(count(), 5); // the batch stays
    EXPECT_EQ(window->batchFiles(), (QStringList{export1, kiss, frame, single}));
    EXPECT_EQ(status(), QStringLiteral("nothing loaded: no KISS capture, SatNOGS export or station frame file in ") +
                            Path("empty"));
}

// The viewer's own CSV export (here with decimal commas, named after the
// frame file it came from) is no SatNOGS export: "Open SatNOGS CSV" says so
// instead of reading it as a capture without frames, and reads the rest.
TEST_F(OpenFiles, SatnogsEntryLeavesTheViewersOwnCsvOut)
{
    const QString frame = StationFrame("data_4711_2023-05-03T07-38-56", 200);
    next = {Outcome::Chosen, {frame}};
    window->findChild<QAction*>("MnuOpenCSV")->trigger();
    window->setDecimalSeparator(',');
    window->WriteCsvExport();
    const QString csv = Path("data_4711_2023-05-03T07-38-56.csv");
    ASSERT_TRUE(QFile::exists(csv)) << status().toStdString();
    const QString ownCsv = csv + QStringLiteral(" is a CSV written by this program, not a SatNOGS export");

    // Alone: nothing else is chosen, so the previous batch is read again.
    next = {Outcome::Chosen, {csv}};
    window->findChild<QAction*>("MnuOpenCSV")->trigger();
    EXPECT_EQ(status().toStdString(), ownCsv.toStdString());
    EXPECT_EQ(window->batchFiles(), QStringList{frame});
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(counterOf(1), 200);

    // With an export: that loads, and the status line names the CSV left out.
    const QString export1 = Satnogs("export.csv", 2, 100);
    next = {Outcome::Chosen, {csv, export1}};
    window->findChild<QAction*>("MnuOpenCSV")->trigger();
    EXPECT_EQ(window->batchFiles(), QStringList{export1});
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(counterOf(1), 100);
    EXPECT_EQ(status().toStdString(),
              "1 file, 3 lines, 2 telemetry records, 1 bad line skipped; " + ownCsv.toStdString());

    // Two of them: both named, in the batch's order.
    const QString copy = Path("copy.csv");
    ASSERT_TRUE(QFile::copy(csv, copy));
    next = {Outcome::Chosen, {csv, copy}};
    window->findChild<QAction*>("MnuOpenCSV")->trigger();
    EXPECT_EQ(status().toStdString(),
              (copy + ", " + csv + " are CSVs written by this program, not SatNOGS exports").toStdString());
    EXPECT_EQ(window->batchFiles(), QStringList{export1});
    EXPECT_EQ(count(), 2);

    // "Open Kiss File" reads every file as a capture, as before.
    next = {Outcome::Chosen, {csv}};
    window->findChild<QAction*>("MnuOpenKissFile")->trigger();
    EXPECT_EQ(window->batchFiles(), QStringList{csv});
    EXPECT_TRUE(status().startsWith(QStringLiteral("1 file, 0 frames, 0 telemetry records"))) << status().toStdString();
}

// "SatNOGS frames (data_*)" offers the station frame files and folders, not
// the exports named after such a file; the other filters offer what their
// patterns take, also after that one was in force.
TEST_F(OpenFiles, StationFrameFilterOffersOnlyStationFrameFiles)
{
    const std::string frame = "data_1_2024-01-01T00-00-00";
    for (const std::string& name : {frame, frame + "_2", frame + ".csv", frame + ".tlm", std::string("data_x.txt")})
        ardune::capture::WriteFile(dir.File(name), std::vector<std::uint8_t>{0x82});
    std::filesystem::create_directory(dir.File("passes"));

    const std::unique_ptr<QFileDialog> dialog = ardune::MakeOpenSatnogsDialog(window.get());
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->show();
    auto* list = dialog->findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    const auto offered = [list] {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            names << list->model()->index(row, 0, list->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    const QString f = QString::fromStdString(frame);
    const struct {
        const char* filter;
        QStringList names; // sorted
    } cases[] = {
        {ardune::kStationFrameFilter, {f, f + "_2", "passes"}},
        {"All Files (*)", {f, f + ".csv", f + ".tlm", f + "_2", "data_x.txt", "passes"}},
        {"SatNOGS CSV (*.csv)", {f + ".csv", "passes"}},
        {ardune::kStationFrameFilter, {f, f + "_2", "passes"}},
    };
    for (const auto& c : cases) {
        dialog->selectNameFilter(QString::fromLatin1(c.filter));
        EXPECT_TRUE(QTest::qWaitFor([&] { return offered() == c.names; }, 5000))
            << c.filter << ": " << offered().join(' ').toStdString();
    }
}

} // namespace
