// SPDX-License-Identifier: MIT
#include "archive/archive.h"

#include "archive/file_import.h"
#include "archive/frame_keys.h"
#include "archive/frame_rows.h"
#include "archive/recent_frames.h"
#include "archive/reception_rows.h"
#include "archive/schema.h"
#include "archive/statement.h"
#include "archive/trend_bands.h"
#include "archive/trend_summaries.h"
#include "core/frame_facts.h"
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

namespace ardune::archive {

namespace {

// A transaction is committed once it holds this many frames or is this old,
// so that another writer waits a fraction of a second at most.
constexpr int kBatchFrames = 50000;
constexpr auto kBatchAge = std::chrono::milliseconds(250);
// Page cache of one connection (KiB; it grows only as pages are used): room
// for the frame hash index of about ten million frames, which an import
// reaches at random.
constexpr int kCacheKiB = 262144;
// The write-ahead log is copied into the database once it holds this many
// pages (16 KiB each): a page changed by many transactions is copied once.
// The last connection to close copies the rest and removes the log.
constexpr int kCheckpointPages = 4096;

// Times are stored in whole seconds since 1970 UTC (every time text the
// program reads names whole seconds).
using ardune::FloorSeconds;

std::optional<std::int64_t> FloorSeconds(std::optional<std::int64_t> ms)
{
    return ms ? std::optional<std::int64_t>(FloorSeconds(*ms)) : std::nullopt;
}

// The first whole second at or after `ms`.
std::int64_t CeilSeconds(std::int64_t ms)
{
    return -FloorSeconds(-ms);
}

std::optional<std::int64_t> Milliseconds(std::optional<std::int64_t> seconds)
{
    return seconds ? std::optional<std::int64_t>(*seconds * 1000) : std::nullopt;
}

// The time as stored: the UTC seconds alone when the text is exactly
// their "YYYY-MM-DD HH:MM:SS", else the text (and its UTC value, if any).
bool IsCanonicalTime(const ReceptionIn& reception)
{
    // Receptions come in runs of one time (three stations, a timestamp frame
    // before each frame): remember the last answer.
    thread_local std::string lastText;
    thread_local std::optional<std::int64_t> lastUtcMs;
    thread_local bool lastAnswer = false;
    if (reception.utcMs == lastUtcMs && reception.timeText == lastText)
        return lastAnswer;
    lastText = reception.timeText;
    lastUtcMs = reception.utcMs;
    // Its text is that of its UTC value when it reads back as that value in
    // the form with a space (reading it accepts each time in one text only).
    lastAnswer = reception.utcMs && *reception.utcMs % 1000 == 0 && reception.timeText.size() == kUtcTextLength &&
                 reception.timeText[10] == ' ' && UtcSeconds(reception.timeText) == *reception.utcMs / 1000;
    return lastAnswer;
}

} // namespace

struct Archive::Impl {
    std::string path;
    sqlite3* db = nullptr;
    Statements statements;
    FrameKeys keys;
    FrameRows frames;
    ReceptionRows receptions;
    // The counts that the queued receptions are added to, once written.
    ImportCounts* receptionCounts = nullptr;
    std::map<std::pair<int, std::string>, std::int64_t> sourceIds;
    // The source of the last frame added (a file's frames come in a row).
    const std::pair<int, std::string>* lastSource = nullptr;
    std::int64_t lastSourceId = 0;
    RecentFrames recent;
    std::int64_t dataVersion = -1;
    bool inTransaction = false;
    int batchFrames = 0;
    std::chrono::steady_clock::time_point batchStart;

    explicit Impl(std::size_t recentFrames) : recent(recentFrames) {}

    ~Impl()
    {
        statements.Finalize();
        keys.Finalize();
        frames.Finalize();
        receptions.Finalize();
        summaries.Finalize();
        sqlite3_close_v2(db);
    }

