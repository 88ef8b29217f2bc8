// SPDX-License-Identifier: MIT
#include "archive/frame_writer.h"

#include "archive/schema.h"
#include "archive/stored_time.h"
#include "archive/trend_summaries.h"
#include "core/utc_time.h"

#include <algorithm>

namespace ardune::archive {

namespace {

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

FrameWriter::FrameWriter(const std::string& path, sqlite3* db, Statements& statements, const Tuning& tuning,
                         DiskBudget& budget)
    : path_(path), db_(db), statements_(statements), batch_(db), recent_(tuning.recentFrames), budget_(budget)
{}

int FrameWriter::Prepare(const Tuning& tuning)
{
    Statement pageSize;
    int code = pageSize.Prepare(db_, "PRAGMA page_size");
    if (code == SQLITE_OK)
        code = pageSize.RunForInt(pageSize_);
    if (code == SQLITE_OK)
        code = frames_.Prepare(db_);
    if (code == SQLITE_OK)
        code = receptions_.Prepare(db_);
    if (code == SQLITE_OK)
        code = keys_.Prepare(db_, tuning.keyBatch, tuning.filterAfter);
    return code;
}

void FrameWriter::Finalize()
{
    batch_.Rollback(); // before the connection closes; a batch not committed is not kept
    keys_.Finalize();
    frames_.Finalize();
    receptions_.Finalize();
}

Status FrameWriter::DbError(int code) const
{
    return DbStatus(path_, db_, code);
}

Status FrameWriter::Begin()
{
    if (batch_.open())
        return {};
    if (const int code = batch_.Begin(); code != SQLITE_OK)
        return DbError(code);
    batchFrames_ = 0;
    batchBytes_ = 0;
    if (const int code = ForgetIfChanged(); code != SQLITE_OK)
        return Fail(code);
    batchStart_ = std::chrono::steady_clock::now();
    return {};
}

Status FrameWriter::Commit()
{
    if (!batch_.open())
        return {};
    if (Status status = WriteRows(); !status.ok())
        return status;
    const std::uint64_t bytes = EstimatedBytes();
    if (const int code = keys_.WriteCompleteBatches(); code != SQLITE_OK)
        return Fail(code);
    // The space is read again for every transaction (a statvfs, a few
    // microseconds): other writers share the disk.
    const bool open = budget_.full() ? budget_.SpaceBack() : budget_.Refresh();
    if (!open || !budget_.Spend(bytes)) {
        Status status = Error(budget_.FullText());
        status.retry = true;
        Fail(SQLITE_FULL);
        return status;
    }
    if (const int code = batch_.Commit(); code != SQLITE_OK)
        return Fail(code);
    if (tracked_)
        committed_ = *tracked_;
    return {};
}

void FrameWriter::Track(ImportCounts* counts)
{
    tracked_ = counts;
    if (counts)
        committed_ = *counts;
}

std::uint64_t FrameWriter::EstimatedBytes() const
{
    // Frames, receptions, sources, the time index, the trend's hours.
    constexpr std::uint64_t kTouchedPages = 16;
    const auto page = static_cast<std::uint64_t>(pageSize_) + 24; // a log frame's header
    std::uint64_t bytes = (3 * batchBytes_ / static_cast<std::uint64_t>(pageSize_) + kTouchedPages) * page;
    if (const std::int64_t keys = keys_.KeysDue(); keys > 0)
        bytes += std::min(static_cast<std::uint64_t>(keys) * page, static_cast<std::uint64_t>(keys_.LastId()) * 64);
    return bytes;
}

Status FrameWriter::Fail(int code)
{
    Status status = DbError(code);
    frames_.Clear();
    staleHours_.clear();
    receptions_.Clear();
    receptionCounts_ = nullptr;
    batch_.Rollback();
    Forget();
    if (tracked_) { // the frame counts go back to the last commit; the rest stays
        tracked_->notStored +=
            tracked_->newFrames + tracked_->knownFrames - committed_.newFrames - committed_.knownFrames;
        tracked_->newFrames = committed_.newFrames;
        tracked_->knownFrames = committed_.knownFrames;
        tracked_->newReceptions = committed_.newReceptions;
        committed_ = *tracked_;
    }
    return status;
}

// Ids of rows rolled back, or changed by another writer, must not be used
// again.
void FrameWriter::Forget()
{
    ForgetRows();
    keys_.Forget();
}

void FrameWriter::ForgetRows()
{
    lastSource_ = nullptr;
    sourceIds_.clear();
    recent_.Clear();
}

// At the start of a transaction: what another writer changed since ours.
int FrameWriter::ForgetIfChanged()
{
    std::int64_t version = 0;
    if (statements_.dataVersion.RunForInt(version) != SQLITE_OK)
        version = -2;
    const bool changed = version != dataVersion_;
    dataVersion_ = version;
    if (changed)
        ForgetRows();
    return changed || !keys_.Loaded() ? keys_.Sync() : SQLITE_OK;
}

Status FrameWriter::SourceId(SourceKind kind, const std::string& name, std::int64_t& id)
{
    if (lastSource_ && lastSource_->first == static_cast<int>(kind) && lastSource_->second == name) {
        id = lastSourceId_;
        return {};
    }
    auto key = std::make_pair(static_cast<int>(kind), name);
    if (const auto it = sourceIds_.find(key); it != sourceIds_.end()) {
        lastSource_ = &it->first;
        id = lastSourceId_ = it->second;
        return {};
    }
    Statement& insert = statements_.insertSource;
    insert.Bind(1, static_cast<std::int64_t>(kind)).Bind(2, name);
    if (const int code = insert.Run(); code != SQLITE_DONE)
        return Fail(code);
    Statement& select = statements_.selectSource;
    const int code =
        select.Bind(1, static_cast<std::int64_t>(kind)).Bind(2, name).ForOneRow([&] { id = select.Int(0); });
    if (code != SQLITE_ROW)
        return Fail(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
    lastSourceId_ = id;
    lastSource_ = &sourceIds_.emplace(std::move(key), id).first->first;
    return {};
}

// Looks `frame` up among the frames of its hash, keyed or not yet keyed.
Status FrameWriter::FindFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, std::int64_t& id,
                              std::optional<std::int64_t>& firstUtcMs)
{
    id = 0;
    int code = SQLITE_OK;
    // Whether to look further: not found, and no failure.
    const auto compare = [&](Statement& select) {
        code = select.ForEachRow([&] {
            if (!std::ranges::equal(select.Blob(1), frame))
                return true;
            id = select.Int(0);
            firstUtcMs = Milliseconds(select.OptionalInt(2));
            return false;
        });
        return id == 0 && code == SQLITE_OK;
    };
    keys_.ForEachUnkeyed(hash, [&](std::int64_t unkeyed) {
        if (const FrameRow* queued = frames_.Find(unkeyed)) {
            if (!std::ranges::equal(queued->bytes, frame))
                return true;
            id = unkeyed;
            firstUtcMs = Milliseconds(queued->firstUtc);
            return false;
        }
        statements_.selectFrameById.Bind(1, unkeyed);
        return compare(statements_.selectFrameById);
    });
    if (id == 0 && code == SQLITE_OK && keys_.MayBeKeyed(hash)) {
        statements_.selectFrame.Bind(1, StoredKey(hash));
        compare(statements_.selectFrame);
    }
    return code == SQLITE_OK ? Status{} : Fail(code);
}

Status FrameWriter::InsertFrame(std::span<const std::uint8_t> frame, bool telemetry, std::uint64_t hash,
                                const ReceptionIn& in, std::int64_t& id)
{
    id = keys_.NextId();
    if (const int code = frames_.Add(id, telemetry, frame, StoredSeconds(in.utcMs)); code != SQLITE_OK)
        return Fail(code);
    keys_.Add(hash, id);
    if (telemetry && in.utcMs)
        MarkStale(FloorSeconds(*in.utcMs));
    return {};
}

// Queues the reception of a frame; the receptions are written many at a
// time, and all of them before a commit.
Status FrameWriter::QueueReception(std::int64_t frameId, std::int64_t sourceId, const ReceptionIn& in,
                                   ImportCounts& counts)
{
    if (receptionCounts_ != &counts) {
        if (Status status = WriteReceptions(); !status.ok())
            return status;
        receptionCounts_ = &counts;
    }
    ReceptionRow row;
    row.frameId = frameId;
    row.sourceId = sourceId;
    if (IsCanonicalTime(in)) {
        row.seconds = FloorSeconds(*in.utcMs);
    } else {
        row.text = in.timeText;
        row.utc = StoredSeconds(in.utcMs);
    }
    const int code = receptions_.Add(std::move(row), counts.newReceptions);
    return code == SQLITE_OK ? Status{} : Fail(code);
}

Status FrameWriter::UpdateFirstTime(std::int64_t id, std::int64_t utcMs)
{
    const std::int64_t seconds = FloorSeconds(utcMs);
    if (FrameRow* queued = frames_.Find(id)) {
        if (!queued->firstUtc || *queued->firstUtc > seconds) {
            queued->firstUtc = seconds;
            if (queued->telemetry)
                MarkStale(seconds);
        }
        return {};
    }
    // The record leaves its hour for an earlier one: both are stale.
    Statement& mark = statements_.markFrameStale;
    int code = mark.Bind(1, id).Run();
    if (code == SQLITE_DONE)
        code = statements_.updateFirstTime.Bind(1, seconds).Bind(2, id).Run();
    if (code == SQLITE_DONE)
        code = mark.Bind(1, id).Run();
    return code == SQLITE_DONE ? Status{} : Fail(code);
}

void FrameWriter::MarkStale(std::int64_t seconds)
{
    const std::int64_t hour = StretchStart(kHourLevel, seconds);
    // Records come in time order mostly: one entry for a run of an hour.
    if (staleHours_.empty() || staleHours_.back() != hour)
        staleHours_.push_back(hour);
}

int FrameWriter::WriteStaleHours()
{
    std::ranges::sort(staleHours_);
    const auto [end, last] = std::ranges::unique(staleHours_);
    staleHours_.erase(end, last);
    int code = SQLITE_DONE;
    for (std::size_t i = 0; i < staleHours_.size() && code == SQLITE_DONE; ++i)
        code = statements_.insertStale.Bind(1, staleHours_[i]).Run();
    staleHours_.clear();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

Status FrameWriter::WriteRows()
{
    int code = frames_.Write();
    if (code == SQLITE_OK)
        code = WriteStaleHours();
    return code == SQLITE_OK ? WriteReceptions() : Fail(code);
}

Status FrameWriter::WriteReceptions()
{
    if (receptions_.Empty())
        return {};
    const int code = receptions_.Write(receptionCounts_->newReceptions);
    receptionCounts_ = nullptr;
    return code == SQLITE_OK ? Status{} : Fail(code);
}

// The frame's entry among the recent ones, found or added; `known`: it was
// in the archive before.
Status FrameWriter::KnownFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                               RecentFrames::Entry*& entry, bool& known)
{
    const std::uint64_t hash = FrameHash(frame);
    entry = recent_.Find(hash, frame);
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
    entry = recent_.Put(hash, id, firstUtcMs, frame);
    return {};
}

Status FrameWriter::AddFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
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
    // The frame's row if new, its reception's, its key's, with their
    // B-tree cells.
    batchBytes_ += (known ? 0 : frame.size()) + 64;
    if (++batchFrames_ >= kBatchFrames || BatchOld())
        return Commit();
    return {};
}

Status FrameWriter::Take(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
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

} // namespace ardune::archive
