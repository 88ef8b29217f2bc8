// SPDX-License-Identifier: MIT
#include "bench/random_records.h"

#include "core/kiss_reader.h"
#include "tests/support/capture_writer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

namespace ardune::bench {

// Returns the same vector on every call; the records are read-only and shared by every benchmark
// that uses them.
const std::vector<TelemetryRecord>& RandomRecords()
{
    // The lambda runs once, on the first call, so the cost of encoding and decoding is never
    // inside a timed loop.
    static const std::vector<TelemetryRecord> records = [] {
        std::mt19937 rng(2026);
        capture::CaptureWriter capture;
        capture::TelemetryFields fields;
        for (int i = 0; i < 1000; ++i) {
            char stamp[32];
            // The stamp comes from i, for example i = 75 gives 14:01:15, so the 1000 records run
            // from 14:00:00 to 14:16:39.
            std::snprintf(stamp, sizeof stamp, "2026-03-01 14:%02d:%02d", i / 60 % 60, i % 60);
            for (auto& raw : fields.raw)
                raw = static_cast<std::int64_t>(rng());
            capture.Timestamp(stamp).Telemetry(fields);
        }
        auto state = std::make_unique<DecoderState>();
        NullWindowHooks hooks;
        state->ClearRecords();
        KissStreamDecoder decoder(*state, hooks);
        decoder.Feed(capture.bytes());
        std::vector<TelemetryRecord> decoded;
        // Records are numbered from 1 to Count(), so slot 0 is never copied.
        for (int n = 1; n <= state->Count(); ++n)
            decoded.push_back(state->Records[static_cast<std::size_t>(n)]);
        return decoded;
    }();
    return records;
}

} // namespace ardune::bench
