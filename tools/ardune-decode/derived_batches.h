// SPDX-License-Identifier: MIT
// The derived channels of the records a BatchWriter writes, in output order:
// computed on the writer's thread, or, for batches, by the threads that make
// the lines.
#pragma once

#include "core/decoder_state.h"
#include "core/passes.h"
#include "derived/derived_file.h"
#include "derived/derived_stream.h"
#include "derived/derived_values.h"
#include "tools/ardune-decode/batch_pool.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace ardune::decode {

// Follows the records in output order ("the record before" of pN is the one
// queued before it; a pass starts where the reception times leave a gap).
// Each record gets its values one of two ways, never both: Compute, at once
// on the caller's thread; or in a batch, which Close readies on the caller's
// thread and Fill completes on any thread, so that the reading thread does
// next to nothing per record (its times are read by Fill).
class BatchDerivation {
public:
    // `file` outlives the derivation.
    BatchDerivation(const DerivedFile& file, double passGapMinutes);
    BatchDerivation(const BatchDerivation&) = delete;
    BatchDerivation& operator=(const BatchDerivation&) = delete;

    // The next record in output order: its derived values set now.
    void Compute(TelemetryRecord& record) { stream_.Feed(record); }

    // `batch`, complete (its records the size of its stamps), holds the next
    // records in output order: gives it the passes and the record before its
    // first, and takes what the next batch needs from its records.
    void Close(RecordBatch& batch);
    // The next record in output order gets no line (and no values), but is
    // the record before the next one, whichever way that gets its values;
    // the batches before it are closed. Also the record before the first:
    // an archive's export that starts in the middle of a pass.
    void Skip(const TelemetryRecord& record);
    // Sets the derived values of a closed batch; any thread, one batch at a
    // time each (an evaluator per thread at work).
    void Fill(RecordBatch& batch);

private:
    std::unique_ptr<DerivedEvaluator> TakeEvaluator();
    void GiveBack(std::unique_ptr<DerivedEvaluator> evaluator);

    const DerivedFile& file_;
    DerivedStream stream_; // Compute
    PassSplitter passes_;  // as the batches closed left them
    const bool keepBefore_;
    bool hasLast_ = false;
    std::array<double, kChannelCount> last_{}; // the telemetry of the last record of the batches closed

    std::mutex mutex_;
    std::vector<std::unique_ptr<DerivedEvaluator>> idle_; // evaluators of threads not at work
};

} // namespace ardune::decode
