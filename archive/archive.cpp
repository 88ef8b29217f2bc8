// SPDX-License-Identifier: MIT
#include "archive/archive.h"

#include "archive/file_import.h"
#include "archive/frame_writer.h"
#include "archive/schema.h"
#include "archive/statement.h"
#include "archive/stored_time.h"
#include "archive/trend_query.h"
#include "archive/trend_summaries.h"
#include "core/disk_budget.h"
#include "core/frame_facts.h"
#include "core/utc_time.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace ardune::archive {

namespace {

// The page cache of a connection that only reads (KiB): scans and the
// trend's queries read each page about once.
constexpr int kReadOnlyCacheKiB = 16384;
// The write-ahead log is copied into the database once it holds this many
// bytes of pages, after the transaction that reached it: with a live
// transaction's few pages on top it stays under 1 MiB, so that a small disk
// is not filled by it. journal_size_limit cuts it back to that size when it
// starts over after a bigger transaction (an import's). The last connection
// to close copies the rest and removes the log.
constexpr int kCheckpointBytes = 512 * 1024;
// A file's import copies the log less often: a page changed by many of its
// transactions is copied once (a copy after each would cost it a tenth of
// its speed). The disk budget reads the space for every transaction, the
// log's included. After the import the next commit copies the log, and the
// one after it starts the log over, cut back (closing the last connection
// removes it).
constexpr int kImportCheckpointBytes = 64 * 1024 * 1024;
constexpr int kJournalSizeLimit = 768 * 1024;

} // namespace

struct Archive::Impl {
    std::string path;
    sqlite3* db = nullptr;
    Statements statements;
    FrameWriter writer;
    TrendSummaries summaries;
    TrendQuery query;

    DiskBudget budget;

    Impl(std::string path_, sqlite3* db_, const Tuning& tuning)
        : path(std::move(path_)), db(db_), writer(path, db, statements, tuning, budget), query(statements, summaries)
    {}

    ~Impl()
    {
        statements.Finalize();
        writer.Finalize();
        summaries.Finalize();
        sqlite3_close_v2(db);
    }

    Status Error(const std::string& reason) const { return Status{path + ": " + reason}; }
    Status DbError(int code) const { return DbStatus(path, db, code); }
    // The log is copied into the database once it holds `bytes` of pages.
    void SetCheckpoint(int bytes) const
    {
        sqlite3_wal_autocheckpoint(db, bytes / static_cast<int>(std::max<std::int64_t>(pageSize, 512)));
    }

    std::int64_t pageSize = 4096;
    Status Checked(int code) const { return code == SQLITE_OK ? Status{} : DbError(code); }

    Status Receptions(std::int64_t frameId, std::vector<Reception>& out);
    // `waitForWriters` false: gives up quietly, keeping the summaries as
    // they are, when another writer holds the archive at the moment.
    Status UpdateSummaries(const std::function<bool(double done)>& progress, bool waitForWriters);
    // Inside the writer's open batch: removes the receptions of every source
    // named `name` or `fullName`, those sources, and the frames left without
    // any reception (and their keys); `removed` counts the receptions.
    int DeleteSource(const std::string& name, const std::string& fullName, std::int64_t& removed);
};

Status Archive::Impl::Receptions(std::int64_t frameId, std::vector<Reception>& out)
{
    out.clear();
    Statement& select = statements.selectReceptions;
    return Checked(select.Bind(1, frameId).ForEachRow([&] {
        Reception reception;
        reception.kind = static_cast<SourceKind>(select.Int(0));
        reception.source = select.Text(1);
        reception.time = select.Text(2);
        out.push_back(std::move(reception));
    }));
}

Status Archive::Impl::UpdateSummaries(const std::function<bool(double done)>& progress, bool waitForWriters)
{
    if (Status status = writer.Commit(); !status.ok())
        return status;
    std::int64_t total = 0, done = 0;
    if (const int code = summaries.StaleHours(total); code != SQLITE_OK)
        return DbError(code);
    const auto decode = [this](std::int64_t fromS, std::int64_t toS, const RecordValues& each) {
        return query.ForEachTimedValues(fromS, toS, each);
    };
    bool finished = total == 0, stopped = false;
    while (!finished && !stopped) {
        if (!waitForWriters)
            sqlite3_busy_timeout(db, 0);
        Status begun = writer.Begin();
        if (!waitForWriters)
            sqlite3_busy_timeout(db, BusyTimeoutMs());
        if (!begun.ok())
            return !waitForWriters && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_BUSY ? Status{} : begun;
        // A day at a time, in transactions as short as an import's; asked
        // after each day whether to go on.
        do {
            std::int64_t hours = 0;
            if (const int code = summaries.UpdateFirstStaleDay(decode, hours); code != SQLITE_OK)
                return writer.Fail(code);
            done += hours;
            finished = hours == 0;
            stopped = !finished && progress &&
                      !progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
        } while (!finished && !stopped && !writer.BatchOld());
        if (Status status = writer.Commit(); !status.ok())
            return status;
    }
    if (finished && progress)
        progress(1);
    return {};
}

