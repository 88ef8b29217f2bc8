// SPDX-License-Identifier: MIT
#pragma once

#include "archive/trend.h"
#include "ui/trend/trend_plot.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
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

// What the worker said since the window last looked.
struct TrendMail {
    std::optional<QString> opened; // the archive was opened: "" or why not
    std::optional<archive::TrendExtent> extent;
    std::optional<TrendResult> result;                  // the newest answer
    std::optional<double> summarising;                  // share of the summaries brought up to date
    bool summarised = false;                            // ...and done
    bool changed = false;                               // another connection changed the archive: ask again
    std::optional<std::pair<qint64, QString>> stations; // a frame's receptions, for the read-out
};

// Everything that crosses between the window's thread and the worker's, under
// one lock: the newest query and read-out frame one way, the mail the other.
// Qt's queued calls only wake the other side, and are posted while the lock
// is held: Qt's event queue is not built with ThreadSanitizer, so that the
// lock is what orders every handover, Qt's events included.
struct TrendMailbox {
    std::mutex mutex;
    std::optional<TrendQuery> query;
    std::optional<qint64> receptionsOf;
    TrendMail mail;
};

// The mission trend's queries, on a thread of their own with a connection
// of their own to the archive, so that the window never waits for the
// database. Of the queries waiting only the newest is worked on. It looks at
// the archive's data version every kPollMs and says when another connection
// changed it; when it opens the archive and after a change it brings stale
// trend summaries up to date, telling its progress, unless another writer
// holds the archive (the queries answer from the summaries as they are).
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
    // Takes the newest query and read-out frame from the mailbox.
    void TakeRequests();

signals:
    // There is mail (TrendWorkerThread::TakeMail).
    void mailArrived();

private:
    // Puts something in the mail and says so, under the lock.
    void post(const std::function<void(TrendMail&)>& put);
    void work();
    void findReceptions(qint64 frameId);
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
// caller connects the worker's mailArrived (queued to its own thread), then
// starts it. Destroying it stops a summary under way at its next step, lets
// a query under way end, and ends the thread and the worker with its
// connection.
class TrendWorkerThread {
public:
    explicit TrendWorkerThread(const QString& path);
    ~TrendWorkerThread();
    TrendWorkerThread(const TrendWorkerThread&) = delete;
    TrendWorkerThread& operator=(const TrendWorkerThread&) = delete;

    // Lives in the worker's thread: only for connecting its signal.
    TrendWorker* worker() const { return worker_; }
    void Start();
    void Ask(const TrendQuery& query);
    void AskReceptions(qint64 frameId);
    // What the worker said since the last call.
    TrendMail TakeMail();

private:
    void request(const std::function<void(TrendMailbox&)>& put);

    std::shared_ptr<TrendMailbox> mailbox_;
    QThread* thread_;
    TrendWorker* worker_;
};

} // namespace ardune
