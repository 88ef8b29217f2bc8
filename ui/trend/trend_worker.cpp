// SPDX-License-Identifier: MIT
#include "ui/trend/trend_worker.h"

#include "archive/archive.h"
#include "ui/chart/chart_view.h"
#include "ui/latin1.h"

#include <QThread>
#include <QTimer>

#include <utility>

namespace ardune {

TrendWorker::TrendWorker(QString path, std::shared_ptr<TrendMailbox> mailbox, QObject* parent)
    : QObject(parent), path_(std::move(path)), mailbox_(std::move(mailbox))
{}

TrendWorker::~TrendWorker() = default;

void TrendWorker::post(const std::function<void(TrendMail&)>& put)
{
    const std::lock_guard lock(mailbox_->mutex);
    put(mailbox_->mail);
    emit mailArrived(); // queued to the window's thread, posted under the lock
}

void TrendWorker::Start()
{
    archive::Status status;
    archive_ = archive::Archive::Open(path_.toStdString(), status);
    if (!status.ok() || !archive_) {
        archive_.reset();
        post([&status](TrendMail& mail) { mail.opened = QString::fromStdString(status.message); });
        return;
    }
    post([](TrendMail& mail) { mail.opened = QString(); });
    std::int64_t version = 0;
    if (archive_->DataVersion(version).ok())
        version_ = version;
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollMs);
    connect(pollTimer_, &QTimer::timeout, this, &TrendWorker::poll);
    pollTimer_->start();
    // Before the extent, which would bring them up to date without a word
    // (nor stop when the window goes).
    summariseIfStale();
    if (!stop_)
        findExtent();
}

void TrendWorker::TakeRequests()
{
    std::optional<qint64> receptionsOf;
    {
        const std::lock_guard lock(mailbox_->mutex);
        if (mailbox_->query)
            pending_ = std::exchange(mailbox_->query, std::nullopt);
        receptionsOf = std::exchange(mailbox_->receptionsOf, std::nullopt);
    }
    if (receptionsOf)
        findReceptions(*receptionsOf);
    if (!pending_ || scheduled_)
        return;
    // The queries already queued behind this one are taken first, so that
    // only the newest of them is worked on.
    scheduled_ = true;
    QTimer::singleShot(0, this, &TrendWorker::work);
}

void TrendWorker::work()
{
    scheduled_ = false;
    if (!pending_ || stop_)
        return;
    TrendResult result;
    result.query = std::move(*pending_);
    pending_.reset();
    if (!archive_)
        result.error = QStringLiteral("The archive is not open.");
    // No summarising here: it would wait for a writer (an import holds the
    // write lock nearly all the time), and Trend answers from the summaries
    // as they are, bringing them up to date itself when it can.
    for (const int channel : archive_ ? result.query.channels : std::vector<int>()) {
        archive::TrendRequest request;
        request.channel = channel;
        request.fromMs = result.query.fromMs;
        request.toMs = result.query.toMs;
        request.columns = std::max(result.query.columns, 1);
        TrendChannelAnswer answer;
        answer.channel = channel;
        const archive::Status status = archive_->Trend(request, answer.answer);
        if (!status.ok()) {
            result.error = QString::fromStdString(status.message);
            break;
        }
        result.answers.push_back(std::move(answer));
    }
    // An answer not taken yet is older.
    post([&result](TrendMail& mail) { mail.result = std::move(result); });
}

void TrendWorker::findReceptions(qint64 frameId)
{
    if (!archive_ || stop_)
        return;
    std::vector<Reception> receptions;
    if (!archive_->FrameReceptions(frameId, receptions).ok())
        return;
    QString stations = QString::fromUtf8(ReceptionsLine(receptions, static_cast<std::int64_t>(receptions.size())));
    if (stations.isEmpty() && receptions.size() == 1) {
        const Reception& r = receptions.front();
        const QString source = r.source.empty() ? QStringLiteral("standard input") : Latin1(r.source);
        stations = (r.kind == SourceKind::Station ? QStringLiteral("heard by ") : QStringLiteral("from ")) + source;
    }
    post([frameId, &stations](TrendMail& mail) { mail.stations = std::pair(frameId, stations); });
}

void TrendWorker::poll()
{
    if (!archive_ || stop_)
        return;
    std::int64_t version = 0;
    if (!archive_->DataVersion(version).ok())
        return;
    if (version_ && *version_ == version)
        return;
    version_ = version;
    summariseIfStale();
    if (stop_)
        return;
    findExtent();
    post([](TrendMail& mail) { mail.changed = true; });
}

void TrendWorker::summariseIfStale()
{
    bool stale = false;
    if (!archive_->TrendSummariesStale(stale).ok() || !stale)
        return;
    post([](TrendMail& mail) { mail.summarising = 0; });
    // Told to the window once a percent at most.
    int percent = 0;
    // Not while another writer holds the archive: the queries would wait
    // behind it. They answer from the summaries as they are meanwhile.
    archive_->UpdateTrendSummaries(
        [this, &percent](double done) {
            const int now = static_cast<int>(done * 100);
            if (now != percent) {
                percent = now;
                post([done](TrendMail& mail) { mail.summarising = done; });
            }
            return !stop_;
        },
        archive::Archive::Writers::DoNotWait);
    post([](TrendMail& mail) { mail.summarised = true; });
}

void TrendWorker::findExtent()
{
    archive::TrendExtent extent;
    if (archive_->Extent(extent).ok())
        post([&extent](TrendMail& mail) { mail.extent = extent; });
}

TrendWorkerThread::TrendWorkerThread(const QString& path)
    : mailbox_(std::make_shared<TrendMailbox>()), thread_(new QThread), worker_(new TrendWorker(path, mailbox_))
{
    worker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::started, worker_, &TrendWorker::Start);
    // Deleted in its own thread as the thread ends, connection and all.
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
}

TrendWorkerThread::~TrendWorkerThread()
{
    worker_->Stop();
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void TrendWorkerThread::Start()
{
    thread_->start(QThread::LowPriority);
}

void TrendWorkerThread::request(const std::function<void(TrendMailbox&)>& put)
{
    const std::lock_guard lock(mailbox_->mutex);
    put(*mailbox_);
    QMetaObject::invokeMethod(worker_, "TakeRequests", Qt::QueuedConnection);
}

void TrendWorkerThread::Ask(const TrendQuery& query)
{
    request([&query](TrendMailbox& box) { box.query = query; });
}

void TrendWorkerThread::AskReceptions(qint64 frameId)
{
    request([frameId](TrendMailbox& box) { box.receptionsOf = frameId; });
}

TrendMail TrendWorkerThread::TakeMail()
{
    const std::lock_guard lock(mailbox_->mutex);
    return std::exchange(mailbox_->mail, TrendMail{});
}

} // namespace ardune