    Status Error(const std::string& reason) const { return Status{path + ": " + reason}; }
    Status DbError(int code) const { return Error(DbReason(db, code)); }

    Status Exec(const char* sql)
    {
        const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        return code == SQLITE_OK ? Status{} : DbError(code);
    }

    Status Begin()
    {
        if (inTransaction)
            return {};
        if (Status status = Exec("BEGIN IMMEDIATE"); !status.ok())
            return status;
        inTransaction = true;
        batchFrames = 0;
        if (const int code = ForgetIfChanged(); code != SQLITE_OK)
            return Fail(code);
        batchStart = std::chrono::steady_clock::now();
        return {};
    }

    Status Commit()
    {
        if (!inTransaction)
            return {};
        if (Status status = WriteRows(); !status.ok())
            return status;
        if (const int code = keys.WriteCompleteBatches(); code != SQLITE_OK)
            return Fail(code);
        Status status = Exec("COMMIT");
        if (!status.ok()) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            Forget();
            frames.Clear();
            receptions.Clear();
        }
        inTransaction = false;
        return status;
    }

    Status Fail(int code)
    {
        Status status = DbError(code);
        frames.Clear();
        receptions.Clear();
        receptionCounts = nullptr;
        if (inTransaction)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction = false;
        Forget();
        return status;
    }

    // Ids of rows rolled back, or changed by another writer, must not be
    // used again.
    void Forget()
    {
        ForgetRows();
        keys.Forget();
    }

    void ForgetRows()
    {
        lastSource = nullptr;
        sourceIds.clear();
        recent.Clear();
    }

    // At the start of a transaction: what another writer changed since ours.
    int ForgetIfChanged()
    {
        Statement& select = statements.dataVersion;
        const std::int64_t version = select.Step() == SQLITE_ROW ? select.Int(0) : -2;
        select.Reset();
        const bool changed = version != dataVersion;
        dataVersion = version;
        if (changed)
            ForgetRows();
        return changed || !keys.Loaded() ? keys.Sync() : SQLITE_OK;
    }

    Status SourceId(SourceKind kind, const std::string& name, std::int64_t& id);
    Status FindFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, std::int64_t& id,
                     std::optional<std::int64_t>& firstUtcMs);
    Status KnownFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                      RecentFrames::Entry*& entry, bool& known);
    Status InsertFrame(std::span<const std::uint8_t> frame, bool telemetry, std::uint64_t hash, const ReceptionIn& in,
                       std::int64_t& id);
    Status QueueReception(std::int64_t frameId, std::int64_t sourceId, const ReceptionIn& in, ImportCounts& counts);
    Status WriteReceptions();
    // Writes the queued frames and receptions.
    Status WriteRows();
    Status UpdateFirstTime(std::int64_t id, std::int64_t utcMs);
    Status AddFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                    ImportCounts& counts);
    Status Take(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                ImportCounts& counts);
    Status Receptions(std::int64_t frameId, std::vector<Reception>& out, std::vector<std::optional<std::int64_t>>& utc);
    // The records with a time in whole seconds [fromS, toS]: how many, and
    // each with its channel values (returns SQLite's code).
    Status CountTimed(std::int64_t fromS, std::int64_t toS, std::int64_t& count);
    int ForEachTimedValues(std::int64_t fromS, std::int64_t toS, const RecordValues& each);
    // How many records [fromS, toS] holds, from the summaries where they
    // cover whole hours and days.
    Status SpanCount(std::int64_t fromS, std::int64_t toS, std::int64_t& count);
    // Hands the span's channel to `bands`: summaries of `level` (or of
    // hours, at the edges of days), records at the edges of hours.
    Status SpanBands(int level, int channel, std::int64_t fromS, std::int64_t toS, BandBuilder& bands);
    // `waitForWriters` false: gives up quietly, keeping the summaries as
    // they are, when another writer holds the archive at the moment.
    Status UpdateSummaries(const std::function<bool(double done)>& progress, bool waitForWriters = true);
    Status UpdateSummariesIfStale();

    TrendSummaries summaries;
};