int Archive::Impl::DeleteSource(const std::string& name, const std::string& fullName, std::int64_t& removed)
{
    int code = Exec(db, "CREATE TEMP TABLE IF NOT EXISTS gone_source(id INTEGER PRIMARY KEY);"
                        "CREATE TEMP TABLE IF NOT EXISTS gone_frame(id INTEGER PRIMARY KEY);"
                        "DELETE FROM gone_source; DELETE FROM gone_frame;");
    Statement pick;
    if (code == SQLITE_OK)
        code = pick.Prepare(db, "INSERT INTO gone_source SELECT id FROM source WHERE name=?1 OR name=?2");
    if (code == SQLITE_OK)
        code = pick.Bind(1, name).Bind(2, fullName).Run() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    if (code == SQLITE_OK)
        code = Exec(db, "INSERT INTO gone_frame SELECT DISTINCT frame_id FROM reception "
                        "WHERE source_id IN (SELECT id FROM gone_source)");
    if (code == SQLITE_OK)
        code = Exec(db, "DELETE FROM reception WHERE source_id IN (SELECT id FROM gone_source)");
    if (code != SQLITE_OK)
        return code;
    removed = sqlite3_changes64(db);
    // The hours of the frames that lose receptions, before and after (their
    // first time may move; the triggers are off on this connection).
    const std::string markStale = "INSERT OR IGNORE INTO trend_stale SELECT DISTINCT " + std::string(kFirstUtcHourSql) +
                                  " FROM frame WHERE id IN (SELECT id FROM gone_frame) AND telemetry=1 "
                                  "AND first_utc IS NOT NULL;";
    const std::string sql = markStale + R"(
DELETE FROM source WHERE id IN (SELECT id FROM gone_source);
DELETE FROM frame WHERE id IN (SELECT id FROM gone_frame)
  AND NOT EXISTS (SELECT 1 FROM reception WHERE frame_id=frame.id);
DELETE FROM frame_key WHERE id IN (SELECT id FROM gone_frame)
  AND NOT EXISTS (SELECT 1 FROM frame WHERE frame.id=frame_key.id);
UPDATE frame SET first_utc = (SELECT min()" +
                            std::string(kReceptionUtcSql) +
                            R"() FROM reception r WHERE r.frame_id=frame.id)
  WHERE id IN (SELECT id FROM gone_frame);
)" + markStale;
    return Exec(db, sql.c_str());
}

Archive::Archive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Archive::~Archive()
{
    if (impl_)
        impl_->writer.Commit();
}

const std::string& Archive::path() const
{
    return impl_->path;
}

std::unique_ptr<Archive> Archive::Open(const std::string& path, Status& status, const Tuning& tuning)
{
    return OpenWith(path, status, tuning, Access::ReadWrite);
}

std::unique_ptr<Archive> Archive::OpenReadOnly(const std::string& path, Status& status)
{
    Tuning tuning;
    tuning.cacheKiB = kReadOnlyCacheKiB;
    return OpenWith(path, status, tuning, Access::ReadOnly);
}

std::unique_ptr<Archive> Archive::OpenWith(const std::string& path, Status& status, const Tuning& tuning, Access access)
{
    sqlite3* db = nullptr;
    status = OpenDatabase(path, db, access);
    auto impl = std::make_unique<Impl>(path, db, tuning); // closes the database, also when refused
    if (!status.ok())
        return nullptr;
    status = PrepareSchema(path, db, access);
    if (!status.ok())
        return nullptr;
    // This connection lists the hours its changes make stale itself, a
    // batch's hours at once (see FrameWriter::MarkStale and DeleteSource):
    // the triggers that do it for every other writer run once for every
    // frame and cost an import about a tenth of its processor time.
    if (access == Access::ReadWrite)
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    std::int64_t pageSize = 0;
    Statement pageSizeOf;
    int code = pageSizeOf.Prepare(db, "PRAGMA page_size");
    if (code == SQLITE_OK)
        code = pageSizeOf.RunForInt(pageSize);
    impl->pageSize = pageSize;
    std::string pragmas = "PRAGMA cache_size=-" + std::to_string(tuning.cacheKiB);
    if (access == Access::ReadWrite) {
        pragmas += "; PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit);
        impl->SetCheckpoint(kCheckpointBytes);
    }
    if (code == SQLITE_OK)
        code = Exec(db, pragmas.c_str());
    if (access == Access::ReadWrite) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        impl->budget.SetFolder(folder.empty() ? "." : folder.string());
    }
    if (code == SQLITE_OK)
        code = impl->statements.Prepare(db);
    if (code == SQLITE_OK)
        code = impl->summaries.Prepare(db);
    if (code == SQLITE_OK)
        code = impl->writer.Prepare(tuning);
    if (code != SQLITE_OK) {
        status = impl->DbError(code);
        return nullptr;
    }
    return std::unique_ptr<Archive>(new Archive(std::move(impl)));
}

