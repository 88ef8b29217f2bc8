// SPDX-License-Identifier: MIT
// The mission trend's worker on its own thread, as the trend window runs it:
// queries go over while another connection writes, only the newest of those
// waiting is answered, answers come back on the asking thread, a change of
// the archive is said, and ending the thread in the middle of work neither
// hangs nor leaks the connection. Built small so that it also runs under
// ThreadSanitizer.
#include "archive/archive.h"
#include "core/utc_time.h"
#include "derived/derived_file.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"
#include "ui/trend/trend_worker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

using ardune::TrendMail;
using ardune::TrendQuery;
using ardune::TrendResult;
using ardune::TrendWorkerThread;
namespace archive = ardune::archive;

constexpr int kChannel = 1;                 // CPU Voltage
constexpr qint64 kStartMs = 983455200000LL; // 2001-03-01 14:00:00 UTC

// `count` frames a second apart from kStartMs + `first` s, through `store`.
void AddFrames(archive::Archive& store, int first, int count)
{
    archive::ImportCounts counts;
    for (int i = first; i < first + count; ++i) {
        ardune::capture::TelemetryFields fields;
        fields.raw[kChannel] = 90 + i % 20;
        fields.raw[54] = i; // every frame its own
        const qint64 ms = kStartMs + i * 1000LL;
        const archive::ReceptionIn reception{ardune::SourceKind::Station, "DL1ABC", ardune::UtcText(ms / 1000), ms};
        ASSERT_TRUE(store.Add(ardune::capture::EncodeTelemetryFrame(fields), reception, counts).ok());
    }
    ASSERT_TRUE(store.Flush().ok());
}

class TrendWorkerThreads : public ::testing::Test {
protected:
    TrendWorkerThreads()
    {
        archive::Status status;
        auto store = archive::Archive::Open(path, status);
        EXPECT_TRUE(status.ok()) << status.message;
        AddFrames(*store, 0, 3000);
        EXPECT_TRUE(store->UpdateTrendSummaries().ok()); // as the archive's keeper does
    }
    static TrendQuery Query(qint64 generation, int seconds)
    {
        return {generation, {kChannel}, kStartMs, kStartMs + seconds * 1000LL, 200};
    }

    ardune::testing::TempDir dir;
    std::string path = dir.File("mission.sqlite");
};

TEST_F(TrendWorkerThreads, NewestQueryIsAnsweredOnTheAskingThreadWhileAnotherConnectionWrites)
{
    TrendWorkerThread thread(QString::fromStdString(path));
    std::vector<TrendResult> results;
    std::atomic<bool> elsewhere = false;
    // Counted on this thread, as the window takes them (a QSignalSpy would
    // be called on the worker's).
    int extents = 0;
    int changes = 0;
    thread.OnMail(qApp, [&] {
        elsewhere = elsewhere || QThread::currentThread() != qApp->thread();
        TrendMail mail = thread.TakeMail();
        if (mail.result)
            results.push_back(std::move(*mail.result));
        extents += mail.extent ? 1 : 0;
        changes += mail.changed ? 1 : 0;
    });
    thread.Start();
    ASSERT_TRUE(QTest::qWaitFor([&extents] { return extents > 0; }, 10000));

    // Another connection adds a pass while the window keeps asking.
    std::thread writer([this] {
        archive::Status status;
        auto store = archive::Archive::Open(path, status);
        ASSERT_TRUE(status.ok()) << status.message;
        AddFrames(*store, 5000, 2000);
        EXPECT_TRUE(store->UpdateTrendSummaries().ok());
    });
    for (qint64 g = 1; g <= 30; ++g) {
        thread.Ask(Query(g, 2999 - static_cast<int>(g)));
        if (g % 10 == 0)
            QTest::qWait(5);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.empty() && results.back().query.generation == 30; }, 10000));
    writer.join();
    EXPECT_FALSE(elsewhere);
    EXPECT_LT(results.size(), 30u); // queries and answers overtaken by newer ones were dropped
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_LT(results[i - 1].query.generation, results[i].query.generation);
    ASSERT_EQ(results.back().answers.size(), 1u);
    EXPECT_TRUE(results.back().error.isEmpty()) << results.back().error.toStdString();
    EXPECT_EQ(results.back().answers[0].answer.count, 2970); // 0 to 2969 s, both ends included

    // The writer's pass is seen: the worker says so, and the next answer holds it.
    ASSERT_TRUE(
        QTest::qWaitFor([&changes] { return changes > 0; }, static_cast<int>(3 * TrendWorkerThread::kPoll.count())));
    thread.Ask(Query(31, 7000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.back().query.generation == 31; }, 10000));
    EXPECT_EQ(results.back().answers[0].answer.count, 5000);
}