namespace {

// Splits whole seconds [fromS, toEndS) into what summaries of `level` and
// of hours cover whole, in time order: `seconds(a, b)` for seconds [a, b)
// at the edges, `stretches(level, a, b)` for the stretches starting in
// [a, b).
void SplitSpan(int level, std::int64_t fromS, std::int64_t toEndS,
               const std::function<void(std::int64_t, std::int64_t)>& seconds,
               const std::function<void(int, std::int64_t, std::int64_t)>& stretches)
{
    const auto ceil = [](int l, std::int64_t s) {
        return StretchStart(l, s + kStretchSeconds[static_cast<std::size_t>(l)] - 1);
    };
    const std::int64_t h0 = ceil(kHourLevel, fromS), h1 = StretchStart(kHourLevel, toEndS);
    if (h0 >= h1) {
        seconds(fromS, toEndS);
        return;
    }
    seconds(fromS, h0);
    const std::int64_t d0 = ceil(kDayLevel, h0), d1 = StretchStart(kDayLevel, h1);
    if (level == kDayLevel && d0 < d1) {
        stretches(kHourLevel, h0, d0);
        stretches(kDayLevel, d0, d1);
        stretches(kHourLevel, d1, h1);
    } else {
        stretches(kHourLevel, h0, h1);
    }
    seconds(h1, toEndS);
}

} // namespace

Status Archive::Impl::SourceId(SourceKind kind, const std::string& name, std::int64_t& id)
{
    if (lastSource && lastSource->first == static_cast<int>(kind) && lastSource->second == name) {
        id = lastSourceId;
        return {};
    }
    auto key = std::make_pair(static_cast<int>(kind), name);
    if (const auto it = sourceIds.find(key); it != sourceIds.end()) {
        lastSource = &it->first;
        id = lastSourceId = it->second;
        return {};
    }
    Statement& insert = statements.insertSource;
    insert.Bind(1, static_cast<std::int64_t>(kind)).Bind(2, name);
    if (const int code = insert.Run(); code != SQLITE_DONE)
        return Fail(code);
    Statement& select = statements.selectSource;
    select.Bind(1, static_cast<std::int64_t>(kind)).Bind(2, name);
    const int code = select.Step();
    if (code != SQLITE_ROW) {
        select.Reset();
        return Fail(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
    }
    id = lastSourceId = select.Int(0);
    select.Reset();
    lastSource = &sourceIds.emplace(std::move(key), id).first->first;
    return {};
}

// Looks `frame` up among the frames of its hash, keyed or not yet keyed.
Status Archive::Impl::FindFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, std::int64_t& id,
                                std::optional<std::int64_t>& firstUtcMs)
{
    id = 0;
    int code = SQLITE_DONE;
    const auto compare = [&](Statement& select) {
        while ((code = select.Step()) == SQLITE_ROW) {
            const std::span<const std::uint8_t> bytes = select.Blob(1);
            if (std::ranges::equal(bytes, frame)) {
                id = select.Int(0);
                firstUtcMs = Milliseconds(select.OptionalInt(2));
                break;
            }
        }
        select.Reset();
        return id == 0 && code == SQLITE_DONE;
    };
    keys.ForEachUnkeyed(hash, [&](std::int64_t unkeyed) {
        if (const FrameRow* queued = frames.Find(unkeyed)) {
            if (!std::ranges::equal(queued->bytes, frame))
                return true;
            id = unkeyed;
            firstUtcMs = Milliseconds(queued->firstUtc);
            return false;
        }
        statements.selectFrameById.Bind(1, unkeyed);
        return compare(statements.selectFrameById);
    });
    if (id == 0 && code == SQLITE_DONE && keys.MayBeKeyed(hash)) {
        statements.selectFrame.Bind(1, StoredKey(hash));
        compare(statements.selectFrame);
    }
    return code == SQLITE_ROW || code == SQLITE_DONE ? Status{} : Fail(code);
}

