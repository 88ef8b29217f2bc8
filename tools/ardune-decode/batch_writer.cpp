// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/batch_writer.h"

#include "tools/ardune-decode/report.h"

#include "core/channel_table.h"
#include "core/decoder_state.h"
#include "output/text_exports.h"
#include "text/number_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace ardune::decode {
namespace {

// The lines for standard output are written in pieces of about this size.
constexpr std::size_t kFlushSize = 1 << 20;

TlmChannels TlmOf(const TelemetryRecord& record, char separator)
{
    TlmChannels channels;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].caption = std::string(ChannelTable[i].caption);
        channels[i].unit = std::string(ChannelTable[i].unit);
        channels[i].value = DisplayText(ChannelTable[i].format, record.Value[i], separator);
    }
    return channels;
}

} // namespace

BatchWriter::BatchWriter(const Options& options, Delivery delivery, std::size_t batchSize)
    : options_(options), separator_(options.decimalSeparator.value_or('.')), delivery_(delivery), batchSize_(batchSize),
      writeRecords_(WritesRecords(options)),
      lines_(options.format, separator_, options.channels, options.csvDerivedColumns), limits_(options, separator_),
      capped_(!options.all && delivery != Delivery::EachRecord)
{
    limits_.Apply(lines_);          // JSON Lines name the channels out of limits
    failed_ = limits_.Unreadable(); // the records are still written, without limits
    if (options.derived) {
        derived_.emplace(*options.derived, options.passGapMinutes.value_or(kDefaultPassGapMinutes));
        // The check needs the values as each record comes; otherwise the
        // pool computes them, and the reading thread only closes each batch.
        // The reports need them as each record comes too.
        derivedInPool_ = delivery == Delivery::Moved && !limits_.Checking() && !options.reportDir;
    }
}

std::optional<int> BatchWriter::Start()
{
    if (options_.checkLimits && limits_.Unreadable()) {
        std::fputs(limits_.UnreadableLine().c_str(), stdout);
        return kCheckUnknown;
    }
    if (!writeRecords_)
        return std::nullopt;
    if (delivery_ == Delivery::EachRecord) {
        live_.emplace(options_.csvPath, lines_.Header()); // a failure ends nothing: said, and tried again
        return std::nullopt;
    }
    if (!out_.Open(options_.csvPath)) {
        OutputFailed(*options_.csvPath, out_.Error());
        writeRecords_ = false; // the other outputs are still made
        return std::nullopt;
    }
    out_.Write(lines_.Header());
    return std::nullopt;
}

void BatchWriter::StartSource(std::string_view tag)
{
    lines_.StartFile(tag);
}

// The line protocol numbers the points of a second per source (their file
// tag); the other formats number the records of the whole run.
RecordLines& BatchWriter::StamperOf(const TelemetryRecord& record)
{
    if (!tagBySource_ || options_.format != RecordFormat::Influx)
        return lines_;
    const std::string& source = record.Receptions.empty() ? std::string() : record.Receptions.front().source;
    auto [it, added] =
        perSource_.try_emplace(source, options_.format, separator_, options_.channels, options_.csvDerivedColumns);
    if (added)
        it->second.StartFile(source);
    return it->second;
}

void BatchWriter::Precede(const TelemetryRecord& record)
{
    if (derived_)
        derived_->Skip(record);
}

// Numbered and timed here, in output order; its line is made by the pool
// (live: at once). The limit check follows the same order.
void BatchWriter::Queue(TelemetryRecord& record)
{
    if (derived_ && !derivedInPool_ && delivery_ != Delivery::Stored)
        derived_->Compute(record);
    limits_.Feed(record);
    if (reportRecords_)
        reportRecords_->push_back(record);
    if (!writeRecords_)
        return;
    if (capped_ && written_ >= static_cast<std::uint64_t>(kMaxRecords)) {
        ++notWritten_;
        return;
    }
    ++written_;
    if (derived_ && delivery_ == Delivery::Stored)
        derivedStored_.push_back(&record); // computed at the end, when its time is final
    std::optional<LineStamp> stamp = StamperOf(record).Stamp(record);
    if (!stamp) {
        // Without a line of its own it is still the record before the next.
        if (derivedInPool_) {
            if (batch_.size() > 0)
                SendBatch();
            derived_->Skip(record);
        }
        return;
    }
    switch (delivery_) {
    case Delivery::EachRecord:
        line_.clear();
        lines_.Append(line_, record, *stamp);
        live_->Write(line_);
        return;
    case Delivery::Stored:
        batch_.stored.push_back(&record); // kept as it is for the rest of the run
        batch_.stamps.push_back(std::move(*stamp));
        return;
    case Delivery::Moved:
        TakeRecord(record);
        batch_.stamps.push_back(std::move(*stamp));
        if (batch_.size() == batchSize_)
            SendBatch();
        return;
    }
}

// Moves the record into the batch. The slot gets the strings and receptions
// of a record of a batch written before in exchange, which keep their room
// for the next record decoded there; the values are copied one way only (a
// whole swap moved the kilobyte of a record three times).
void BatchWriter::TakeRecord(TelemetryRecord& record)
{
    const std::size_t n = batch_.stamps.size(); // the stamp is added next
    if (n >= batch_.records.size()) {
        batch_.records.push_back(std::move(record));
        return;
    }
    TelemetryRecord& kept = batch_.records[n];
    kept.RxTime.swap(record.RxTime);
    kept.Header.swap(record.Header);
    kept.Call0.swap(record.Call0);
    kept.Call1.swap(record.Call1);
    kept.Call2.swap(record.Call2);
    kept.Receptions.swap(record.Receptions);
    kept.Value = record.Value;
    kept.ReceptionCount = record.ReceptionCount;
}