// An import holds the archive's write lock nearly all the time: the worker
// answers from the summaries as they are instead of waiting for it.
TEST_F(TrendWorkerThreads, AnswersWhileAnotherWriterHoldsTheArchive)
{
    {
        archive::Status status;
        auto store = archive::Archive::Open(path, status);
        ASSERT_TRUE(status.ok()) << status.message;
        AddFrames(*store, 4000, 100); // summaries stale
    }
    sqlite3* importer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &importer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(importer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    TrendWorkerThread thread(QString::fromStdString(path));
    std::optional<TrendResult> result;
    thread.OnMail(qApp, [&] {
        if (TrendMail mail = thread.TakeMail(); mail.result)
            result = std::move(mail.result);
    });
    const auto start = std::chrono::steady_clock::now();
    thread.Start();
    thread.Ask(Query(1, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)); // the lock waits 10 s
    EXPECT_TRUE(result->error.isEmpty()) << result->error.toStdString();
    sqlite3_exec(importer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(importer);
}

TEST_F(TrendWorkerThreads, EndingTheThreadInTheMiddleOfWorkReturnsAtOnce)
{
    // Forty days of records, queried whole; the thread is ended while the
    // worker opens the archive or answers.
    {
        archive::Status status;
        auto store = archive::Archive::Open(path, status);
        ASSERT_TRUE(status.ok()) << status.message;
        for (int day = 1; day < 40; ++day)
            AddFrames(*store, day * 86400, 300);
    }
    for (int round = 0; round < 5; ++round) {
        auto thread = std::make_unique<TrendWorkerThread>(QString::fromStdString(path));
        thread->Start();
        thread->Ask(Query(1, 40 * 86400));
        QTest::qWait(round * 3);
        const auto start = std::chrono::steady_clock::now();
        thread.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // The connections were closed: a writer gets the archive at once.
    archive::Status status;
    auto store = archive::Archive::Open(path, status);
    ASSERT_TRUE(status.ok()) << status.message;
    EXPECT_TRUE(store->UpdateTrendSummaries().ok());
}

// The derived channels' summaries are made in a cache of their own, named
// after the archive and what the values depend on: a new comment or name
// keeps it, a new expression makes another; the archive is not written.
TEST_F(TrendWorkerThreads, DerivedChannelsAreSummedInACacheOfTheirContent)
{
    const QString folder = QString::fromStdString(dir.File("cache/ardune"));
    const auto archiveBytes = [this] { return QFileInfo(QString::fromStdString(path)).lastModified(); };
    const QDateTime before = archiveBytes();
    const auto run = [&](const char* text) {
        TrendWorkerThread thread(QString::fromStdString(path));
        thread.setCacheFolder(folder);
        std::optional<double> done;
        std::vector<TrendResult> results;
        thread.OnMail(qApp, [&] {
            TrendMail mail = thread.TakeMail();
            if (mail.derivedDone)
                done = mail.derivedDone;
            if (mail.result)
                results.push_back(std::move(*mail.result));
        });
        ardune::TrendDerived derived{std::make_shared<const ardune::DerivedFile>(ardune::ParseDerived(text)), 20};
        thread.SetDerived(derived);
        thread.Start();
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done && *done == 1.0; }, 20000));
        // The whole span, 3000 records in 200 columns: bands of the summaries.
        thread.Ask({1, {ardune::kChannelCount}, kStartMs - 3600000, kStartMs + 7200000, 200});
        EXPECT_TRUE(QTest::qWaitFor([&results] { return !results.empty(); }, 10000));
        std::int64_t count = 0;
        if (!results.empty() && results.back().answers.size() == 1) {
            for (const archive::TrendBand& band : results.back().answers[0].answer.bands)
                count += band.count;
        }
        return count;
    };
    const auto caches = [&folder] {
        return QDir(folder).entryList({QStringLiteral("derived-*.sqlite")}, QDir::Files, QDir::Name);
    };
    EXPECT_EQ(run("d1 \"Twice\" V c1 * 2\n"), 3000);
    ASSERT_EQ(caches().size(), 1);
    const QStringList first = caches();
    EXPECT_EQ(run("# the same values\nd1 \"Volts Twice\" V c1 * 2\n"), 3000);
    EXPECT_EQ(caches(), first);
    EXPECT_EQ(run("d1 \"Twice\" V c1 * 2 + 1\n"), 3000);
    EXPECT_EQ(caches().size(), 2);
    EXPECT_EQ(ardune::DerivedCachePath(folder, QString::fromStdString(path), "same"),
              ardune::DerivedCachePath(folder, QString::fromStdString(path), "same"));
    EXPECT_NE(ardune::DerivedCachePath(folder, QString::fromStdString(path), "same"),
              ardune::DerivedCachePath(folder, QString::fromStdString(dir.File("other.sqlite")), "same"));
    // A cache damaged (by a crash of the machine) is made anew.
    {
        QFile damaged(folder + QLatin1Char('/') + first.front());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(QByteArray(8192, 'x'));
    }
    QFile::remove(folder + QLatin1Char('/') + first.front() + QStringLiteral("-wal"));
    EXPECT_EQ(run("d1 \"Twice\" V c1 * 2\n"), 3000);
    // Its summaries are there again.
    sqlite3* db = nullptr;
    std::int64_t rows = -1;
    const std::string cache = (folder + QLatin1Char('/') + first.front()).toStdString();
    if (sqlite3_open_v2(cache.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM summary", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    EXPECT_EQ(rows, 2); // d1 over 14:00:00 to 14:49:59: its hour and its day
    EXPECT_EQ(archiveBytes(), before);
}

} // namespace

int main(int argc, char** argv)
{
    // The caches of the derived channels' summaries stay out of the user's.
    const QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