Status Archive::Impl::InsertFrame(std::span<const std::uint8_t> frame, bool telemetry, std::uint64_t hash,
                                  const ReceptionIn& in, std::int64_t& id)
{
    id = keys.NextId();
    if (const int code = frames.Add(id, telemetry, frame, FloorSeconds(in.utcMs)); code != SQLITE_OK)
        return Fail(code);
    keys.Add(hash, id);
    return {};
}

// Queues the reception of a frame; the receptions are written many at a
// time, and all of them before a commit.
Status Archive::Impl::QueueReception(std::int64_t frameId, std::int64_t sourceId, const ReceptionIn& in,
                                     ImportCounts& counts)
{
    if (receptionCounts != &counts) {
        if (Status status = WriteReceptions(); !status.ok())
            return status;
        receptionCounts = &counts;
    }
    ReceptionRow row;
    row.frameId = frameId;
    row.sourceId = sourceId;
    if (IsCanonicalTime(in)) {
        row.seconds = FloorSeconds(*in.utcMs);
    } else {
        row.text = in.timeText;
        row.utc = FloorSeconds(in.utcMs);
    }
    const int code = receptions.Add(std::move(row), counts.newReceptions);
    return code == SQLITE_OK ? Status{} : Fail(code);
}

Status Archive::Impl::UpdateFirstTime(std::int64_t id, std::int64_t utcMs)
{
    const std::int64_t seconds = FloorSeconds(utcMs);
    if (FrameRow* queued = frames.Find(id)) {
        if (!queued->firstUtc || *queued->firstUtc > seconds)
            queued->firstUtc = seconds;
        return {};
    }
    Statement& update = statements.updateFirstTime;
    update.Bind(1, seconds).Bind(2, id);
    const int code = update.Run();
    return code == SQLITE_DONE ? Status{} : Fail(code);
}

Status Archive::Impl::WriteRows()
{
    const int code = frames.Write();
    return code == SQLITE_OK ? WriteReceptions() : Fail(code);
}

Status Archive::Impl::WriteReceptions()
{
    if (receptions.Empty())
        return {};
    const int code = receptions.Write(receptionCounts->newReceptions);
    receptionCounts = nullptr;
    return code == SQLITE_OK ? Status{} : Fail(code);
}

// The frame's entry among the recent ones, found or added; `known`: it was
// in the archive before.
Status Archive::Impl::KnownFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                                 RecentFrames::Entry*& entry, bool& known)
{
    const std::uint64_t hash = FrameHash(frame);
    entry = recent.Find(hash, frame);
    known = entry != nullptr;
    if (known)
        return {};
    std::int64_t id = 0;
    std::optional<std::int64_t> firstUtcMs = in.utcMs;
    if (Status status = FindFrame(frame, hash, id, firstUtcMs); !status.ok())
        return status;
    known = id != 0;
    if (!known) {
        if (Status status = InsertFrame(frame, facts.kind == FrameKind::Telemetry, hash, in, id); !status.ok())
            return status;
    }
    entry = recent.Put(hash, id, firstUtcMs, frame);
    return {};
}

Status Archive::Impl::AddFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                               ImportCounts& counts)
{
    if (Status status = Begin(); !status.ok())
        return status;
    std::int64_t sourceId = 0;
    if (Status status = SourceId(in.kind, in.source, sourceId); !status.ok())
        return status;
    RecentFrames::Entry* entry = nullptr;
    bool known = false;
    if (Status status = KnownFrame(frame, facts, in, entry, known); !status.ok())
        return status;
    ++(known ? counts.knownFrames : counts.newFrames);
    if (Status status = QueueReception(entry->id, sourceId, in, counts); !status.ok())
        return status;
    // A reception earlier than the frame's first one cannot have been there.
    if (in.utcMs && (!entry->firstUtcMs || *in.utcMs < *entry->firstUtcMs)) {
        entry->firstUtcMs = in.utcMs;
        if (Status status = UpdateFirstTime(entry->id, *in.utcMs); !status.ok())
            return status;
    }
    if (++batchFrames >= kBatchFrames || std::chrono::steady_clock::now() - batchStart >= kBatchAge)
        return Commit();
    return {};
}

