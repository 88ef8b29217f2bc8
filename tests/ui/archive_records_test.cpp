// SPDX-License-Identifier: MIT
// The archive's records in the window: a time range shown as a batch (the
// first 1000, exports named after the range) and the sources listed and
// removed.
#include "archive/archive.h"
#include "core/utc_time.h"
#include "tests/archive/archive_fixture.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "ui/archive_batch.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/archive_sources_window.h"
#include "ui/channel_pages.h"
#include "ui/main_window.h"
#include "ui/trend/trend_window.h"
#include "ui/viewer_settings.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using ardune::MainWindow;
using namespace std::chrono_literals;

// 2001-03-01 14:00:00 UTC.
constexpr qint64 kStartMs = 983455200000LL;

class ArchiveRecords : public ::testing::Test {
protected:
    ArchiveRecords()
    {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.File("data")));
        home_ = qgetenv("HOME");
        qputenv("HOME", QByteArray::fromStdString(dir.path().string()));
        std::filesystem::create_directories(dir.File("Documents"));
    }
    ~ArchiveRecords() override
    {
        QApplication::closeAllWindows();
        qputenv("HOME", home_);
    }

    // A capture of `count` telemetry frames one second apart from
    // kStartMs + `first` seconds, channel 54 counting from `first`.
    std::string WriteCapture(const std::string& name, int first, int count)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = first; i < first + count; ++i) {
            fields.raw[54] = i;
            capture.Timestamp(Time(i));
            capture.Telemetry(fields);
        }
        const std::vector<std::uint8_t>& bytes = capture.bytes();
        std::ofstream(dir.File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.File(name);
    }
    static std::string Time(int second) { return ardune::UtcText(kStartMs / 1000 + second); }

    // Opens the window and loads the files into the archive.
    void Archive(const std::vector<std::string>& files)
    {
        window = std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()));
        QStringList list;
        for (const std::string& file : files)
            list << QString::fromStdString(file);
        window->OpenFiles(list);
        ASSERT_TRUE(window->archive()->keeper()->WaitIdle(20s));
    }
    void Show(qint64 fromMs, qint64 toMs)
    {
        window->archive()->ShowRecords(fromMs, toMs);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->archive()->reading(); }, 20000));
        QCoreApplication::processEvents(); // the answer's queued signal
    }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    std::string ArchivePath() const { return dir.File("data") + "/ardune/archive.sqlite"; }
    // Archive > Sources…, once it has listed the sources; null if it did not.
    ardune::ArchiveSourcesWindow* OpenSources()
    {
        window->findChild<QAction*>("MnuArchiveSources")->trigger();
        ardune::ArchiveSourcesWindow* sources = window->archive()->sourcesWindow();
        if (!sources || !QTest::qWaitFor([sources] { return !sources->busy(); }, 20000))
            return nullptr;
        QCoreApplication::processEvents();
        return sources;
    }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
    QByteArray home_;
};

