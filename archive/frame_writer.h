// SPDX-License-Identifier: MIT
#pragma once

// The archive's writing side on one connection: frames and their receptions
// go in, found again by key, in short transactions (a batch), so that
// another writer waits a fraction of a second at most.

#include "archive/archive.h"
#include "archive/frame_keys.h"
#include "archive/frame_rows.h"
#include "archive/recent_frames.h"
#include "archive/reception_rows.h"
#include "archive/statement.h"
#include "core/disk_budget.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ardune::archive {

class FrameWriter {
public:
    // A batch is committed once it holds this many frames or is this old.
    static constexpr int kBatchFrames = 50000;
    static constexpr auto kBatchAge = std::chrono::milliseconds(250);

    // Every commit is paid for from `budget` first (see EstimatedBytes): a
    // batch that would take the disk below its margin is rolled back.
    FrameWriter(const std::string& path, sqlite3* db, Statements& statements, const Tuning& tuning, DiskBudget& budget);
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    int Prepare(const Tuning& tuning);
    void Finalize();

    // A frame read or received: a timestamp frame carries time only, a frame
    // that is not valid is counted and left out, any other is added to the
    // batch (begun if none is open), which is committed once full or old.
    Status Take(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                ImportCounts& counts);
    // Writes the queued frames and receptions (still inside the batch).
    Status WriteRows();

    // Begins a batch unless one is open: what another writer changed since
    // ours is forgotten first.
    Status Begin();
    // Writes what is queued and commits the batch, if one is open. While
    // the disk is below its margin (until it is back above the resume
    // mark) the batch is rolled back instead, with a status to retry.
    Status Commit();
    // Rolls the batch back after `code` and forgets what it wrote.
    Status Fail(int code);
    // While set, `counts` holds only what was committed: a batch rolled
    // back takes its frames out again and counts them as not stored.
    void Track(ImportCounts* counts);
    // Whether the open batch has lasted kBatchAge.
    bool BatchOld() const { return std::chrono::steady_clock::now() - batchStart_ >= kBatchAge; }
    // Forgets the sources and frames met (they may go: a removal).
    void ForgetRows();
    FrameKeys& keys() { return keys_; }

    Status Error(const std::string& reason) const { return Status{path_ + ": " + reason}; }
    Status DbError(int code) const;

private:
    // The bytes committing the open batch may add to the disk, on the safe
    // side: every page its rows fill written three times (the log, the
    // database, a B-tree split), a page for each table and index it
    // touches besides, and every page of the key table when a batch of keys
    // is due.
    std::uint64_t EstimatedBytes() const;
    void Forget();
    int ForgetIfChanged();
    Status SourceId(SourceKind kind, const std::string& name, std::int64_t& id);
    Status FindFrame(std::span<const std::uint8_t> frame, std::uint64_t hash, std::int64_t& id,
                     std::optional<std::int64_t>& firstUtcMs);
    Status KnownFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                      RecentFrames::Entry*& entry, bool& known);
    Status InsertFrame(std::span<const std::uint8_t> frame, bool telemetry, std::uint64_t hash, const ReceptionIn& in,
                       std::int64_t& id);
    Status QueueReception(std::int64_t frameId, std::int64_t sourceId, const ReceptionIn& in, ImportCounts& counts);
    Status WriteReceptions();
    Status UpdateFirstTime(std::int64_t id, std::int64_t utcMs);
    // Lists the hour of a telemetry record at `seconds` as stale (see
    // trend_summaries.h), written with the batch's rows.
    void MarkStale(std::int64_t seconds);
    int WriteStaleHours();
    Status AddFrame(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& in,
                    ImportCounts& counts);

    const std::string& path_;
    sqlite3* db_;
    Statements& statements_;
    Transaction batch_;
    FrameKeys keys_;
    FrameRows frames_;
    ReceptionRows receptions_;
    // The counts that the queued receptions are added to, once written.
    ImportCounts* receptionCounts_ = nullptr;
    std::map<std::pair<int, std::string>, std::int64_t> sourceIds_;
    // The source of the last frame added (a file's frames come in a row).
    const std::pair<int, std::string>* lastSource_ = nullptr;
    std::int64_t lastSourceId_ = 0;
    RecentFrames recent_;
    // The hours whose records this batch changed, not yet in trend_stale.
    std::vector<std::int64_t> staleHours_;
    std::int64_t dataVersion_ = -1;
    int batchFrames_ = 0;
    std::uint64_t batchBytes_ = 0; // of the rows added in the open batch
    ImportCounts* tracked_ = nullptr;
    ImportCounts committed_; // the tracked counts at the last commit
    std::int64_t pageSize_ = 4096;
    DiskBudget& budget_;
    std::chrono::steady_clock::time_point batchStart_;
};

} // namespace ardune::archive
