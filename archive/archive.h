// SPDX-License-Identifier: MIT
#pragma once

// The mission archive: every distinct valid frame ever read or received,
// once, with every reception of it, in one SQLite database. Standard
// library and the SQLite C API only (no Qt). Every statement binds its
// values; no SQL text is ever built from input.

#include "archive/trend.h"
#include "core/decoder_state.h"
#include "core/frame_facts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ardune::archive {

// What opening, importing or querying met; empty message = success. The
// message names the file and gives the reason ("ARCHIVE: not an archive",
// "ARCHIVE: written by a newer version (schema 5; this one reads up to 4)",
// "ARCHIVE: cannot write (Read-only file system)", "...: database disk image
// is malformed").
struct Status {
    std::string message;
    // The failure may pass: another writer held the archive past the busy
    // timeout, or the disk was (nearly) full. Nothing of the failed
    // transaction was kept; the same frames or file may be given again.
    bool retry = false;
    bool ok() const { return message.empty(); }
};

// How a connection uses the archive.
enum class Access {
    ReadWrite, // creates, migrates and writes
    // Reads only (mode=ro), and where the folder cannot be written (no
    // -wal or -shm can be made: a read-only mount, another user's folder)
    // as an unchanging file (immutable=1). Creates and migrates nothing.
    ReadOnly,
};

// One reception of a frame: where it came from and when.
struct ReceptionIn {
    SourceKind kind = SourceKind::File;
    std::string source;                // a file's full path, a SatNOGS observer, or host:port
    std::string timeText;              // the reception time as read ("" = none)
    std::optional<std::int64_t> utcMs; // its UTC value where it parses
};

// What an import stored. ImportFile counts only what was committed: the
// frames of a transaction that failed (a full disk, a lock held past the
// busy timeout) are counted in notStored, not as new or known.
struct ImportCounts {
    std::int64_t newFrames = 0;
    std::int64_t knownFrames = 0; // frames already in the archive
    std::int64_t notValid = 0;    // frames refused by IsValidFrame
    std::int64_t newReceptions = 0;
    // Lines of a SatNOGS export (or a station frame file) skipped as bad,
    // and the reader's words for the first; of them, good lines that the
    // temporary file lost, and its failure (then the import is incomplete).
    std::int64_t badLines = 0;
    std::string firstBadLine;
    std::int64_t spoolLostLines = 0;
    std::string spoolError;
    std::int64_t notStored = 0; // valid frames read whose transaction failed
};

// A stored telemetry record's source frame at its earliest reception.
struct ArchivedFrame {
    std::int64_t id = 0;               // in import order
    std::vector<std::uint8_t> bytes;   // the KISS frame as received (command byte first)
    std::optional<std::int64_t> utcMs; // earliest reception time, if any has one
    std::string timeText;              // that reception's time text
    std::vector<Reception> receptions; // all receptions, earliest first
};

struct ArchiveInfo {
    std::int64_t frames = 0, telemetryFrames = 0, receptions = 0, sources = 0, framesWithoutTime = 0;
    std::optional<std::int64_t> firstUtcMs, lastUtcMs;
};

struct SourceInfo {
    SourceKind kind = SourceKind::File;
    std::string name;
    std::int64_t receptions = 0;
    std::optional<std::int64_t> firstUtcMs, lastUtcMs;
};

// How a connection batches its writes. New frames' keys are written to the
// archive's key table together, once a whole batch of frame ids is complete
// (each page of the table is then written once a batch); the keys of a batch
// not complete yet are read from its frames when a connection first writes.
// A connection that has added many new frames (an import) keeps a filter of
// the key table's keys in memory, so that a new frame needs no search of it.
// The frames met last are remembered, bytes and all, for the copies other
// stations heard (a day of a frame every 10 s several times over). Tests
// make all of them small to meet their edges.
struct Tuning {
    std::int64_t keyBatch = 262144;
    std::int64_t filterAfter = 65536; // new frames before the filter is built
    std::size_t recentFrames = 65536;
    // The connection's page cache (KiB; it grows only as pages are used):
    // room for the key table of about ten million frames, which an import
    // writes a batch at a time. A reader, or a writer of live frames, needs
    // far less (see Archive::OpenReadOnly, the viewer's keeper).
    int cacheKiB = 262144;
};

class Archive {
public:
    // Opens the archive at `path`, creating it (and its folder) when it does
    // not exist and migrating an older schema forward. Refuses a file that is
    // not an archive, a newer schema or a corrupt one (`status` says why;
    // nothing is overwritten). WAL journal, busy timeout of a few seconds so
    // that two writers (the viewer and ardune-decode) both succeed.
    static std::unique_ptr<Archive> Open(const std::string& path, Status& status, const Tuning& tuning = {});
    // Opens an existing archive for reading only (Access::ReadOnly): what
    // does not write (information, exports, checks, the trend) reads an
    // archive on a read-only mount or in another user's folder this way.
    // Nothing is ever written; whatever writes fails with the reason.
    static std::unique_ptr<Archive> OpenReadOnly(const std::string& path, Status& status);
    ~Archive();

