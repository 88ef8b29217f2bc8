// SPDX-License-Identifier: MIT
// The line of one record in each output format, for records decoded from
// frames of random field values (as in the archive benchmark). Reports
// records per second and bytes of output per second. Beside them, what the
// kept texts of the channels made from one byte cost to make (once, on first
// use) and what they save on every value.
#include "bench/random_records.h"
#include "output/record_lines.h"
#include "text/byte_channel_texts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

void BM_RecordLines(benchmark::State& st, ardune::RecordFormat format)
{
    const auto& records = ardune::bench::RandomRecords();
    ardune::RecordLines lines(format, '.');
    lines.StartFile("pass0001.kss");
    std::vector<ardune::LineStamp> stamps;
    for (const auto& r : records)
        stamps.push_back(*lines.Stamp(r));
    std::string out;
    std::int64_t bytes = 0;
    for (auto _ : st) {
        out.clear();
        for (std::size_t i = 0; i < records.size(); ++i)
            lines.Append(out, records[i], stamps[i]);
        benchmark::DoNotOptimize(out.data());
        bytes += static_cast<std::int64_t>(out.size());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(records.size()));
    st.SetBytesProcessed(bytes);
}
BENCHMARK_CAPTURE(BM_RecordLines, csv, ardune::RecordFormat::Csv);
BENCHMARK_CAPTURE(BM_RecordLines, jsonl, ardune::RecordFormat::JsonLines);
BENCHMARK_CAPTURE(BM_RecordLines, influx, ardune::RecordFormat::Influx);

// Making the kept texts of one form, as the first record line that needs
// them does.
void BM_MakeByteChannelTexts(benchmark::State& st, ardune::NumberForm form)
{
    for (auto _ : st) {
        auto texts = std::make_unique<ardune::ByteChannelTexts>(form);
        benchmark::DoNotOptimize(texts.get());
    }
    st.SetItemsProcessed(st.iterations() * ardune::kByteChannelSlots);
}
BENCHMARK_CAPTURE(BM_MakeByteChannelTexts, general, ardune::NumberForm::General)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MakeByteChannelTexts, round_trip, ardune::NumberForm::RoundTrip)->Unit(benchmark::kMicrosecond);

// The texts of the byte channels' values of the records: copied from the
// kept texts, or made each time.
void BM_ByteChannelValues(benchmark::State& st, ardune::NumberForm form, bool kept)
{
    const auto& records = ardune::bench::RandomRecords();
    const ardune::ByteChannelTexts& texts = ardune::ByteChannelTexts::Of(form);
    char out[ardune::kMaxGeneralTextLength];
    std::int64_t values = 0;
    for (auto _ : st) {
        for (const auto& r : records) {
            for (std::size_t ch = 0; ch < ardune::kByteChannels.size(); ++ch) {
                const ardune::ByteChannel& c = ardune::kByteChannels[ch];
                if (c.firstEntry < 0)
                    continue;
                const char* end = kept ? texts.WriteKept(out, c, r.Value[ch], '.') : nullptr;
                if (!end && form == ardune::NumberForm::General)
                    end = ardune::WriteGeneralNumberText(out, r.Value[ch], '.', ardune::kChannelShapes[ch]);
                else if (!end)
                    end = ardune::WriteRoundTripNumber(out, r.Value[ch]);
                benchmark::DoNotOptimize(end);
                ++values;
            }
        }
    }
    st.SetItemsProcessed(values);
}
BENCHMARK_CAPTURE(BM_ByteChannelValues, general_kept, ardune::NumberForm::General, true);
BENCHMARK_CAPTURE(BM_ByteChannelValues, general_made, ardune::NumberForm::General, false);
BENCHMARK_CAPTURE(BM_ByteChannelValues, round_trip_kept, ardune::NumberForm::RoundTrip, true);
BENCHMARK_CAPTURE(BM_ByteChannelValues, round_trip_made, ardune::NumberForm::RoundTrip, false);

// The general texts of the records' values by kind of channel (0: whole
// numbers, 1: the byte channels, 2: other binary fractions, 3: the rest),
// written as the CSV writes them: where a record line's time goes.
void BM_ChannelTextsByKind(benchmark::State& st)
{
    const auto& records = ardune::bench::RandomRecords();
    const ardune::ByteChannelTexts& kept = ardune::ByteChannelTexts::Of(ardune::NumberForm::General);
    const auto kindOf = [](std::size_t ch) {
        if (ardune::kChannelShapes[ch] == ardune::NumberShape::Whole)
            return 0;
        if (ardune::kByteChannels[ch].firstEntry >= 0)
            return 1;
        return ardune::kChannelShapes[ch] == ardune::NumberShape::BinaryFraction ? 2 : 3;
    };
    std::vector<int> channels;
    for (std::size_t ch = 0; ch < ardune::kChannelCount; ++ch) {
        if (kindOf(ch) == st.range(0))
            channels.push_back(static_cast<int>(ch));
    }
    char out[ardune::kMaxGeneralTextLength];
    std::int64_t values = 0;
    for (auto _ : st) {
        for (const auto& r : records) {
            for (const int ch : channels) {
                char* end = ardune::WriteChannelGeneralText(out, kept, ch, r.Value[static_cast<std::size_t>(ch)], '.');
                benchmark::DoNotOptimize(end);
            }
        }
        values += static_cast<std::int64_t>(records.size() * channels.size());
    }
    st.SetItemsProcessed(values);
    st.counters["channels"] = static_cast<double>(channels.size());
}
BENCHMARK(BM_ChannelTextsByKind)->DenseRange(0, 3);

} // namespace

BENCHMARK_MAIN();