// A frame read or received: timestamp frames carry time only, frames that
// are not valid are counted and left out.
Status Archive::Impl::Take(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                           ImportCounts& counts)
{
    if (facts.kind == FrameKind::Timestamp)
        return {};
    if (!facts.valid) {
        ++counts.notValid;
        return {};
    }
    return AddFrame(frame, facts, in, counts);
}

Status Archive::Impl::Receptions(std::int64_t frameId, std::vector<Reception>& out,
                                 std::vector<std::optional<std::int64_t>>& utc)
{
    Statement& select = statements.selectReceptions;
    select.Bind(1, frameId);
    out.clear();
    utc.clear();
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        Reception reception;
        reception.kind = static_cast<SourceKind>(select.Int(0));
        reception.source = select.Text(1);
        reception.time = select.Text(2);
        out.push_back(std::move(reception));
        utc.push_back(Milliseconds(select.OptionalInt(3)));
    }
    select.Reset();
    return code == SQLITE_DONE ? Status{} : DbError(code);
}

Status Archive::Impl::CountTimed(std::int64_t fromS, std::int64_t toS, std::int64_t& count)
{
    const int code = statements.countTimed.Bind(1, fromS).Bind(2, toS).RunForInt(count);
    return code == SQLITE_OK ? Status{} : DbError(code);
}

int Archive::Impl::ForEachTimedValues(std::int64_t fromS, std::int64_t toS, const RecordValues& each)
{
    Statement& select = statements.selectTimed;
    select.Bind(1, fromS).Bind(2, toS);
    std::array<double, kChannelCount> values{};
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        const std::span<const std::uint8_t> bytes = select.Blob(1);
        // Telemetry frames have their length (the sqlite3 shell could
        // write anything).
        if (KindOfFrame(bytes) != FrameKind::Telemetry)
            continue;
        DecodeChannelValues(bytes, values);
        each(select.Int(0), select.Int(2), values);
    }
    select.Reset();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

Status Archive::Impl::SpanCount(std::int64_t fromS, std::int64_t toS, std::int64_t& count)
{
    count = 0;
    Status status;
    SplitSpan(
        kDayLevel, fromS, toS + 1,
        [&](std::int64_t a, std::int64_t b) {
            std::int64_t part = 0;
            if (status.ok() && a < b)
                status = CountTimed(a, b - 1, part);
            count += part;
        },
        [&](int level, std::int64_t a, std::int64_t b) {
            std::int64_t part = 0;
            if (status.ok() && a < b) {
                if (const int code = summaries.Count(level, a, b, part); code != SQLITE_OK)
                    status = DbError(code);
            }
            count += part;
        });
    return status;
}

Status Archive::Impl::SpanBands(int level, int channel, std::int64_t fromS, std::int64_t toS, BandBuilder& bands)
{
    const auto c = static_cast<std::size_t>(channel);
    int code = SQLITE_OK;
    SplitSpan(
        level, fromS, toS + 1,
        [&](std::int64_t a, std::int64_t b) {
            if (code == SQLITE_OK && a < b)
                code = ForEachTimedValues(a, b - 1, [&](std::int64_t, std::int64_t seconds, const auto& values) {
                    bands.AddRecord(seconds * 1000, values[c]);
                });
        },
        [&](int l, std::int64_t a, std::int64_t b) {
            const std::int64_t length = kStretchSeconds[static_cast<std::size_t>(l)];
            if (code == SQLITE_OK && a < b)
                code = summaries.ForEach(l, channel, a, b, [&](const Summary& summary) {
                    bands.Add(summary.start * 1000, (summary.start + length) * 1000, summary.count, summary.min,
                              summary.max, summary.sum);
                });
        });
    return code == SQLITE_OK ? Status{} : DbError(code);
}

