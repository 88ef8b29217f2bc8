// SPDX-License-Identifier: MIT
#include "ui/trend/trend_worker.h"

#include "archive/archive.h"
#include "ui/archive_thread.h"
#include "ui/chart/chart_view.h"
#include "ui/latin1.h"

#include <filesystem>
#include <utility>

namespace ardune {

TrendWorkerThread::TrendWorkerThread(QString path) : path_(std::move(path)) {}

TrendWorkerThread::~TrendWorkerThread()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TrendWorkerThread::OnMail(QObject* receiver, std::function<void()> onMail)
{
    receiver_ = receiver;
    onMail_ = std::move(onMail);
}

void TrendWorkerThread::Start()
{
    thread_ = StartBelowWindow([this] { Run(); });
}

void TrendWorkerThread::Ask(const TrendQuery& query)
{
    {
        const std::lock_guard lock(mutex_);
        query_ = query; // a query not taken yet is older
    }
    wake_.notify_all();
}

void TrendWorkerThread::AskReceptions(qint64 frameId)
{
    {
        const std::lock_guard lock(mutex_);
        receptionsOf_ = frameId;
    }
    wake_.notify_all();
}

TrendMail TrendWorkerThread::TakeMail()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(mail_, TrendMail{});
}

void TrendWorkerThread::post(const std::function<void(TrendMail&)>& put)
{
    const std::lock_guard lock(mutex_);
    put(mail_);
    if (onMail_)
        PostTo(receiver_, onMail_);
}

bool TrendWorkerThread::stopping()
{
    const std::lock_guard lock(mutex_);
    return stop_;
}

void TrendWorkerThread::Run()
{
    Open();
    auto nextPoll = std::chrono::steady_clock::now() + kPoll;
    for (;;) {
        std::optional<TrendQuery> query;
        std::optional<qint64> receptionsOf;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, nextPoll, [this] { return stop_ || query_ || receptionsOf_; });
            if (stop_)
                break;
            query = std::exchange(query_, std::nullopt);
            receptionsOf = std::exchange(receptionsOf_, std::nullopt);
        }
        if (receptionsOf)
            FindReceptions(*receptionsOf);
        if (query)
            Answer(std::move(*query));
        if (std::chrono::steady_clock::now() >= nextPoll) {
            Poll();
            nextPoll = std::chrono::steady_clock::now() + kPoll;
        }
    }
    archive_.reset(); // closed on its own thread
}

void TrendWorkerThread::Open()
{
    archive::Status status;
    // Reading only (another user's archive, a read-only mount); one that
    // is not there yet is made, empty, for the keeper to fill.
    const std::string path = path_.toStdString();
    std::error_code missing;
    archive::Tuning reader; // it adds no frames: a reader's cache
    reader.cacheKiB = 16384;
    reader.recentFrames = 1;
    archive_ = std::filesystem::exists(path, missing) ? archive::Archive::OpenReadOnly(path, status)
                                                      : archive::Archive::Open(path, status, reader);
    if (!status.ok() || !archive_) {
        archive_.reset();
        post([&status](TrendMail& mail) { mail.opened = QString::fromStdString(status.message); });
        return;
    }
    post([](TrendMail& mail) { mail.opened = QString(); });
    std::int64_t version = 0;
    if (archive_->DataVersion(version).ok())
        version_ = version;
    FindExtent();
}

void TrendWorkerThread::Answer(TrendQuery query)
{
    TrendResult result;
    result.query = std::move(query);
    if (!archive_)
        result.error = QStringLiteral("The archive is not open.");
    for (const int channel : archive_ ? result.query.channels : std::vector<int>()) {
        if (stopping())
            return;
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

void TrendWorkerThread::FindReceptions(qint64 frameId)
{
    if (!archive_)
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

void TrendWorkerThread::Poll()
{
    if (!archive_)
        return;
    std::int64_t version = 0;
    if (!archive_->DataVersion(version).ok())
        return;
    if (version_ && *version_ == version)
        return;
    version_ = version;
    FindExtent();
    post([](TrendMail& mail) { mail.changed = true; });
}

void TrendWorkerThread::FindExtent()
{
    archive::TrendExtent extent;
    if (archive_->Extent(extent).ok())
        post([&extent](TrendMail& mail) { mail.extent = extent; });
}

} // namespace ardune