// After a load the status line says how many frames went into the archive,
// summed over the load's files; loaded again, none are new.
TEST_F(ArchiveRecords, StatusLineSaysWhatWentIntoTheArchive)
{
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("a.kss", 0, 30), WriteCapture("b.kss", 10, 40)}));
    QCoreApplication::processEvents(); // the keeper's queued signals
    EXPECT_TRUE(status().endsWith("; 50 new frames into the mission archive, 20 it held already"))
        << status().toStdString();
    EXPECT_TRUE(status().startsWith("2 files, ")) << status().toStdString();
    window->OpenFiles({QString::fromStdString(dir.File("a.kss"))});
    ASSERT_TRUE(window->archive()->keeper()->WaitIdle(20s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(status().endsWith("; 0 new frames into the mission archive, 30 it held already"))
        << status().toStdString();
}

TEST(ArchiveBatchName, NamesTheRangeInUtc)
{
    EXPECT_EQ(ardune::ArchiveBatchName(kStartMs, kStartMs + 86399999), "archive_20010301_140000_20010302_135959");
    EXPECT_EQ(ardune::ArchiveBatchName(-1, 0), "archive_19691231_235959_19700101_000000");
}

// A range of 1050 records: the first 1000 in time order, each as the file
// had it, and the status line says what the range holds besides; the
// exports are named after the range in the Documents folder.
TEST_F(ArchiveRecords, RangeBecomesTheBatchOfItsFirstRecords)
{
    // Two files whose records interleave in time: the batch is in time order.
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("late.kss", 600, 600), WriteCapture("early.kss", 0, 600)}));
    Show(kStartMs + 100 * 1000, kStartMs + 1149 * 1000);
    ardune::DecoderState& state = window->state();
    ASSERT_EQ(state.Count(), 1000);
    for (int n : {1, 500, 501, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(state.Records[static_cast<std::size_t>(n)].RxTime, Time(99 + n));
        EXPECT_EQ(state.Records[static_cast<std::size_t>(n)].Value[54], 99 + n);
    }
    const ardune::Reception& heard = state.Records[1].Receptions.front();
    EXPECT_EQ(heard.source, dir.File("early.kss"));
    EXPECT_EQ(heard.time, Time(100));
    EXPECT_TRUE(status().startsWith("1000 records from the mission archive, 2001-03-01 14:01:40 to 2001-03-01 "
                                    "14:19:09 UTC; the range holds 50 more"))
        << status().toStdString();
    EXPECT_EQ(window->batchFiles().size(), 0);

    window->WriteCsvExport();
    window->WriteTlmExport();
    for (const char* extension : {".csv", ".tlm"}) {
        const std::string path = dir.File("Documents/archive_20010301_140140_20010301_141909") + extension;
        EXPECT_TRUE(std::filesystem::exists(path)) << path << "; " << status().toStdString();
    }
    std::ifstream csv(dir.File("Documents/archive_20010301_140140_20010301_141909.csv"));
    int lines = 0;
    for (std::string line; std::getline(csv, line);)
        ++lines;
    EXPECT_EQ(lines, 1001);

    // Open Kiss File, cancelled: the batch on show is shown again, as a
    // batch of files is read again.
    window->setOpenDialog([](QWidget*) {
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Cancelled, {}};
    });
    window->LoadKissFiles();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->archive()->reading(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(state.Count(), 1000);
    EXPECT_EQ(state.Records[1].RxTime, Time(100));

    // Open SatNOGS Export choosing only the CSV just written: it is left
    // out, and the range is shown again with a word on what was left out.
    const QString ownCsv = QString::fromStdString(dir.File("Documents/archive_20010301_140140_20010301_141909.csv"));
    window->setOpenSatnogsDialog([ownCsv](QWidget*) {
        return ardune::OpenDialogResult{ardune::OpenDialogResult::Outcome::Chosen, {ownCsv}};
    });
    window->LoadSatnogsFiles();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->archive()->reading(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(state.Count(), 1000);
    EXPECT_EQ(state.Records[1].RxTime, Time(100));
    EXPECT_TRUE(status().startsWith("1000 records from the mission archive")) << status().toStdString();
    EXPECT_TRUE(status().endsWith(ownCsv + " is a CSV written by this program, not a SatNOGS export"))
        << status().toStdString();
}

// A range's derived values follow the archive's time order: the first
// record's pN reads the archive's record before the range when both are in
// one pass, also when the file is read again; a load forgets that record.
TEST_F(ArchiveRecords, RangeFromTheMiddleOfAPassReadsTheRecordBeforeIt)
{
    std::ofstream(dir.File("derived.conf")) << "d1 \"Counter Step\" - c54 - p54\n";
    std::ofstream(dir.File("conf.ini")) << "DERIVED_PATH=" << dir.File("derived.conf") << "\n";
    // Two passes an hour apart: seconds 0..29 and 3600..3609.
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("a.kss", 0, 30), WriteCapture("b.kss", 3600, 10)}));
    const auto step = [this](int n) {
        return window->state().Records[static_cast<std::size_t>(n)].Value[ardune::kChannelCount];
    };
    struct Case {
        const char* what;
        qint64 fromMs;
        int first;         // the second of the range's first record
        bool firstHasStep; // its pN has a value
    };
    const Case cases[] = {
        {"the archive's start", kStartMs, 0, false},
        {"mid-pass", kStartMs + 10 * 1000, 10, true},
        {"mid-pass, a part of a second before a record", kStartMs + 9500, 10, true},
        {"in the gap between the passes", kStartMs + 1800 * 1000, 3600, false},
        {"the second pass's start", kStartMs + 3600 * 1000, 3600, false},
        {"the second pass's middle", kStartMs + 3605 * 1000, 3605, true},
    };
    for (const Case& c : cases) {
        Show(c.fromMs, kStartMs + 4000 * 1000);
        ASSERT_GT(window->state().Count(), 1) << c.what;
        EXPECT_EQ(window->state().Records[1].RxTime, Time(c.first)) << c.what;
        if (c.firstHasStep)
            EXPECT_EQ(step(1), 1) << c.what;
        else
            EXPECT_TRUE(std::isnan(step(1))) << c.what << ": " << step(1);
        EXPECT_EQ(step(2), 1) << c.what;
    }

    // Read again, the file computes the range's first from the same record before.
    Show(kStartMs + 10 * 1000, kStartMs + 20 * 1000);
    std::ofstream(dir.File("derived.conf")) << "d1 \"Counter Step\" - 10 * (c54 - p54)\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return step(2) == 10; }, 10000));
    EXPECT_EQ(step(1), 10);
    // A file loaded after it starts a pass of its own.
    window->OpenFiles({QString::fromStdString(WriteCapture("c.kss", 11, 5))});
    ASSERT_EQ(window->state().Records[1].RxTime, Time(11));
    EXPECT_TRUE(std::isnan(step(1))) << step(1);
    EXPECT_EQ(step(2), 10);
}