Status Archive::Impl::UpdateSummaries(const std::function<bool(double done)>& progress, bool waitForWriters)
{
    if (Status status = Commit(); !status.ok())
        return status;
    std::int64_t total = 0, done = 0;
    if (const int code = summaries.StaleHours(total); code != SQLITE_OK)
        return DbError(code);
    const auto decode = [this](std::int64_t fromS, std::int64_t toS, const RecordValues& each) {
        return ForEachTimedValues(fromS, toS, each);
    };
    bool finished = total == 0, stopped = false;
    while (!finished && !stopped) {
        if (!waitForWriters)
            sqlite3_busy_timeout(db, 0);
        Status begun = Begin();
        if (!waitForWriters)
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (!begun.ok())
            return !waitForWriters && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_BUSY ? Status{} : begun;
        // A day at a time, in transactions as short as an import's; asked
        // after each day whether to go on.
        do {
            std::int64_t hours = 0;
            if (const int code = summaries.UpdateFirstStaleDay(decode, hours); code != SQLITE_OK)
                return Fail(code);
            done += hours;
            finished = hours == 0;
            stopped = !finished && progress &&
                      !progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
        } while (!finished && !stopped && std::chrono::steady_clock::now() - batchStart < kBatchAge);
        if (Status status = Commit(); !status.ok())
            return status;
    }
    if (finished && progress)
        progress(1);
    return {};
}

Status Archive::Impl::UpdateSummariesIfStale()
{
    if (Status status = Commit(); !status.ok())
        return status;
    bool stale = false;
    if (const int code = summaries.Stale(stale); code != SQLITE_OK)
        return DbError(code);
    // A query does not wait for an import: it answers from the summaries as
    // they are, and the next one tries again.
    return stale ? UpdateSummaries({}, false) : Status{};
}

Archive::Archive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Archive::~Archive()
{
    if (impl_)
        impl_->Commit();
}

const std::string& Archive::path() const
{
    return impl_->path;
}

std::unique_ptr<Archive> Archive::Open(const std::string& path, Status& status, const Tuning& tuning)
{
    auto impl = std::make_unique<Impl>(tuning.recentFrames);
    impl->path = path;
    status = OpenDatabase(path, impl->db);
    if (!status.ok())
        return nullptr;
    status = PrepareSchema(path, impl->db);
    if (!status.ok())
        return nullptr;
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(kCacheKiB) +
                              "; PRAGMA wal_autocheckpoint=" + std::to_string(kCheckpointPages);
    if (Status tuned = impl->Exec(cache.c_str()); !tuned.ok()) {
        status = tuned;
        return nullptr;
    }
    int code = impl->statements.Prepare(impl->db);
    if (code == SQLITE_OK)
        code = impl->frames.Prepare(impl->db);
    if (code == SQLITE_OK)
        code = impl->receptions.Prepare(impl->db);
    if (code == SQLITE_OK)
        code = impl->summaries.Prepare(impl->db);
    if (code == SQLITE_OK)
        code = impl->keys.Prepare(impl->db, tuning.keyBatch, tuning.filterAfter);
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
    Status status = impl_->Take(frame, facts, reception, counts);
    return status.ok() ? impl_->WriteRows() : status;
}

Status Archive::Flush()
{
    return impl_->Commit();
}

