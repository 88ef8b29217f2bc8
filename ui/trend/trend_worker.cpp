// SPDX-License-Identifier: MIT
#include "ui/trend/trend_worker.h"

#include "archive/archive.h"
#include "derived/derived_summaries.h"
#include "ui/archive_thread.h"
#include "ui/chart/chart_view.h"
#include "ui/latin1.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace ardune {

namespace {

// Making the derived summaries gives way to the window's queries this often.
constexpr std::chrono::milliseconds kDerivedStep{10};
// The caches kept (the newest), of other files and archives too.
constexpr int kDerivedCachesKept = 4;
// The window hears of the summaries' progress at most this often.
constexpr std::chrono::milliseconds kDerivedNews{1000};

QString Sha256Hex(const QByteArray& bytes, int length)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(length));
}

// Removes all but the newest caches of `folder`, the one in use kept.
void PruneDerivedCaches(const QString& folder, const QString& inUse)
{
    QDir dir(folder);
    const QFileInfoList caches =
        dir.entryInfoList({QStringLiteral("derived-*.sqlite")}, QDir::Files, QDir::Time); // newest first
    int kept = 0;
    for (const QFileInfo& cache : caches) {
        // The cache in use is skipped without being counted, and the others count up from 1. With
        // kDerivedCachesKept at 4, the three newest other caches stay and the fourth and older
        // ones go, so four are kept in all, counting the one in use.
        if (cache.absoluteFilePath() == QFileInfo(inUse).absoluteFilePath() || ++kept < kDerivedCachesKept)
            continue;
        // The SQLite journal files beside a cache go with it.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(cache.absoluteFilePath() + suffix);
    }
}

} // namespace

QString DerivedCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/ardune");
}

std::string DerivedCachePath(const QString& folder, const QString& archivePath, const std::string& content)
{
    // canonicalFilePath is empty for a path that does not exist yet, so such an archive is named
    // by its absolute path. Once the file exists, a path through a symlink and its target give the
    // same name.
    const QString canonical = QFileInfo(archivePath).canonicalFilePath();
    const QString archive = canonical.isEmpty() ? QFileInfo(archivePath).absoluteFilePath() : canonical;
    // The name joins two digests: 16 hex digits from the archive's path and 32 from the content
    // text, e.g. derived-<16 digits>-<32 digits>.sqlite. Each pair of archive and content gets a
    // name of its own.
    const QString name = QStringLiteral("derived-") + Sha256Hex(archive.toUtf8(), 16) + QLatin1Char('-') +
                         Sha256Hex(QByteArray::fromStdString(content), 32) + QStringLiteral(".sqlite");
    return (folder + QLatin1Char('/') + name).toStdString();
}

std::string ArchiveIdentity(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    std::string identity = (canonical.isEmpty() ? path : canonical).toStdString();
    struct stat facts {};
    // The device and inode are added only when stat succeeds. An archive deleted and made again at
    // the same path gets a new inode, and so a new identity, while a missing file is named by its
    // path alone.
    if (::stat(identity.c_str(), &facts) == 0)
        identity += " " + std::to_string(facts.st_dev) + ":" + std::to_string(facts.st_ino);
    return identity;
}

TrendWorkerThread::TrendWorkerThread(QString path) : path_(std::move(path)), cacheFolder_(DerivedCacheFolder()) {}

TrendWorkerThread::~TrendWorkerThread()
{
    {
        // stop_ is set under the lock so the wait in Run cannot miss it between testing its
        // predicate and sleeping.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // join waits for the round under way. Answer gives up between channels when it sees stop_, and
    // the other steps run to their end.
    if (thread_.joinable())
        thread_.join();
}

void TrendWorkerThread::OnMail(QObject* receiver, std::function<void()> onMail)
{
    // Not locked: these are set before Start, while no thread reads them.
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
        // The query is replaced, not queued, so a query asked before the last one was taken is
        // never answered.
        query_ = query; // a query not taken yet is older
    }
    wake_.notify_all();
}

