// SPDX-License-Identifier: MIT
#pragma once

#include "archive/trend.h"
#include "ui/trend/trend_plot.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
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

    explicit TrendWorker(QString path, QObject* parent = nullptr);
    ~TrendWorker() override;

    // From any thread: a summary under way stops at its next step and no
    // further query is started (the window is closing).
    void Stop() { stop_ = true; }

public slots:
    // In the worker's thread: opens the archive and starts looking at it.
    void Start();
    void Ask(ardune::TrendQuery query);
    void AskReceptions(qint64 frameId);

signals:
    void opened(QString error);
    void extentFound(ardune::archive::TrendExtent extent);
    void answered(ardune::TrendResult result);
    // Another connection committed a change: ask again to see it.
    void archiveChanged();
    // The summaries are being brought up to date: share done, 0 to 1; then
    // summarised() once.
    void summarising(double share);
    void summarised();
    void receptionsFound(qint64 frameId, QString stations);

private:
    void work();
    void poll();
    void summariseIfStale();
    void findExtent();

    QString path_;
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

private:
    QThread* thread_;
    TrendWorker* worker_;
};

} // namespace ardune

Q_DECLARE_METATYPE(ardune::TrendQuery)
Q_DECLARE_METATYPE(ardune::TrendResult)
Q_DECLARE_METATYPE(ardune::archive::TrendExtent)