Status Archive::ImportFile(const std::string& path, ImportCounts& counts, const std::string& sourceName)
{
    Status status = ReadInput(
        path, sourceName,
        [this, &counts](std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& reception) {
            return impl_->Take(frame, facts, reception, counts);
        });
    Status flushed = Flush();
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
    timed.Bind(1, fromMs ? -FloorSeconds(-*fromMs) : INT64_MIN).Bind(2, toMs ? FloorSeconds(*toMs) : INT64_MAX);
    ArchivedFrame frame;
    std::vector<std::optional<std::int64_t>> utc;
    for (Statement* select : {&timed, &impl_->statements.selectUntimed}) {
        if (select != &timed && limited)
            break;
        int code;
        while ((code = select->Step()) == SQLITE_ROW) {
            frame.id = select->Int(0);
            const std::span<const std::uint8_t> bytes = select->Blob(1);
            frame.bytes.assign(bytes.begin(), bytes.end());
            frame.utcMs = Milliseconds(select->OptionalInt(2));
            if (Status status = impl_->Receptions(frame.id, frame.receptions, utc); !status.ok()) {
                select->Reset();
                return status;
            }
            frame.timeText = frame.receptions.empty() ? std::string() : frame.receptions.front().time;
            if (!each(frame))
                break;
        }
        select->Reset();
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            return impl_->DbError(code);
        if (code == SQLITE_ROW)
            return {};
    }
    return {};
}

Status Archive::CountTelemetry(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs,
                               std::int64_t& count)
{
    count = 0;
    if (Status status = Flush(); !status.ok())
        return status;
    if (fromMs || toMs)
        return impl_->CountTimed(fromMs ? CeilSeconds(*fromMs) : INT64_MIN, toMs ? FloorSeconds(*toMs) : INT64_MAX,
                                 count);
    const int code = impl_->statements.countTelemetry.RunForInt(count);
    return code == SQLITE_OK ? Status{} : impl_->DbError(code);
}

Status Archive::FrameReceptions(std::int64_t frameId, std::vector<Reception>& receptions)
{
    if (Status status = Flush(); !status.ok())
        return status;
    std::vector<std::optional<std::int64_t>> utc;
    return impl_->Receptions(frameId, receptions, utc);
}

Status Archive::Trend(const TrendRequest& request, TrendAnswer& answer)
{
    answer = TrendAnswer{};
    if (request.channel < 0 || request.channel >= kChannelCount)
        return impl_->Error("no channel " + std::to_string(request.channel));
    if (Status status = impl_->UpdateSummariesIfStale(); !status.ok())
        return status;
    if (request.toMs < request.fromMs)
        return {};
    const int columns = std::max(request.columns, 1);
    const std::int64_t fromS = CeilSeconds(request.fromMs), toS = FloorSeconds(request.toMs);
    if (Status status = impl_->SpanCount(fromS, toS, answer.count); !status.ok())
        return status;
    const auto channel = static_cast<std::size_t>(request.channel);
    answer.eachRecord = answer.count <= columns;
    if (answer.eachRecord) {
        answer.records.reserve(static_cast<std::size_t>(answer.count));
        const int code =
            impl_->ForEachTimedValues(fromS, toS, [&](std::int64_t id, std::int64_t seconds, const auto& values) {
                answer.records.push_back({seconds * 1000, id, values[channel]});
            });
        // The records themselves, should another writer have come between.
        answer.count = static_cast<std::int64_t>(answer.records.size());
        return code == SQLITE_OK ? Status{} : impl_->DbError(code);
    }
    BandBuilder bands(request.fromMs, request.toMs, columns);
    Status status;
    if (answer.count <= kTrendDecodedRecords) {
        std::int64_t decoded = 0;
        const int code =
            impl_->ForEachTimedValues(fromS, toS, [&](std::int64_t, std::int64_t seconds, const auto& values) {
                bands.AddRecord(seconds * 1000, values[channel]);
                ++decoded;
            });
        answer.count = decoded;
        if (code != SQLITE_OK)
            status = impl_->DbError(code);
    } else {
        // The coarsest summaries not wider than a column; hours where even
        // they are (they then stretch over a few columns).
        const std::int64_t widthMs = request.toMs - request.fromMs + 1;
        const int level = widthMs / columns >= kStretchSeconds[kDayLevel] * 1000 ? kDayLevel : kHourLevel;
        status = impl_->SpanBands(level, request.channel, fromS, toS, bands);
    }
    answer.bands = bands.Take();
    return status;
}

