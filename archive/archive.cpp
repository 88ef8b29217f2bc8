// SPDX-License-Identifier: MIT
#include "archive/archive.h"

#include "archive/file_import.h"
#include "archive/recent_frames.h"
#include "archive/schema.h"
#include "archive/statement.h"
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"
#include "core/valid_frame.h"

#include <sqlite3.h>

#include <algorithm>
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
// Frames remembered for the copies other stations heard: a day of a frame
// every 10 s several times over.
constexpr std::size_t kRecentFrames = 65536;

// A 64-bit hash of a frame's bytes, eight at a time. Fixed: it is stored.
std::uint64_t FrameHash(std::span<const std::uint8_t> frame)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = frame.size() * kMultiplier;
    std::size_t i = 0;
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    };
    for (; i + 8 <= frame.size(); i += 8) {
        std::uint64_t word = 0;
        for (int b = 0; b < 8; ++b) // little-endian on every machine
            word |= std::uint64_t{frame[i + b]} << (8 * b);
        mix(word);
    }
    std::uint64_t tail = 0;
    for (int b = 0; i < frame.size(); ++i, ++b)
        tail |= std::uint64_t{frame[i]} << (8 * b);
    mix(tail);
    hash ^= hash >> 32;
    return hash * kMultiplier;
}

// The hash as stored: its top 32 bits, so that the index stays small; frames
// are told apart by their bytes in the end.
std::int64_t StoredHash(std::uint64_t hash)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(hash >> 32));
}

// Times are stored in whole seconds since 1970 UTC (every time text the
// program reads names whole seconds).
std::int64_t FloorSeconds(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::optional<std::int64_t> FloorSeconds(std::optional<std::int64_t> ms)
{
    return ms ? std::optional<std::int64_t>(FloorSeconds(*ms)) : std::nullopt;
}

std::optional<std::int64_t> Milliseconds(std::optional<std::int64_t> seconds)
{
    return seconds ? std::optional<std::int64_t>(*seconds * 1000) : std::nullopt;
}

bool IsTelemetry(std::span<const std::uint8_t> frame)
{
    return frame.size() == static_cast<std::size_t>(kTelemetryFrameLen) && frame[0] != kTimestampCommand;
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
    lastAnswer = reception.utcMs && *reception.utcMs % 1000 == 0 && reception.timeText.size() == kUtcTextLength &&
                 UtcText(*reception.utcMs / 1000) == reception.timeText;
    return lastAnswer;
}

} // namespace

struct Archive::Impl {
    std::string path;
    sqlite3* db = nullptr;
    Statements statements;
    std::map<std::pair<int, std::string>, std::int64_t> sourceIds;
    // The source of the last frame added (a file's frames come in a row).
    const std::pair<int, std::string>* lastSource = nullptr;
    std::int64_t lastSourceId = 0;
    RecentFrames recent{kRecentFrames};
    std::int64_t dataVersion = -1;
    bool inTransaction = false;
    int batchFrames = 0;
    std::chrono::steady_clock::time_point batchStart;

    ~Impl()
    {
        statements.Finalize();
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
        ForgetIfChanged();
        batchStart = std::chrono::steady_clock::now();
        return {};
    }

    Status Commit()
    {
        if (!inTransaction)
            return {};
        Status status = Exec("COMMIT");
        if (!status.ok()) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            Forget();
        }
        inTransaction = false;
        return status;
    }

    Status Fail(int code)
    {
        Status status = DbError(code);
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
        lastSource = nullptr;
        sourceIds.clear();
        recent.Clear();
    }

    void ForgetIfChanged()
    {
        Statement& select = statements.dataVersion;
        const std::int64_t version = select.Step() == SQLITE_ROW ? select.Int(0) : -2;
        select.Reset();
        if (version != dataVersion)
            Forget();
        dataVersion = version;
    }

    Status SourceId(SourceKind kind, const std::string& name, std::int64_t& id);
    Status FindFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, std::int64_t& id,
                     std::optional<std::int64_t>& firstUtcMs);
    Status KnownFrame(std::span<const std::uint8_t> frame, const ReceptionIn& in, RecentFrames::Entry*& entry,
                      bool& known);
    Status InsertFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, const ReceptionIn& in,
                       std::int64_t& id);
    Status InsertReception(std::int64_t frameId, std::int64_t sourceId, const ReceptionIn& in, bool& added);
    Status AddFrame(std::span<const std::uint8_t> frame, const ReceptionIn& in, ImportCounts& counts);
    Status Receptions(std::int64_t frameId, std::vector<Reception>& out, std::vector<std::optional<std::int64_t>>& utc);
};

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

