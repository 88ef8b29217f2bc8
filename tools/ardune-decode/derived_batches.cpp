// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/derived_batches.h"

#include <algorithm>
#include <span>
#include <utility>

namespace ardune::decode {

BatchDerivation::BatchDerivation(const DerivedFile& file, double passGapMinutes)
    : file_(file), stream_(file, passGapMinutes), passes_(passGapMinutes), keepBefore_(file.UsesPrevious())
{}

void BatchDerivation::Note(RecordBatch& batch, const TelemetryRecord& record)
{
    if (batch.passStarts.empty()) {
        batch.hasBefore = keepBefore_ && hasLast_;
        if (batch.hasBefore)
            batch.before = last_;
    }
    batch.passStarts.push_back(passes_.StartsPass(record.RxTime) ? 1 : 0);
}

void BatchDerivation::Close(const RecordBatch& batch)
{
    if (!keepBefore_ || batch.passStarts.empty())
        return;
    const auto telemetry = batch[batch.size() - 1].Telemetry();
    std::ranges::copy(telemetry, last_.begin());
    hasLast_ = true;
}

void BatchDerivation::Fill(RecordBatch& batch)
{
    if (batch.passStarts.empty())
        return;
    std::unique_ptr<DerivedEvaluator> evaluator = TakeEvaluator();
    for (std::size_t i = 0; i < batch.records.size() && i < batch.passStarts.size(); ++i) {
        const double* before = nullptr;
        if (!batch.passStarts[i])
            before = i > 0 ? batch.records[i - 1].Value.data() : batch.hasBefore ? batch.before.data() : nullptr;
        TelemetryRecord& record = batch.records[i];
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
    return std::make_unique<DerivedEvaluator>(file_); // compiled outside the lock
}

void BatchDerivation::GiveBack(std::unique_ptr<DerivedEvaluator> evaluator)
{
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(evaluator));
}

} // namespace ardune::decode