Status Archive::Extent(TrendExtent& extent)
{
    extent = TrendExtent{};
    if (Status status = impl_->UpdateSummariesIfStale(); !status.ok())
        return status;
    if (const int code = impl_->summaries.Count(kDayLevel, INT64_MIN, INT64_MAX, extent.records); code != SQLITE_OK)
        return impl_->DbError(code);
    Statement& select = impl_->statements.timeExtent;
    const int code = select.Step();
    if (code == SQLITE_ROW) {
        extent.firstMs = Milliseconds(select.OptionalInt(0));
        extent.lastMs = Milliseconds(select.OptionalInt(1));
    }
    select.Reset();
    return code == SQLITE_ROW ? Status{} : impl_->DbError(code);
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
    const int code = impl_->summaries.Stale(stale);
    return code == SQLITE_OK ? Status{} : impl_->DbError(code);
}

Status Archive::DataVersion(std::int64_t& version)
{
    if (Status status = Flush(); !status.ok())
        return status;
    const int code = impl_->statements.dataVersion.RunForInt(version);
    return code == SQLITE_OK ? Status{} : impl_->DbError(code);
}

Status Archive::Info(ArchiveInfo& info)
{
    if (Status status = Flush(); !status.ok())
        return status;
    info = ArchiveInfo{};
    Statement& frames = impl_->statements.frameCounts;
    int code = frames.Step();
    if (code == SQLITE_ROW) {
        info.frames = frames.Int(0);
        info.telemetryFrames = frames.Int(1);
        info.framesWithoutTime = frames.Int(2);
        info.firstUtcMs = Milliseconds(frames.OptionalInt(3));
    }
    frames.Reset();
    if (code != SQLITE_ROW)
        return impl_->DbError(code);
    Statement& receptions = impl_->statements.receptionCounts;
    code = receptions.Step();
    if (code == SQLITE_ROW) {
        info.receptions = receptions.Int(0);
        info.lastUtcMs = Milliseconds(receptions.OptionalInt(1));
        info.sources = receptions.Int(2);
    }
    receptions.Reset();
    return code == SQLITE_ROW ? Status{} : impl_->DbError(code);
}

Status Archive::Sources(std::vector<SourceInfo>& sources)
{
    if (Status status = Flush(); !status.ok())
        return status;
    sources.clear();
    Statement& select = impl_->statements.selectSources;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        SourceInfo source;
        source.kind = static_cast<SourceKind>(select.Int(0));
        source.name = select.Text(1);
        source.receptions = select.Int(2);
        source.firstUtcMs = Milliseconds(select.OptionalInt(3));
        source.lastUtcMs = Milliseconds(select.OptionalInt(4));
        sources.push_back(std::move(source));
    }
    select.Reset();
    return code == SQLITE_DONE ? Status{} : impl_->DbError(code);
}

Status Archive::RemoveSource(const std::string& name, std::int64_t& removed)
{
    removed = 0;
    if (Status status = Flush(); !status.ok())
        return status;
    std::string stored = name;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(name, error);
    const std::string fullName = error ? name : full.lexically_normal().string();
    if (Status status = impl_->Begin(); !status.ok())
        return status;
    impl_->ForgetRows(); // frames and sources may go
    int code = DeleteSource(impl_->db, name, fullName, removed);
    if (code == SQLITE_OK && removed > 0)
        code = impl_->keys.WriteAllAfterRemoval();
    if (code != SQLITE_OK)
        return impl_->Fail(code);
    if (Status status = impl_->Commit(); !status.ok())
        return status;
    if (removed == 0)
        return {};
    return impl_->Exec("VACUUM; PRAGMA wal_checkpoint(TRUNCATE)");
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
