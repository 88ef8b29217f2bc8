// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/derived_batches.h"

#include "core/utc_time.h"

#include <algorithm>
#include <span>
#include <utility>

namespace ardune::decode {

BatchDerivation::BatchDerivation(const DerivedFile& file, double passGapMinutes)
    : file_(file), stream_(file, passGapMinutes), passes_(passGapMinutes), keepBefore_(file.UsesPrevious())
{}

// Snapshots the pass state and the telemetry before the batch's first record, so Fill can replay
// the batch on another thread while this thread moves on.
void BatchDerivation::Close(RecordBatch& batch)
{
    batch.passes = passes_;
    batch.hasBefore = keepBefore_ && hasLast_;
    if (batch.hasBefore)
        batch.before = last_;
    const std::size_t n = batch.size();
    if (n == 0)
        return;
    // The passes after the batch are as its last readable time leaves them
    // (or, with none, as any of its records does): one time read here, not
    // one per record.
    std::size_t last = n - 1;
    // If n is 5 and records 4 and 3 have no readable time, last ends at 2; if none is readable, it
    // stops at 0 and that record's time is used.
    while (last > 0 && !UtcSeconds(batch[last].RxTime))
        --last;
    passes_.StartsPass(batch[last].RxTime);
    if (keepBefore_) {
        // The telemetry always comes from the final record, whether or not its time was readable.
        std::ranges::copy(batch[n - 1].Telemetry(), last_.begin());
        hasLast_ = true;
    }
}

void BatchDerivation::Skip(const TelemetryRecord& record)
{
    // Both paths are advanced, so the record counts as the one before the next, whether that gets
    // its values through Compute or through a batch.
    stream_.Follow(record);
    passes_.StartsPass(record.RxTime);
    if (keepBefore_) {
        std::ranges::copy(record.Telemetry(), last_.begin());
        hasLast_ = true;
    }
}

void BatchDerivation::Fill(RecordBatch& batch)
{
    // A batch with no pass state was not closed by this derivation, and nothing is set.
    if (!batch.passes)
        return;
    std::unique_ptr<DerivedEvaluator> evaluator = TakeEvaluator();
    // A copy is replayed, so the batch's snapshot stays as Close left it.
    PassSplitter passes = *batch.passes;
    // Batches of stored records have no records of their own, so this loop sets nothing for them.
    for (std::size_t i = 0; i < batch.records.size() && i < batch.size(); ++i) {
        TelemetryRecord& record = batch.records[i];
        const double* before = nullptr;
        if (!passes.StartsPass(record.RxTime))
            before = i > 0 ? batch.records[i - 1].Value.data() : batch.hasBefore ? batch.before.data() : nullptr;
        evaluator->Evaluate(record.Telemetry(), before,
                            std::span(record.Value).subspan<kChannelCount, kMaxDerivedChannels>());
    }
    GiveBack(std::move(evaluator));
}

std::unique_ptr<DerivedEvaluator> BatchDerivation::TakeEvaluator()
{
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<DerivedEvaluator> evaluator = std::move(idle_.back());
            idle_.pop_back();
            return evaluator;
        }
    }
    // The evaluator is built outside the lock, so other threads can take or return theirs
    // meanwhile.
    return std::make_unique<DerivedEvaluator>(file_); // compiled outside the lock
}

void BatchDerivation::GiveBack(std::unique_ptr<DerivedEvaluator> evaluator)
{
    const std::lock_guard lock(mutex_);
    // Evaluators build up to the number of Fill calls running at once and are reused by later Fill
    // calls on any thread.
    idle_.push_back(std::move(evaluator));
}

} // namespace ardune::decode
