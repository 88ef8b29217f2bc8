// SPDX-License-Identifier: MIT
// The one writer of ardune-decode's records: for a batch of files, an
// archive's export and live reception.
#pragma once

#include "core/decoder_state.h"
#include "output/record_lines.h"
#include "tools/ardune-decode/batch_pool.h"
#include "tools/ardune-decode/derived_batches.h"
#include "tools/ardune-decode/limit_check.h"
#include "tools/ardune-decode/live_output.h"
#include "tools/ardune-decode/options.h"
#include "tools/ardune-decode/output_file.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardune::decode {

// How the records reach the writer and their output.
enum class Delivery {
    // Each record is moved into a batch as it comes: the caller's slot gets
    // a record of a batch written before in exchange, whose strings and
    // receptions keep their room for the next record decoded there.
    Moved,
    // The records stay where they are (the store's first 1000, into which
    // later copies are still merged) and are read there at the end.
    Stored,
    // Live reception: the line of each record is written at once, on the
    // caller's thread, to a LiveOutput.
    EachRecord,
};

// Writes the records of a run as its options ask. It reads the limits file
// (said on standard error), which the JSON Lines then name; computes the
// derived channels of options.derived in output order; follows the
// records in output order with --check-limits; makes their lines (CSV, JSON
// Lines or influx) on the decoder pool, in batches, for the output's thread
// to write in order (or each at once, live); writes the TLM file; says every
// failure once on standard error, and gives the exit status they make.
//
// A run calls Start, then Queue for each record (and Print for its own
// lines on standard output), then FinishRecords, WriteTlm (with --tlm) and
// FinishCheck, in that order, and returns Status.
class BatchWriter {
public:
    // `batchSize` records are made into lines at a time.
    BatchWriter(const Options& options, Delivery delivery, std::size_t batchSize);
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Opens the records' output and writes its header. Returns the exit
    // status of a run that ends here: --check-limits when the limits file
    // could not be read (its one line printed).
    std::optional<int> Start();
    // Whether records are wanted at all: written, checked against the
    // limits, or kept for the reports.
    bool WantsRecords() const { return writeRecords_ || limits_.Checking() || reportRecords_ != nullptr; }
    // The records that follow come from `tag`: a file's absolute path,
    // "stdin", a server (the file tag of their points).
    void StartSource(std::string_view tag);
    // The records come from many sources, interleaved (an archive's): each
    // point is tagged with the source of its record's first reception and
    // numbered among the points of that source.
    void TagRecordsBySource() { tagBySource_ = true; }
    // Every record queued from now on is also copied into `records`, its
    // derived values computed, for the pass reports (--report).
    void KeepForReports(std::vector<TelemetryRecord>* records) { reportRecords_ = records; }
    // The limits the records are checked against (nullptr: none readable).
    const limits::LimitTable* LimitTable() const { return limits_.Table(); }

    // The record just before the first of the run, which is neither written
    // nor checked: the record before of the first's derived values (an
    // archive's export from the middle of a pass). Before the first Queue.
    void Precede(const TelemetryRecord& record);
    // The next record in output order: its derived values computed (or left
    // to the pool), checked against the limits, stamped, and handed on as
    // `Delivery` says (moved: `record` gets another record's room back).
    void Queue(TelemetryRecord& record);
    // Lines for standard output (--frames), written in large pieces; after
    // a failure they are dropped.
    void Print(std::string_view lines);
    // Writes what Print gathered and flushes standard output; a failure is
    // said once.
    void FlushPrinted();

    // An input could not be read, or a record was not there: said, and the
    // run fails with kInputFailed.
    void Fail(const std::string& message);
    // An output could not be written: said, and the run fails with
    // kOutputFailed; the other outputs go on.
    void OutputFailed(const std::string& name, const std::string& reason);
    // A temporary file of the run (a SatNOGS export's lines, the frames that
    // copies are merged into) failed: `message` is said, and the run fails
    // with kOutputFailed, as a lost part of the output would.
    void TemporaryFileFailed(const std::string& message);

    // Records the caller left out because of the 1000-record limit (the
    // store was full, an archive's export stopped): said with the writer's own
    // at FinishRecords.
    void AddNotWritten(std::uint64_t records) { notWritten_ += records; }
    // Writes the last records and closes their output; says how many
    // records had no readable reception time, if any, and how many the
    // 1000-record limit left out ("N records not written (limit 1000; --all
    // writes every record)").
    void FinishRecords();
    // Writes the TLM file of `record` (--tlm-out), or fails with `missing`
    // when it is null.
    void WriteTlm(const TelemetryRecord* record, const std::string& missing);
    // --check-limits: its first line, then its events, on standard output;
    // last, so that the first line knows of every failure.
    void FinishCheck();
    // The exit status: that of --check-limits, or kOutputFailed,
    // kInputFailed or 0.
    int Status() const;

private:
    RecordLines& StamperOf(const TelemetryRecord& record);
    void TakeRecord(TelemetryRecord& record);
    void SendBatch();
    void SendStored();
    void WritePrinted();
    void NoteFailure(const std::string& message);

    const Options& options_;
    const char separator_;
    const Delivery delivery_;
    const std::size_t batchSize_;
    bool writeRecords_; // the records are written (in options_.format)
    bool tagBySource_ = false;
    std::vector<TelemetryRecord>* reportRecords_ = nullptr;
    RecordLines lines_;                            // outlives the pool, whose threads use it
    RunLimits limits_;                             // read before the pool starts, which reads them
    std::map<std::string, RecordLines> perSource_; // influx stamps with TagRecordsBySource
    // With derived channels: computed at once on this thread (live, for the
    // check, and the stored records at the end, when their times are final),
    // or by the pool in the batches it makes into lines.
    std::optional<BatchDerivation> derived_; // outlives the pool
    bool derivedInPool_ = false;
    std::vector<TelemetryRecord*> derivedStored_; // Delivery::Stored: the records in order, with a line or not
    OutputFile out_;
    std::optional<LiveOutput> live_; // Delivery::EachRecord
    std::string line_;               // the line of a live record
    RecordBatch batch_;
    std::optional<BatchPool> pool_; // after out_: stopped before it
    std::string printed_;           // lines for standard output: --frames, or the limit events
    std::string printedError_;      // why they could not be written
    bool failed_ = false;           // an input could not be read, or a record was not there
    bool outputFailed_ = false;     // an output could not be written
    std::string firstFailure_;      // what failed first, for the check's UNKNOWN line
    // Without --all at most kMaxRecords records are written (the check
    // still follows every record); those left out are counted.
    bool capped_;
    std::uint64_t written_ = 0;
    std::uint64_t notWritten_ = 0;
};

} // namespace ardune::decode