// The lines of a batch are made by the pool, beside the decoding.
void BatchWriter::SendBatch()
{
    if (!pool_) {
        const std::size_t lineSize = options_.format == RecordFormat::Csv ? 1200 : 3000;
        BatchDerivation* derived = derivedInPool_ ? &*derived_ : nullptr;
        pool_.emplace(out_, [&lines = lines_, lineSize, derived](RecordBatch& batch, std::string& text) {
            if (derived)
                derived->Fill(batch);
            // The lines are written where they stay, in the room of a chunk
            // written before: only bytes past that chunk's text are cleared
            // when the text is sized to its room.
            text.resize(text.capacity());
            std::size_t used = 0;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const std::size_t room = lines.Room(batch[i], batch.stamps[i]);
                if (text.size() - used < room)
                    text.resize(used + room + (batch.size() - i) * lineSize);
                used =
                    static_cast<std::size_t>(lines.Write(text.data() + used, batch[i], batch.stamps[i]) - text.data());
            }
            text.resize(used);
        });
    }
    const bool moved = delivery_ == Delivery::Moved;
    if (moved)
        batch_.records.resize(batch_.size()); // a reused batch may hold more
    if (derivedInPool_)
        derived_->Close(batch_);
    pool_->Submit(std::exchange(batch_, {}));
    if (std::optional<RecordBatch> spare = pool_->TakeSpare()) {
        batch_ = std::move(*spare);
        batch_.stored.clear();
        batch_.stamps.clear();
        batch_.passes.reset();
    }
    if (moved)
        batch_.records.reserve(batchSize_);
    else
        batch_.stored.reserve(batchSize_);
    batch_.stamps.reserve(batchSize_);
}

// The stored records wait until every copy is merged into them; then they
// go to the pool in batches of batchSize_.
void BatchWriter::SendStored()
{
    for (TelemetryRecord* record : derivedStored_)
        derived_->Compute(*record);
    RecordBatch stored = std::exchange(batch_, {});
    for (std::size_t i = 0; i < stored.size(); ++i) {
        batch_.stored.push_back(stored.stored[i]);
        batch_.stamps.push_back(std::move(stored.stamps[i]));
        if (batch_.size() == batchSize_)
            SendBatch();
    }
}

void BatchWriter::Print(std::string_view lines)
{
    printed_ += lines;
    if (printed_.size() > kFlushSize)
        WritePrinted();
}

void BatchWriter::WritePrinted()
{
    if (printedError_.empty() && std::fwrite(printed_.data(), 1, printed_.size(), stdout) != printed_.size()) {
        EndIfClosedPipe(errno);
        printedError_ = std::strerror(errno);
    }
    printed_.clear();
}

void BatchWriter::FlushPrinted()
{
    WritePrinted();
    if (printedError_.empty() && std::fflush(stdout) != 0) {
        EndIfClosedPipe(errno);
        printedError_ = std::strerror(errno);
    }
    if (!printedError_.empty())
        OutputFailed("standard output", printedError_);
}

void BatchWriter::NoteFailure(const std::string& message)
{
    Say(message);
    if (firstFailure_.empty())
        firstFailure_ = message;
}

void BatchWriter::Fail(const std::string& message)
{
    NoteFailure(message);
    failed_ = true;
}

void BatchWriter::OutputFailed(const std::string& name, const std::string& reason)
{
    NoteFailure("could not write " + name + ": " + reason);
    outputFailed_ = true;
}

void BatchWriter::TemporaryFileFailed(const std::string& message)
{
    NoteFailure(message);
    outputFailed_ = true;
}

void BatchWriter::FinishRecords()
{
    if (!writeRecords_)
        return;
    if (live_) {
        if (!live_->Close())
            outputFailed_ = true; // each failure was said when it happened
    } else {
        if (delivery_ == Delivery::Stored)
            SendStored();
        if (batch_.size() > 0)
            SendBatch();
        if (pool_)
            pool_->Finish();
        if (!out_.Close())
            OutputFailed(out_.Name(), out_.Error());
    }
    long long skipped = lines_.Skipped();
    for (const auto& [source, lines] : perSource_)
        skipped += lines.Skipped();
    if (skipped > 0)
        Say(std::to_string(skipped) + " record(s) without a readable reception time left out");
    if (notWritten_ > 0)
        Say(std::to_string(notWritten_) + (notWritten_ == 1 ? " record" : " records") + " not written (limit " +
            std::to_string(kMaxRecords) + "; --all writes every record)");
}

void BatchWriter::WriteTlm(const TelemetryRecord* record, const std::string& missing)
{
    if (!record) {
        Fail(missing);
        return;
    }
    OutputFile tlm;
    if (!tlm.Open(options_.tlmPath)) {
        OutputFailed(*options_.tlmPath, tlm.Error());
        return;
    }
    tlm.Write(BuildTlm(TlmOf(*record, separator_)));
    if (!tlm.Close())
        OutputFailed(tlm.Name(), tlm.Error());
}

void BatchWriter::FinishCheck()
{
    if (!limits_.Checking())
        return;
    const bool failed = failed_ || outputFailed_;
    limits_.Report(failed ? (firstFailure_.empty() ? std::string("the run failed") : firstFailure_) : std::string(),
                   [this](std::string_view lines) { Print(lines); });
    FlushPrinted();
}

int BatchWriter::Status() const
{
    if (limits_.Checking())
        return limits_.Status(outputFailed_ || failed_);
    return outputFailed_ ? kOutputFailed : failed_ ? kInputFailed : 0;
}

} // namespace ardune::decode