// Archive > Mission Trend…: the trend of the archive the window keeps, with
// the channels ticked last; its "Show These Records" becomes the batch.
TEST_F(ArchiveRecords, MissionTrendOpensOnTheArchiveAndShowsItsRecordsHere)
{
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("a.kss", 0, 300)}));
    QAction* entry = window->findChild<QAction*>("MnuMissionTrend");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), QStringLiteral("Mission Trend\u2026"));
    EXPECT_EQ(entry->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    entry->trigger();
    ardune::TrendWindow* trend = window->archive()->trendWindow();
    ASSERT_TRUE(trend);
    EXPECT_EQ(trend->archivePath().toStdString(), ArchivePath());
    EXPECT_TRUE(trend->channels().empty());

    // Ticking a channel in the chooser is remembered for the next window.
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(trend->chooser()); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).isValid() && (*it)->data(0, Qt::UserRole).toInt() == 54)
            item = *it;
    }
    ASSERT_TRUE(item);
    item->setCheckState(0, Qt::Checked);
    EXPECT_EQ(ardune::RememberedTrendChannels(), std::vector<int>{54});
    ASSERT_TRUE(QTest::qWaitFor([trend] { return !trend->shown().answers.empty(); }, 20000));

    trend->MarkSpan(ardune::TrendSpan{kStartMs + 100 * 1000, kStartMs + 149 * 1000});
    trend->ShowTheseRecords();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->state().Count() == 50; }, 20000));
    EXPECT_EQ(window->state().Records[1].RxTime, Time(100));
    EXPECT_EQ(window->state().InputPath, dir.File("Documents/archive_20010301_140140_20010301_140229"));
    // The trend's single channel is charted, on its page.
    EXPECT_TRUE(window->pages()->option(54)->isChecked());
    EXPECT_EQ(window->pages()->currentIndex(), window->pages()->pageOf(54));

    trend->close(); // deletes itself
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->archive()->trendWindow(); }, 5000));
    entry->trigger();
    ASSERT_TRUE(window->archive()->trendWindow());
    EXPECT_EQ(window->archive()->trendWindow()->channels(), std::vector<int>{54});
}

// The trend's "Write Pass Reports…" reads every record of its span from the
// archive, more than the store holds, and writes one report per pass.
TEST_F(ArchiveRecords, TrendSpanGetsTheReportsOfItsPassesFromEveryRecord)
{
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("long.kss", 0, 1500), WriteCapture("later.kss", 7200, 10)}));
    window->findChild<QAction*>("MnuMissionTrend")->trigger();
    ardune::TrendWindow* trend = window->archive()->trendWindow();
    ASSERT_TRUE(trend);
    ASSERT_TRUE(QTest::qWaitFor([trend] { return trend->wholeMission().has_value(); }, 20000));
    trend->ShowWholeMission();
    trend->MarkSpan(ardune::TrendSpan{kStartMs, kStartMs + 8000 * 1000});
    trend->findChild<QPushButton*>("writeReports")->click();
    const std::string folder = dir.File("Documents/Ardune reports");
    const auto csv = [&](const std::string& name) { return folder + "/pass_" + name + ".csv"; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(csv("2001-03-01_16-00-00")); }, 30000))
        << status().toStdString();
    std::ifstream table(csv("2001-03-01_14-00-00"), std::ios::binary);
    std::string row;
    while (std::getline(table, row) && row.rfind("54;", 0) != 0) {
    }
    EXPECT_EQ(row, "54;Long Duration Counter;;1500;0;1499;749.5;0;1499;0;0;\r");
    EXPECT_TRUE(status().startsWith(QStringLiteral("2 pass reports written to "))) << status().toStdString();
}

