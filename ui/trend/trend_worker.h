// SPDX-License-Identifier: MIT
#pragma once

#include "archive/trend.h"
#include "ui/trend/trend_plot.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace ardune {

namespace archive {
class Archive;
}
struct DerivedFile;
class DerivedSummaries;

// What the trend window asks for: the chosen channels over a span.
struct TrendQuery {
    qint64 generation = 0; // grows with every query; answers name theirs
    std::vector<int> channels;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int columns = 1000;
};

struct TrendResult {
    TrendQuery query;
    std::vector<TrendChannelAnswer> answers; // in the query's channel order
    QString error;                           // empty when every channel was answered
};

// What the worker said since the window last looked.
struct TrendMail {
    std::optional<QString> opened; // the archive was opened: "" or why not
    std::optional<archive::TrendExtent> extent;
    std::optional<TrendResult> result;                  // the newest answer
    bool changed = false;                               // another connection changed the archive: ask again
    std::optional<std::pair<qint64, QString>> stations; // a frame's receptions, for the read-out
    // The share of the derived channels' summaries made (1: all), while
    // they are being made and when they are done.
    std::optional<double> derivedDone;
};

// The derived channels the trend charts: the file and the pass gap of the
// viewer.
struct TrendDerived {
    std::shared_ptr<const DerivedFile> file;
    double passGapMinutes = 20;
};

// Where the caches of the derived channels' summaries go:
// $XDG_CACHE_HOME/ardune (QStandardPaths::GenericCacheLocation).
QString DerivedCacheFolder();
// The cache file of the derived channels `content` (DerivedContentText)
// over the archive at `archivePath` in `folder`: one name for each
// archive (its canonical path) and each content.
std::string DerivedCachePath(const QString& folder, const QString& archivePath, const std::string& content);
// What tells the archive at `path` from another one made at the same path
// later: its canonical path, device and inode.
std::string ArchiveIdentity(const QString& path);

// The mission trend's queries, on a thread of their own with a connection of
// their own to the archive, so that the window never waits for the database
// (the idiom of ui/archive_thread.h). Of the queries waiting only the newest
// is worked on. It looks at the archive's data version every kPoll and says
// when another connection changed it. It only reads: the answers say when
// the trend summaries are behind, and the archive's keeper brings them up to
// date. Destroying it lets a query under way end, then ends the thread and
// its connection.
class TrendWorkerThread {
public:
    static constexpr std::chrono::milliseconds kPoll{2000};

    explicit TrendWorkerThread(QString path);
    ~TrendWorkerThread();
    TrendWorkerThread(const TrendWorkerThread&) = delete;
    TrendWorkerThread& operator=(const TrendWorkerThread&) = delete;

    // Where the news goes: `onMail` is called on `receiver`'s thread when
    // there is mail to take. Before Start.
    void OnMail(QObject* receiver, std::function<void()> onMail);
    // Opens the archive on the thread and starts looking at it.
    void Start();
    void Ask(const TrendQuery& query);
    void AskReceptions(qint64 frameId);
    // The derived channels whose summaries the thread makes (in a cache,
    // between queries) and whose trend it answers; none without a file.
    // Before or after Start.
    void SetDerived(const TrendDerived& derived);
    // For tests and benchmarks: where the caches go (DerivedCacheFolder
    // otherwise). Before Start.
    void setCacheFolder(const QString& folder) { cacheFolder_ = folder; }
    // What the worker said since the last call.
    TrendMail TakeMail();

private:
    void Run();
    // What the thread does between its waits; each says what it found by
    // post().
    void Open();
    void Answer(TrendQuery query);
    void FindReceptions(qint64 frameId);
    void Poll();
    void FindExtent();
    // Opens the cache of the derived channels set last.
    void UseDerived(const TrendDerived& derived);
    // A step of making the derived summaries; whether more is left.
    bool MakeDerived();
    // Puts something in the mail and tells the window, under the lock.
    void post(const std::function<void(TrendMail&)>& put);
    bool stopping();

    QString path_;
    QObject* receiver_ = nullptr; // outlives this (it owns it, or is the application)
    std::function<void()> onMail_;
    // The mailbox, both ways, and the thread's wake-up.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::optional<TrendQuery> query_;
    std::optional<qint64> receptionsOf_;
    std::optional<TrendDerived> derivedWanted_;
    QString cacheFolder_;
    TrendMail mail_;
    // The thread's own.
    std::unique_ptr<archive::Archive> archive_;
    std::optional<std::int64_t> version_;
    std::unique_ptr<DerivedSummaries> derived_;
    std::chrono::steady_clock::time_point derivedSaid_; // the last progress told
    std::thread thread_;
};

} // namespace ardune
