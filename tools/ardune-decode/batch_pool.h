// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/passes.h"
#include "output/record_lines.h"
#include "tools/ardune-decode/output_file.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ardune::decode {

// Records with what their lines need from the records before them.
struct RecordBatch {
    // Records of the batch's own (--all: moved out of the store's one slot),
    // or, when `stored` is not empty, records that the store keeps and that
    // no one changes any more, read where they are.
    std::vector<TelemetryRecord> records;
    std::vector<const TelemetryRecord*> stored;
    std::vector<LineStamp> stamps; // one for each record
    // Derived channels left for the formatter to compute (BatchDerivation):
    // the passes as the records before the batch left them, and the
    // telemetry of the record before the first. Unset when the records have
    // their values already.
    std::optional<PassSplitter> passes;
    bool hasBefore = false;
    std::array<double, kChannelCount> before{};

    std::size_t size() const { return stamps.size(); }
    const TelemetryRecord& operator[](std::size_t i) const { return stored.empty() ? records[i] : *stored[i]; }
};
// Turns a batch of records into the bytes of an output format (CSV lines,
// ...) in `text`, which holds the bytes of a chunk written before (or
// nothing) and keeps their room: the formatter leaves only the batch's bytes
// in it. Called on a pool thread, so it must only read its arguments, but
// for the derived values of the batch's own records.
using BatchFormatter = std::function<void(RecordBatch& batch, std::string& text)>;

// Formats numbered batches of records on a few threads and hands the bytes
// to an OutputFile in the order the batches came, so the text is the same as
// one thread would make. At most a few batches wait (the OutputFile's queue
// blocks Submit), so memory stays flat however long the input.
class BatchPool {
public:
    // `threads` 0: one per processor this program may run on, at most 4.
    BatchPool(OutputFile& output, BatchFormatter format, unsigned threads = 0);
    ~BatchPool();
    BatchPool(const BatchPool&) = delete;
    BatchPool& operator=(const BatchPool&) = delete;

    void Submit(RecordBatch batch);
    // A batch already formatted, its vectors and records kept with their
    // room, for the caller to fill again; nullopt when none is back yet.
    std::optional<RecordBatch> TakeSpare();
    // Waits until every batch is formatted and queued for writing.
    void Finish();

    // The processors this program may run on (its CPU affinity), at least 1.
    static unsigned UsableProcessors();

private:
    struct Job {
        RecordBatch batch;
        std::promise<std::string> text;
    };
    void WorkerLoop();

    OutputFile& output_;
    const BatchFormatter format_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    std::vector<RecordBatch> spares_; // formatted batches, to be filled again
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

} // namespace ardune::decode
