// SPDX-License-Identifier: MIT
#include "archive/archived_record.h"

#include "core/frame_facts.h"
#include "core/kiss_reader.h"
#include "core/telemetry_decoder.h"

#include <algorithm>

namespace ardune::archive {

// The frame's reception time goes into the state before decoding, so the record HandleFrame fills
// carries the archive's time text rather than a live clock.
std::optional<int> DecodeArchivedFrame(DecoderState& state, WindowHooks& hooks, const ArchivedFrame& frame)
{
    state.RxTime = frame.timeText;
    // With no receptions an empty Reception is used, so a source left over from the previously
    // decoded frame never carries over to this one.
    state.CurrentSource = frame.receptions.empty() ? Reception{} : frame.receptions.front();
    // An empty byte vector never reaches HandleFrame and gives no slot, as a frame it rejects
    // does.
    const std::optional<int> slot = frame.bytes.empty() ? std::nullopt : HandleFrame(state, hooks, frame.bytes);
    if (!slot)
        return std::nullopt;
    TelemetryRecord& record = state.Records[static_cast<std::size_t>(*slot)];
    // More receptions than kMaxReceptions are cut to the first kMaxReceptions in the list, while
    // ReceptionCount below keeps the full total.
    const std::size_t listed = std::min(frame.receptions.size(), static_cast<std::size_t>(kMaxReceptions));
    record.Receptions.assign(frame.receptions.begin(), frame.receptions.begin() + static_cast<long>(listed));
    record.ReceptionCount = static_cast<std::int64_t>(frame.receptions.size());
    return slot;
}

Status ReadRecordBefore(Archive& archive, std::int64_t fromMs, std::optional<TelemetryRecord>& record)
{
    // Reset first, so every early return, a failed status included, leaves `record` empty.
    record.reset();
    std::optional<ArchivedFrame> frame;
    const Status status = archive.TelemetryBefore(fromMs, frame);
    if (!status.ok() || !frame || KindOfFrame(frame->bytes) != FrameKind::Telemetry)
        return status;
    TelemetryRecord& before = record.emplace();
    before.RxTime = frame->timeText;
    // Values come straight from the bytes, without HandleFrame, so no DecoderState or window is
    // touched.
    DecodeChannelValues(frame->bytes, before.Telemetry());
    return status;
}

} // namespace ardune::archive