void TrendWorkerThread::SetDerived(const TrendDerived& derived)
{
    {
        const std::lock_guard lock(mutex_);
        // Likewise, only the newest set of derived channels is used.
        derivedWanted_ = derived;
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
    // The mailbox is emptied under the same lock, so each piece of news is taken once and
    // `changed` starts false again.
    return std::exchange(mail_, TrendMail{});
}

void TrendWorkerThread::post(const std::function<void(TrendMail&)>& put)
{
    const std::lock_guard lock(mutex_);
    // Every post tells the window again, even when earlier mail is still untaken; TakeMail then
    // gets all of it at once.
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
    // The first poll comes a kPoll after opening, since Open has already read the data version and
    // the extent.
    auto nextPoll = std::chrono::steady_clock::now() + kPoll;
    bool derivedWork = false;
    for (;;) {
        std::optional<TrendQuery> query;
        std::optional<qint64> receptionsOf;
        std::optional<TrendDerived> derived;
        {
            std::unique_lock lock(mutex_);
            // Summaries to make: a look at the mailbox between steps.
            const auto until = derivedWork ? std::chrono::steady_clock::now() : nextPoll;
            wake_.wait_until(lock, until, [this] { return stop_ || query_ || receptionsOf_ || derivedWanted_; });
            if (stop_)
                break;
            // All three requests are taken at once, so the lock is not held while the archive is
            // read.
            query = std::exchange(query_, std::nullopt);
            receptionsOf = std::exchange(receptionsOf_, std::nullopt);
            derived = std::exchange(derivedWanted_, std::nullopt);
        }
        // Derived channels are switched first, so a query taken in the same round is answered from
        // them.
        if (derived)
            UseDerived(*derived);
        if (receptionsOf)
            FindReceptions(*receptionsOf);
        if (query)
            Answer(std::move(*query));
        // A step runs on every round, so a query waits behind at most one kDerivedStep step of
        // summaries.
        derivedWork = MakeDerived();
        if (std::chrono::steady_clock::now() >= nextPoll) {
            Poll();
            // Timed from the end of the poll, so a slow poll is not followed at once by another.
            nextPoll = std::chrono::steady_clock::now() + kPoll;
        }
    }
    // The summaries go before the archive they are stepped over, both on this thread.
    derived_.reset();
    archive_.reset(); // closed on its own thread
}

void TrendWorkerThread::UseDerived(const TrendDerived& derived)
{
    // The old summaries are dropped first, so with no archive or no derived channels the trend has
    // none.
    derived_.reset();
    if (!archive_ || !derived.file || derived.file->channels.empty())
        return;
    auto summaries = std::make_unique<DerivedSummaries>(*derived.file, derived.passGapMinutes);
    const std::string cache =
        DerivedCachePath(cacheFolder_, path_, DerivedContentText(*derived.file, derived.passGapMinutes));
    bool open = summaries->Open(cache, ArchiveIdentity(path_)).ok();
    if (!open) {
        // A cache that cannot be read (damaged by a crash) is made anew.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(QString::fromStdString(cache + suffix));
        // A fresh object for the retry, not the one whose Open failed.
        summaries = std::make_unique<DerivedSummaries>(*derived.file, derived.passGapMinutes);
        open = summaries->Open(cache, ArchiveIdentity(path_)).ok();
    }
    // Without a cache the derived channels are still charted, from their
    // records, where a span holds few enough.
    if (open)
        PruneDerivedCaches(cacheFolder_, QString::fromStdString(cache));
    // Kept even when neither Open succeeded.
    derived_ = std::move(summaries);
    // A zero time point, so the first progress of these summaries is not held back by the last
    // news of earlier ones.
    derivedSaid_ = {};
}

bool TrendWorkerThread::MakeDerived()
{
    // Returning false means nothing is left to make, so Run then waits for mail or the next poll.
    if (!derived_ || !archive_ || derived_->UpToDate())
        return false;
    bool more = false;
    if (!derived_->Step(*archive_, kDerivedStep, more).ok())
        return false; // tried again at the next look at the archive (kPoll)
    const auto now = std::chrono::steady_clock::now();
    // Progress is told when the last step ends, and otherwise at most once per kDerivedNews: with
    // 1000 ms, that is at most one post a second while more is left.
    if (!more || now >= derivedSaid_ + kDerivedNews) {
        derivedSaid_ = now;
        // Done() is not asked after the last step, since 1.0 says that all is made.
        const double done = more ? derived_->Done() : 1.0;
        // What is made is drawn: the window asks again.
        post([done](TrendMail& mail) {
            mail.derivedDone = done;
            mail.changed = true;
        });
    }
    return more;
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
    // An existing archive is only read. exists fills `missing` instead of throwing, and a path
    // that does not exist is made with the reader's tuning.
    archive_ = std::filesystem::exists(path, missing) ? archive::Archive::OpenReadOnly(path, status)
                                                      : archive::Archive::Open(path, status, reader);
    if (!status.ok() || !archive_) {
        archive_.reset();
        // The status is captured by reference, which holds because post runs the lambda before it
        // returns.
        post([&status](TrendMail& mail) { mail.opened = QString::fromStdString(status.message); });
        return;
    }
    post([](TrendMail& mail) { mail.opened = QString(); });
    // The version is noted so the first Poll reports a change only when the archive was written
    // since opening. If it cannot be read, version_ stays unset and the first successful Poll
    // counts as a change.
    std::int64_t version = 0;
    if (archive_->DataVersion(version).ok())
        version_ = version;
    FindExtent();
}

void TrendWorkerThread::Answer(TrendQuery query)
{
    TrendResult result;
    result.query = std::move(query);
    // With no archive the result carries only the error and no answers, and it is still posted so
    // the window learns that its query failed.
    if (!archive_)
        result.error = QStringLiteral("The archive is not open.");
    for (const int channel : archive_ ? result.query.channels : std::vector<int>()) {
        // Checked between channels, so the destructor waits for at most one channel's Trend call.
        if (stopping())
            return;
        archive::TrendRequest request;
        request.channel = channel;
        request.fromMs = result.query.fromMs;
        request.toMs = result.query.toMs;
        // At least one column, even if the window asks for zero or fewer.
        request.columns = std::max(result.query.columns, 1);
        // Null when no summaries are set.
        request.computed = derived_.get();
        TrendChannelAnswer answer;
        answer.channel = channel;
        const archive::Status status = archive_->Trend(request, answer.answer);
        // The first failing channel ends the query: answers keeps the channels before it, in
        // order, and error says why.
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
    // A failed lookup posts nothing, so the read-out keeps what it had.
    if (!archive_->FrameReceptions(frameId, receptions).ok())
        return;
    QString stations = QString::fromUtf8(ReceptionsLine(receptions, static_cast<std::int64_t>(receptions.size())));
    // When ReceptionsLine gives nothing for a single reception, the text is made here: "heard by"
    // for a station, "from" for any other source, and an empty source is standard input.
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
    // If the version cannot be read, nothing changes and it is tried again a kPoll later.
    if (!archive_->DataVersion(version).ok())
        return;
    if (version_ && *version_ == version)
        return;
    version_ = version;
    // The summaries are told first, then the extent and `changed` are posted so the window asks
    // again.
    if (derived_)
        derived_->ArchiveChanged();
    FindExtent();
    post([](TrendMail& mail) { mail.changed = true; });
}

void TrendWorkerThread::FindExtent()
{
    archive::TrendExtent extent;
    // Called only while an archive is open: after Open succeeds, and from Poll. A failed Extent
    // posts nothing.
    if (archive_->Extent(extent).ok())
        post([&extent](TrendMail& mail) { mail.extent = extent; });
}

} // namespace ardune