Status Archive::Impl::FindFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, std::int64_t& id,
                                std::optional<std::int64_t>& firstUtcMs)
{
    Statement& select = statements.selectFrame;
    select.Bind(1, StoredHash(hash));
    id = 0;
    int code;
    while ((code = select.Step()) == SQLITE_ROW) {
        const std::span<const std::uint8_t> bytes = select.Blob(1);
        if (bytes.size() == frame.size() && std::equal(bytes.begin(), bytes.end(), frame.begin())) {
            id = select.Int(0);
            firstUtcMs = Milliseconds(select.OptionalInt(2));
            break;
        }
    }
    select.Reset();
    return code == SQLITE_ROW || code == SQLITE_DONE ? Status{} : Fail(code);
}

Status Archive::Impl::InsertFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, const ReceptionIn& in,
                                  std::int64_t& id)
{
    Statement& insert = statements.insertFrame;
    insert.Bind(1, StoredHash(hash)).Bind(2, IsTelemetry(frame) ? 1 : 0).Bind(3, frame).Bind(4, FloorSeconds(in.utcMs));
    if (const int code = insert.Run(); code != SQLITE_DONE)
        return Fail(code);
    id = sqlite3_last_insert_rowid(db);
    return {};
}

Status Archive::Impl::InsertReception(std::int64_t frameId, std::int64_t sourceId, const ReceptionIn& in, bool& added)
{
    Statement& insert = statements.insertReception;
    insert.Bind(1, frameId).Bind(2, sourceId);
    if (IsCanonicalTime(in))
        insert.Bind(3, FloorSeconds(*in.utcMs)).Bind(4, std::optional<std::int64_t>());
    else
        insert.Bind(3, in.timeText).Bind(4, FloorSeconds(in.utcMs));
    if (const int code = insert.Run(); code != SQLITE_DONE)
        return Fail(code);
    added = sqlite3_changes(db) > 0;
    return {};
}

// The frame's entry among the recent ones, found or added; `known`: it was
// in the archive before.
Status Archive::Impl::KnownFrame(std::span<const std::uint8_t> frame, const ReceptionIn& in,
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
        if (Status status = InsertFrame(frame, hash, in, id); !status.ok())
            return status;
    }
    entry = recent.Put(hash, id, firstUtcMs, frame);
    return {};
}

Status Archive::Impl::AddFrame(std::span<const std::uint8_t> frame, const ReceptionIn& in, ImportCounts& counts)
{
    if (Status status = Begin(); !status.ok())
        return status;
    std::int64_t sourceId = 0;
    if (Status status = SourceId(in.kind, in.source, sourceId); !status.ok())
        return status;
    RecentFrames::Entry* entry = nullptr;
    bool known = false;
    if (Status status = KnownFrame(frame, in, entry, known); !status.ok())
        return status;
    ++(known ? counts.knownFrames : counts.newFrames);
    bool added = false;
    if (Status status = InsertReception(entry->id, sourceId, in, added); !status.ok())
        return status;
    counts.newReceptions += added ? 1 : 0;
    if (added && in.utcMs && (!entry->firstUtcMs || *in.utcMs < *entry->firstUtcMs)) {
        entry->firstUtcMs = in.utcMs;
        Statement& update = statements.updateFirstTime;
        update.Bind(1, FloorSeconds(*in.utcMs)).Bind(2, entry->id);
        if (const int code = update.Run(); code != SQLITE_DONE)
            return Fail(code);
    }
    if (++batchFrames >= kBatchFrames || std::chrono::steady_clock::now() - batchStart >= kBatchAge)
        return Commit();
    return {};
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

std::unique_ptr<Archive> Archive::Open(const std::string& path, Status& status)
{
    auto impl = std::make_unique<Impl>();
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
    if (const int code = impl->statements.Prepare(impl->db); code != SQLITE_OK) {
        status = impl->DbError(code);
        return nullptr;
    }
    return std::unique_ptr<Archive>(new Archive(std::move(impl)));
}

Status Archive::Add(std::span<const std::uint8_t> frame, const ReceptionIn& reception, ImportCounts& counts)
{
    if (!frame.empty() && frame[0] == kTimestampCommand)
        return {};
    if (frame.empty() || !IsValidFrame(frame)) {
        ++counts.notValid;
        return {};
    }
    return impl_->AddFrame(frame, reception, counts);
}

Status Archive::Flush()
{
    return impl_->Commit();
}

Status Archive::ImportFile(const std::string& path, ImportCounts& counts, const std::string& sourceName)
{
    Status status =
        ReadInput(path, sourceName, [this, &counts](std::span<const std::uint8_t> frame, const ReceptionIn& reception) {
            return Add(frame, reception, counts);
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
    impl_->Forget(); // frames and sources may go
    const int code = DeleteSource(impl_->db, name, fullName, removed);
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