Status Archive::Add(std::span<const std::uint8_t> frame, const ReceptionIn& reception, ImportCounts& counts)
{
    return Add(frame, FactsOf(frame), reception, counts);
}

Status Archive::Add(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& reception,
                    ImportCounts& counts)
{
    // Written at once: `counts` is the caller's for this frame alone.
    Status status = impl_->writer.Take(frame, facts, reception, counts);
    return status.ok() ? impl_->writer.WriteRows() : status;
}

Status Archive::Flush()
{
    return impl_->writer.Commit();
}

Status Archive::ImportFile(const std::string& path, ImportCounts& counts, const std::string& sourceName)
{
    // What an earlier Add left open is not this file's.
    if (Status status = Flush(); !status.ok())
        return status;
    impl_->writer.Track(&counts);
    impl_->SetCheckpoint(kImportCheckpointBytes);
    Status status = ReadInput(
        path, sourceName,
        [this, &counts](std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& reception) {
            return impl_->writer.Take(frame, facts, reception, counts);
        },
        counts);
    Status flushed = Flush();
    impl_->writer.Track(nullptr);
    impl_->SetCheckpoint(kCheckpointBytes); // the next commit copies the log
    return status.ok() ? flushed : status;
}

Status Archive::ForEachTelemetry(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs,
                                 const std::function<bool(const ArchivedFrame&)>& each)
{
    if (Status status = Flush(); !status.ok())
        return status;
    const bool limited = fromMs || toMs;
    Statement& timed = impl_->statements.selectTimed;
    // Whole seconds within [fromMs, toMs].
    timed.Bind(1, fromMs ? CeilSeconds(*fromMs) : INT64_MIN).Bind(2, toMs ? FloorSeconds(*toMs) : INT64_MAX);
    ArchivedFrame frame;
    Status status;
    bool stopped = false;
    for (Statement* select : {&timed, &impl_->statements.selectUntimed}) {
        if (stopped || (select != &timed && limited))
            break;
        const int code = select->ForEachRow([&] {
            frame.id = select->Int(0);
            const std::span<const std::uint8_t> bytes = select->Blob(1);
            frame.bytes.assign(bytes.begin(), bytes.end());
            frame.utcMs = Milliseconds(select->OptionalInt(2));
            status = impl_->Receptions(frame.id, frame.receptions);
            frame.timeText = frame.receptions.empty() ? std::string() : frame.receptions.front().time;
            stopped = !status.ok() || !each(frame);
            return !stopped;
        });
        if (!status.ok())
            return status;
        if (code != SQLITE_OK)
            return impl_->DbError(code);
    }
    return {};
}

Status Archive::TelemetryBefore(std::int64_t fromMs, std::optional<ArchivedFrame>& frame)
{
    frame.reset();
    if (Status status = Flush(); !status.ok())
        return status;
    Statement& select = impl_->statements.selectTimedBefore;
    Status status;
    const int code = select.Bind(1, CeilSeconds(fromMs)).ForOneRow([&] {
        ArchivedFrame& found = frame.emplace();
        found.id = select.Int(0);
        const std::span<const std::uint8_t> bytes = select.Blob(1);
        found.bytes.assign(bytes.begin(), bytes.end());
        found.utcMs = Milliseconds(select.OptionalInt(2));
    });
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        return impl_->DbError(code);
    if (frame) {
        status = impl_->Receptions(frame->id, frame->receptions);
        frame->timeText = frame->receptions.empty() ? std::string() : frame->receptions.front().time;
    }
    if (!status.ok())
        frame.reset();
    return status;
}

