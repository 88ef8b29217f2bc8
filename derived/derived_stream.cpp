// SPDX-License-Identifier: MIT
#include "derived/derived_stream.h"

#include <algorithm>
#include <span>

namespace ardune {

ChannelList ChannelListOf(const DerivedFile& file)
{
    ChannelList list;
    for (const DerivedChannel& channel : file.channels)
        list.AddDerived(channel.id, channel.name, channel.unit, channel.format, channel.expression);
    return list;
}

DerivedStream::DerivedStream(const DerivedFile& file, double passGapMinutes)
    : evaluator_(file), passes_(passGapMinutes), keepPrevious_(file.UsesPrevious())
{}

void DerivedStream::Feed(TelemetryRecord& record)
{
    // StartsPass runs for every record, so the splitter sees each reception time in order, and its
    // answer decides whether pN can be read.
    const bool startsPass = passes_.StartsPass(record.RxTime);
    const auto telemetry = record.Telemetry();
    // At a pass's first record, or before any record has been kept, the evaluator gets no previous
    // values, so channels naming a pN have no value there.
    const double* previous = hasPrevious_ && !startsPass ? previous_.data() : nullptr;
    // The derived values go into the slots after the kChannelCount telemetry channels.
    evaluator_.Evaluate(telemetry, previous, std::span(record.Value).subspan<kChannelCount, kMaxDerivedChannels>());
    // Kept only after evaluating, so this record's telemetry is the previous one for the next
    // record and not for itself.
    keep(telemetry);
}

void DerivedStream::Follow(const TelemetryRecord& record)
{
    passes_.StartsPass(record.RxTime);
    keep(record.Telemetry());
}

void DerivedStream::keep(std::span<const double, kChannelCount> telemetry)
{
    // With no channel naming a pN, nothing is copied and hasPrevious_ stays false.
    if (!keepPrevious_)
        return;
    std::ranges::copy(telemetry, previous_.begin());
    hasPrevious_ = true;
}

void DerivedStream::Reset()
{
    passes_.Reset();
    // previous_ is not cleared; with hasPrevious_ false it is not read until a record is kept
    // again.
    hasPrevious_ = false;
}

} // namespace ardune