    // Adds frames in short transactions (a transaction is committed at least
    // every ~250 ms or N frames, and by Flush). `frame` is the KISS frame with
    // its command byte; invalid frames are counted and left out. A reception
    // that is already there (same frame, source and time) adds nothing.
    // Timestamp frames (command byte 9) add nothing: the reception carries
    // the time. The age of the transaction is checked when a frame is added:
    // a caller adding frames as they come (live) calls Flush whenever it has
    // none queued, or the open transaction keeps other writers waiting.
    Status Add(std::span<const std::uint8_t> frame, const ReceptionIn& reception, ImportCounts& counts);
    // The same for a frame whose facts its receiver has already found.
    Status Add(std::span<const std::uint8_t> frame, const FrameFacts& facts, const ReceptionIn& reception,
               ImportCounts& counts);
    Status Flush();

    // Imports a whole input file of any kind the reader recognises (KISS,
    // SatNOGS export, station frame file; "" or "-" = standard input, with
    // `sourceName` as its source). Times come from the file itself only: a
    // frame before the file's first timestamp frame has no time. `counts`
    // grows by what was committed; a failure stops the import (what was
    // committed before it stays) and its transaction's frames are counted
    // in notStored. Importing the same file again adds only what is missing.
    Status ImportFile(const std::string& path, ImportCounts& counts, const std::string& sourceName = {});

    // Telemetry frames (one per distinct frame, at its earliest reception,
    // in time order; frames without a time last, in import order), limited
    // to [fromMs, toMs] (both included; a limit excludes frames without
    // time). `each` returns false to stop.
    Status ForEachTelemetry(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs,
                            const std::function<bool(const ArchivedFrame&)>& each);

    // The telemetry frame ForEachTelemetry gives just before those from
    // `fromMs` on: the last whose time lies before fromMs's first whole
    // second; nothing in `frame` when there is none.
    Status TelemetryBefore(std::int64_t fromMs, std::optional<ArchivedFrame>& frame);

    // How many telemetry records ForEachTelemetry gives for [fromMs, toMs].
    Status CountTelemetry(std::optional<std::int64_t> fromMs, std::optional<std::int64_t> toMs, std::int64_t& count);
    // Every reception of a frame, earliest first.
    Status FrameReceptions(std::int64_t frameId, std::vector<Reception>& receptions);

    // The trend of one channel over a span (see trend.h). Brings the
    // archive's trend summaries up to date first where frames came, went or
    // moved since they were made; when another writer holds the archive at
    // that moment (an import), answers from them as they are instead of
    // waiting, and the next call tries again. So does Extent.
    Status Trend(const TrendRequest& request, TrendAnswer& answer);
    Status Extent(TrendExtent& extent);
    // The telemetry records of whole UTC seconds [fromS, toS] in time order,
    // each with its 100 channel values.
    Status ForEachTimedValues(std::int64_t fromS, std::int64_t toS, const RecordValues& each);
    // What the frames of each hour starting in [fromS, toS) that has records
    // are (HourPrint), in time order: a changed print is a changed hour.
    Status HourPrints(std::int64_t fromS, std::int64_t toS, const std::function<void(const HourPrint&)>& each);
    // Brings the trend summaries up to date (what Trend does first, and an
    // import or a removal leaves to be done). `progress` is told the share
    // done (0 to 1) now and then, and stops the work by returning false (the
    // part done is kept). Writes: another writer may have to wait a moment.
    // With Writers::DoNotWait it gives up at once, successfully, while
    // another writer holds the archive (an import holds it nearly all the
    // time), leaving the summaries as they are for a later call.
    enum class Writers { Wait, DoNotWait };
    Status UpdateTrendSummaries(const std::function<bool(double done)>& progress = {}, Writers writers = Writers::Wait);
    // Whether frames came, went or moved since the summaries were made.
    Status TrendSummariesStale(bool& stale);
    // Changes with every change another connection commits (a reader's way
    // to see that records were added).
    Status DataVersion(std::int64_t& version);

    Status Info(ArchiveInfo& info);
    Status Sources(std::vector<SourceInfo>& sources);
    // Removes a source's receptions and the frames left without any, then
    // reclaims the space. `removed` = receptions removed (0: no such source).
    Status RemoveSource(const std::string& name, std::int64_t& removed);

    const std::string& path() const;

private:
    struct Impl;
    explicit Archive(std::unique_ptr<Impl> impl);
    static std::unique_ptr<Archive> OpenWith(const std::string& path, Status& status, const Tuning& tuning,
                                             Access access);
    std::unique_ptr<Impl> impl_;
};

// The default place: $XDG_DATA_HOME/ardune/archive.sqlite, else
// ~/.local/share/ardune/archive.sqlite.
std::string DefaultArchivePath();

} // namespace ardune::archive