Status Archive::CountTelemetry(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs,
                               std::int64_t& count)
{
    count = 0;
    if (Status status = Flush(); !status.ok())
        return status;
    if (fromMs || toMs)
        return impl_->Checked(impl_->query.CountTimed(fromMs ? CeilSeconds(*fromMs) : INT64_MIN,
                                                      toMs ? FloorSeconds(*toMs) : INT64_MAX, count));
    return impl_->Checked(impl_->statements.countTelemetry.RunForInt(count));
}

Status Archive::FrameReceptions(std::int64_t frameId, std::vector<Reception>& receptions)
{
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Receptions(frameId, receptions);
}

Status Archive::Trend(const TrendRequest& request, TrendAnswer& answer)
{
    answer = TrendAnswer{};
    const int channels = request.computed ? kAllChannelCount : kChannelCount;
    if (request.channel < 0 || request.channel >= channels)
        return impl_->Error("no channel " + std::to_string(request.channel));
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Checked(impl_->query.Trend(request, answer));
}

Status Archive::Extent(TrendExtent& extent)
{
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Checked(impl_->query.Extent(extent));
}

Status Archive::ForEachTimedValues(std::int64_t fromS, std::int64_t toS, const RecordValues& each)
{
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Checked(impl_->query.ForEachTimedValues(fromS, toS, each));
}

Status Archive::HourPrints(std::int64_t fromS, std::int64_t toS, const std::function<void(const HourPrint&)>& each)
{
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Checked(impl_->query.ForEachHourPrint(fromS, toS, each));
}

Status Archive::UpdateTrendSummaries(const std::function<bool(double done)>& progress, Writers writers)
{
    return impl_->UpdateSummaries(progress, writers == Writers::Wait);
}

Status Archive::TrendSummariesStale(bool& stale)
{
    stale = false;
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Checked(impl_->summaries.Stale(stale));
}

Status Archive::DataVersion(std::int64_t& version)
{
    if (Status status = Flush(); !status.ok())
        return status;
    return impl_->Checked(impl_->statements.dataVersion.RunForInt(version));
}

Status Archive::Info(ArchiveInfo& info)
{
    if (Status status = Flush(); !status.ok())
        return status;
    info = ArchiveInfo{};
    Statement& frames = impl_->statements.frameCounts;
    int code = frames.ForOneRow([&] {
        info.frames = frames.Int(0);
        info.telemetryFrames = frames.Int(1);
        info.framesWithoutTime = frames.Int(2);
        info.firstUtcMs = Milliseconds(frames.OptionalInt(3));
    });
    if (code != SQLITE_ROW)
        return impl_->DbError(code);
    Statement& receptions = impl_->statements.receptionCounts;
    code = receptions.ForOneRow([&] {
        info.receptions = receptions.Int(0);
        info.lastUtcMs = Milliseconds(receptions.OptionalInt(1));
        info.sources = receptions.Int(2);
    });
    return code == SQLITE_ROW ? Status{} : impl_->DbError(code);
}

Status Archive::Sources(std::vector<SourceInfo>& sources)
{
    if (Status status = Flush(); !status.ok())
        return status;
    sources.clear();
    Statement& select = impl_->statements.selectSources;
    return impl_->Checked(select.ForEachRow([&] {
        SourceInfo source;
        source.kind = static_cast<SourceKind>(select.Int(0));
        source.name = select.Text(1);
        source.receptions = select.Int(2);
        source.firstUtcMs = Milliseconds(select.OptionalInt(3));
        source.lastUtcMs = Milliseconds(select.OptionalInt(4));
        sources.push_back(std::move(source));
    }));
}

Status Archive::RemoveSource(const std::string& name, std::int64_t& removed)
{
    removed = 0;
    if (Status status = Flush(); !status.ok())
        return status;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    const std::string fullName = error ? name : full.lexically_normal().string();
    FrameWriter& writer = impl_->writer;
    if (Status status = writer.Begin(); !status.ok())
        return status;
    writer.ForgetRows(); // frames and sources may go
    int code = impl_->DeleteSource(name, fullName, removed);
    if (code == SQLITE_OK && removed > 0)
        code = writer.keys().WriteAllAfterRemoval();
    if (code != SQLITE_OK)
        return writer.Fail(code);
    if (Status status = writer.Commit(); !status.ok())
        return status;
    if (removed == 0)
        return {};
    return impl_->Checked(Exec(impl_->db, "VACUUM; PRAGMA wal_checkpoint(TRUNCATE)"));
}

std::string DefaultArchivePath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/ardune/archive.sqlite";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/ardune/archive.sqlite";
}

} // namespace ardune::archive