TEST_F(ArchiveRecords, EmptyRangeAndUnreadableArchive)
{
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("a.kss", 0, 20)}));
    Show(kStartMs + 3600 * 1000, kStartMs + 7200 * 1000);
    EXPECT_EQ(window->state().Count(), 0);
    EXPECT_TRUE(status().startsWith("0 records from the mission archive")) << status().toStdString();

    // The batch on show stays when the archive cannot be read.
    Show(kStartMs, kStartMs + 9 * 1000);
    ASSERT_EQ(window->state().Count(), 10);
    std::filesystem::remove_all(dir.File("data"));
    std::filesystem::create_directories(ArchivePath()); // a folder where the archive was
    Show(kStartMs, kStartMs + 19 * 1000);
    EXPECT_EQ(window->state().Count(), 10);
    EXPECT_TRUE(status().startsWith("mission archive: " + QString::fromStdString(ArchivePath())))
        << status().toStdString();
}

TEST_F(ArchiveRecords, SourcesAreListedAndOneIsRemovedOnRequest)
{
    ASSERT_NO_FATAL_FAILURE(Archive({WriteCapture("a.kss", 0, 30), WriteCapture("b.kss", 10, 40)}));
    ardune::ArchiveSourcesWindow* sources = OpenSources();
    ASSERT_TRUE(sources);
    QTableWidget* table = sources->table();
    ASSERT_EQ(table->rowCount(), 2);
    const auto row = [table](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        return cells.join('|').toStdString();
    };
    EXPECT_EQ(row(0), "file|" + dir.File("a.kss") + "|30|" + Time(0) + "|" + Time(29));
    EXPECT_EQ(row(1), "file|" + dir.File("b.kss") + "|40|" + Time(10) + "|" + Time(49));

    // Asked first; "no" leaves the archive as it was.
    QString asked;
    bool answer = false;
    sources->setConfirm([&](const QString& question) {
        asked = question;
        return answer;
    });
    QSignalSpy removed(sources, &ardune::ArchiveSourcesWindow::sourceRemoved);
    table->selectRow(0);
    sources->RemoveSelected();
    EXPECT_TRUE(asked.contains(QString::fromStdString(dir.File("a.kss")))) << asked.toStdString();
    EXPECT_FALSE(sources->busy());
    EXPECT_EQ(ardune::archive::testing::InfoAt(ArchivePath()).receptions, 70);

    answer = true;
    sources->RemoveSelected();
    ASSERT_TRUE(QTest::qWaitFor([sources] { return !sources->busy(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.front().at(1).toLongLong(), 30);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(row(0), "file|" + dir.File("b.kss") + "|40|" + Time(10) + "|" + Time(49));
    const ardune::archive::ArchiveInfo info = ardune::archive::testing::InfoAt(ArchivePath());
    EXPECT_EQ(info.receptions, 40);
    EXPECT_EQ(info.frames, 40); // the ten frames only a.kss brought went with it
}

// Several sources selected go together, after one question naming them all.
TEST_F(ArchiveRecords, SeveralSourcesAreRemovedAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(
        Archive({WriteCapture("a.kss", 0, 30), WriteCapture("b.kss", 10, 40), WriteCapture("c.kss", 60, 5)}));
    ardune::ArchiveSourcesWindow* sources = OpenSources();
    ASSERT_TRUE(sources);
    QTableWidget* table = sources->table();
    ASSERT_EQ(table->rowCount(), 3);
    QString asked;
    sources->setConfirm([&](const QString& question) {
        asked = question;
        return true;
    });
    QSignalSpy removed(sources, &ardune::ArchiveSourcesWindow::sourceRemoved);
    table->selectRow(0);
    table->selectionModel()->select(table->model()->index(2, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sources->RemoveSelected();
    EXPECT_TRUE(asked.startsWith("Remove these 2 sources from the archive?")) << asked.toStdString();
    EXPECT_TRUE(
        asked.contains(QString::fromStdString(dir.File("a.kss")) + "\n" + QString::fromStdString(dir.File("c.kss"))))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains("Their 35 receptions go")) << asked.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([sources] { return !sources->busy(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[0].at(1).toLongLong() + removed[1].at(1).toLongLong(), 35);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), dir.File("b.kss"));
    EXPECT_EQ(ardune::archive::testing::InfoAt(ArchivePath()).receptions, 40);
}

} // namespace
