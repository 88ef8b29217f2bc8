// SPDX-License-Identifier: MIT
#pragma once

#include "archive/trend.h"
#include "ui/trend/trend_plot.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;
class QTimer;

namespace ardune {

namespace archive {
class Archive;
}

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

// What crosses between the window's thread and the worker's: the newest
// query, the newest answer and the extent, each under the one lock (Qt's
// queued calls only say that something is there). Qt's event queue is not
// built with ThreadSanitizer, so data of ours handed over through it would
// look unordered; this way every handover is seen.
struct TrendMailbox {
    std::mutex mutex;
    std::optional<TrendQuery> query;
    std::optional<TrendResult> result;
    std::optional<archive::TrendExtent> extent;
};

// The mission trend's queries, on a thread of their own with a connection
// of their own to the archive, so that the window never waits for the
// database. Queries come and answers go as queued calls and signals; of the
// queries waiting only the newest is worked on. It looks at the archive's
// data version every kPollMs and says when another connection changed it;
// when it opens the archive and after a change it brings stale trend
// summaries up to date, telling its progress.
class TrendWorker : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 2000;

    TrendWorker(QString path, std::shared_ptr<TrendMailbox> mailbox, QObject* parent = nullptr);
    ~TrendWorker() override;

    // From any thread: a summary under way stops at its next step and no
    // further query is started (the window is closing).
    void Stop() { stop_ = true; }

public slots:
    // In the worker's thread: opens the archive and starts looking at it.
    void Start();
    // Takes the newest query from the mailbox.
    void TakeQuery();
    void AskReceptions(qint64 frameId);

signals:
    void opened(QString error);
    // The extent, an answer: in the mailbox.
    void extentFound();
    void answered();
    // Another connection committed a change: ask again to see it.
    void archiveChanged();
    // The summaries are being brought up to date: share done, 0 to 1; then
    // summarised() once.
    void summarising(double share);
    void summarised();
    void receptionsFound(qint64 frameId, QString stations);

private:
    void work();
    void answer(TrendResult result);
    void poll();
    void summariseIfStale();
    void findExtent();

    QString path_;
    std::shared_ptr<TrendMailbox> mailbox_;
    std::unique_ptr<archive::Archive> archive_;
    QTimer* pollTimer_ = nullptr;
    std::optional<TrendQuery> pending_;
    bool scheduled_ = false;
    std::optional<std::int64_t> version_;
    std::atomic<bool> stop_{false};
};

// A TrendWorker on a thread of its own, below the window's priority. The
// caller connects the worker's signals (queued to its own thread), then
// starts it; queries go over as queued calls. Destroying it stops a summary
// under way at its next step, lets a query under way end, and ends the
// thread and the worker with its connection.
class TrendWorkerThread {
public:
    explicit TrendWorkerThread(const QString& path);
    ~TrendWorkerThread();
    TrendWorkerThread(const TrendWorkerThread&) = delete;
    TrendWorkerThread& operator=(const TrendWorkerThread&) = delete;

    // Lives in the worker's thread: only for connecting its signals.
    TrendWorker* worker() const { return worker_; }
    void Start();
    void Ask(const TrendQuery& query);
    void AskReceptions(qint64 frameId);
    // What the worker put in the mailbox since (after its signal).
    std::optional<TrendResult> TakeResult();
    std::optional<archive::TrendExtent> TakeExtent();

private:
    std::shared_ptr<TrendMailbox> mailbox_;
    QThread* thread_;
    TrendWorker* worker_;
};

} // namespace ardune
