// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/archive_run.h"
#include "tools/ardune-decode/batch_pool.h"
#include "tools/ardune-decode/limit_check.h"
#include "tools/ardune-decode/output_file.h"

#include "archive/archive.h"
#include "core/load_summary.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"
#include "core/window_hooks.h"
#include "output/record_lines.h"
#include "output/text_exports.h"
#include "text/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

namespace ardune::decode {
namespace {

using archive::Archive;

constexpr int kInputFailed = 1;
constexpr int kOutputFailed = 3;
// Records made into lines at a time, on the pool's threads.
constexpr std::size_t kBatchSize = 512;
constexpr std::size_t kEventsFlushSize = 1 << 16;

void Say(const std::string& message)
{
    std::fprintf(stderr, "ardune-decode: %s\n", message.c_str());
}

// "YYYY-MM-DD HH:MM:SS" of a time in ms since 1970 UTC, or "none".
std::string TimeText(const std::optional<std::int64_t>& ms)
{
    if (!ms)
        return "none";
    const std::int64_t seconds = *ms / 1000 - (*ms % 1000 < 0 ? 1 : 0);
    return UtcText(seconds);
}

const char* KindName(SourceKind kind)
{
    switch (kind) {
    case SourceKind::File:
        return "file";
    case SourceKind::Station:
        return "station";
    case SourceKind::Server:
        return "server";
    }
    return "";
}

// Adds every input to the archive, one after the other, and reports the
// counts of the run.
int Import(Archive& archive, const Options& options)
{
    archive::ImportCounts total;
    int status = 0;
    for (const std::string& input : options.files) {
        archive::ImportCounts counts;
        const bool standardInput = input == "-";
        const archive::Status s =
            archive.ImportFile(input, counts, standardInput ? options.sourceTag.value_or("stdin") : std::string());
        total.newFrames += counts.newFrames;
        total.knownFrames += counts.knownFrames;
        total.notValid += counts.notValid;
        total.newReceptions += counts.newReceptions;
        if (s.ok())
            continue;
        Say(s.message);
        // A message about the archive itself starts with its name; then no
        // other input can go in either.
        if (s.message.starts_with(archive.path() + ":") || s.message.starts_with(*options.archivePath + ":")) {
            status = kOutputFailed;
            break;
        }
        status = kInputFailed;
    }
    if (const archive::Status s = archive.Flush(); !s.ok()) {
        Say(s.message);
        status = kOutputFailed;
    }
    // The trend summaries of the hours the frames came in, while the
    // archive is at hand.
    if (const archive::Status s = status == kOutputFailed ? archive::Status{} : archive.UpdateTrendSummaries();
        !s.ok()) {
        Say(s.message);
        status = kOutputFailed;
    }
    std::fprintf(stderr,
                 "ardune-decode: %s: %lld frames new, %lld already known, %lld not valid; %lld receptions added\n",
                 options.archivePath->c_str(), static_cast<long long>(total.newFrames),
                 static_cast<long long>(total.knownFrames), static_cast<long long>(total.notValid),
                 static_cast<long long>(total.newReceptions));
    return status;
}

int PrintInfo(Archive& archive)
{
    archive::ArchiveInfo info;
    std::vector<archive::SourceInfo> sources;
    archive::Status s = archive.Info(info);
    if (s.ok())
        s = archive.Sources(sources);
    if (!s.ok()) {
        Say(s.message);
        return kInputFailed;
    }
    std::printf("archive: %s\nframes: %lld\ntelemetry frames: %lld\nreceptions: %lld\nsources: %lld\n"
                "frames without time: %lld\nfirst time: %s\nlast time: %s\n",
                archive.path().c_str(), static_cast<long long>(info.frames),
                static_cast<long long>(info.telemetryFrames), static_cast<long long>(info.receptions),
                static_cast<long long>(info.sources), static_cast<long long>(info.framesWithoutTime),
                TimeText(info.firstUtcMs).c_str(), TimeText(info.lastUtcMs).c_str());
    for (const archive::SourceInfo& source : sources)
        std::printf("source: %s\t%s\t%lld receptions\t%s\t%s\n", KindName(source.kind), source.name.c_str(),
                    static_cast<long long>(source.receptions), TimeText(source.firstUtcMs).c_str(),
                    TimeText(source.lastUtcMs).c_str());
    return std::fflush(stdout) == 0 ? 0 : kOutputFailed;
}

int RemoveSource(Archive& archive, const std::string& name)
{
    archive::ArchiveInfo before, after;
    std::int64_t removed = 0;
    archive::Status s = archive.Info(before);
    if (s.ok())
        s = archive.RemoveSource(name, removed);
    if (s.ok())
        s = archive.UpdateTrendSummaries();
    if (s.ok())
        s = archive.Info(after);
    if (!s.ok()) {
        Say(s.message);
        return kOutputFailed;
    }
    if (removed == 0) {
        Say(archive.path() + ": no source " + name + " (--archive-info lists the sources)");
        return kInputFailed;
    }
    std::printf("removed %lld receptions of %s and %lld frames left without any\n", static_cast<long long>(removed),
                name.c_str(), static_cast<long long>(before.frames - after.frames));
    return 0;
}

// Writes the archive's telemetry records through the decoder's output
// writers, as ardune-decode writes those of files.
class Export {
public:
    explicit Export(const Options& options)
        : options_(options), separator_(options.decimalSeparator.value_or('.')), lines_(options.format, separator_),
          limits_(options, separator_)
    {
        limits_.Apply(lines_);
        failed_ = limits_.Unreadable(); // the records are still written, without limits
    }

    int Execute(Archive& archive)
    {
        if (options_.checkLimits && limits_.Unreadable()) {
            std::fputs(limits_.UnreadableLine().c_str(), stdout);
            return kCheckUnknown;
        }
        writeRecords_ = WritesRecords(options_);
        if (writeRecords_ && !out_.Open(options_.csvPath)) {
            OutputFailed(*options_.csvPath, out_.Error());
            writeRecords_ = false;
        }
        if (writeRecords_)
            out_.Write(lines_.Header());
        const archive::Status s = archive.ForEachTelemetry(
            options_.fromMs, options_.toMs, [this](const archive::ArchivedFrame& frame) { return Take(frame); });
        if (!s.ok()) {
            Say(s.message);
            failed_ = true;
        }
        Finish();
        if (limits_.Checking())
            return limits_.Status(outputFailed_ || failed_);
        return outputFailed_ ? kOutputFailed : failed_ ? kInputFailed : 0;
    }

private:
    // One record: decoded, written, kept when --tlm asks for it. False when
    // no further record is wanted (the 1000 records of a batch without --all).
    bool Take(const archive::ArchivedFrame& frame)
    {
        if (!Decode(frame))
            return true;
        TelemetryRecord& record = state_->Records[1];
        ++records_;
        if (records_ == options_.tlmRecord.value_or(0))
            tlmRecord_ = record;
        limits_.Feed(record, events_); // in the order the records are written
        if (events_.size() > kEventsFlushSize)
            WriteEvents();
        if (writeRecords_)
            Write(record);
        return options_.all || records_ < kMaxRecords;
    }

    // Decodes a telemetry frame into record 1 of the store, with the
    // frame's receptions; false for a frame that is no telemetry frame.
    bool Decode(const archive::ArchivedFrame& frame)
    {
        if (frame.bytes.size() != static_cast<std::size_t>(kTelemetryFrameLen))
            return false;
        DecoderState& s = *state_;
        s.ClearRecords();
        s.KeepNewest = true; // every frame a record: no copies to look for
        std::copy(frame.bytes.begin(), frame.bytes.end(), s.FrameBuf.begin());
        s.FrameLen = kTelemetryFrameLen;
        s.RxTime = frame.timeText;
        s.CurrentSource = frame.receptions.empty() ? Reception{} : frame.receptions.front();
        DecodeTelemetry(s, hooks_);
        if (s.Count() != 1)
            return false;
        TelemetryRecord& record = s.Records[1];
        const std::size_t listed = std::min(frame.receptions.size(), static_cast<std::size_t>(kMaxReceptions));
        record.Receptions.assign(frame.receptions.begin(), frame.receptions.begin() + static_cast<long>(listed));
        record.ReceptionCount = static_cast<std::int64_t>(frame.receptions.size());
        return true;
    }

    // Stamps the record in output order; its line is made by the pool.
    void Write(TelemetryRecord& record)
    {
        const std::optional<LineStamp> stamp = LinesOf(record).Stamp(record);
        if (!stamp)
            return;
        const std::size_t n = batch_.stamps.size();
        if (n < batch_.records.size())
            std::swap(batch_.records[n], record); // the slot keeps an old record's room
        else
            batch_.records.push_back(std::move(record));
        batch_.stamps.push_back(*stamp);
        if (batch_.size() == kBatchSize)
            SendBatch();
    }

    void SendBatch()
    {
        if (!pool_) {
            const std::size_t lineSize = options_.format == RecordFormat::Csv ? 1200 : 3000;
            pool_.emplace(out_, [&lines = lines_, lineSize](const RecordBatch& batch) {
                std::string text;
                text.reserve(batch.size() * lineSize);
                for (std::size_t i = 0; i < batch.size(); ++i)
                    lines.Append(text, batch[i], batch.stamps[i]);
                return text;
            });
        }
        batch_.records.resize(batch_.size());
        pool_->Submit(std::exchange(batch_, {}));
        if (std::optional<RecordBatch> spare = pool_->TakeSpare()) {
            batch_ = std::move(*spare);
            batch_.stamps.clear();
        }
        batch_.records.reserve(kBatchSize);
        batch_.stamps.reserve(kBatchSize);
    }

    // The line protocol numbers the points of a second per source (their
    // file tag); the other formats number the records of the whole run.
    RecordLines& LinesOf(const TelemetryRecord& record)
    {
        if (options_.format != RecordFormat::Influx)
            return lines_;
        const std::string& source = record.Receptions.empty() ? std::string() : record.Receptions.front().source;
        auto [it, added] = perSource_.try_emplace(source, options_.format, separator_);
        if (added)
            it->second.StartFile(source);
        return it->second;
    }

    void Finish()
    {
        if (writeRecords_) {
            if (batch_.size() > 0)
                SendBatch();
            if (pool_)
                pool_->Finish();
            if (!out_.Close())
                OutputFailed(out_.Name(), out_.Error());
            long long skipped = lines_.Skipped();
            for (const auto& [source, lines] : perSource_)
                skipped += lines.Skipped();
            if (skipped > 0)
                Say(std::to_string(skipped) + " record(s) without a readable reception time left out");
        }
        if (options_.tlmRecord)
            WriteTlm(*options_.tlmRecord);
        if (records_ == 0)
            Say("warning: no telemetry records in the archive" +
                std::string(options_.fromMs || options_.toMs ? " between --from and --to" : ""));
        if (limits_.Checking()) { // last, so that its summary knows of every failure
            events_ += limits_.Finish(failed_ || outputFailed_);
            WriteEvents();
            if (eventsError_.empty() && std::fflush(stdout) != 0)
                eventsError_ = std::strerror(errno);
            if (!eventsError_.empty())
                OutputFailed("standard output", eventsError_);
        }
    }

    // Writes the --check-limits lines gathered; after a failure they are
    // dropped.
    void WriteEvents()
    {
        if (eventsError_.empty() && std::fwrite(events_.data(), 1, events_.size(), stdout) != events_.size())
            eventsError_ = std::strerror(errno);
        events_.clear();
    }

    void WriteTlm(int n)
    {
        if (!tlmRecord_) {
            Say("record " + std::to_string(n) + " was not written: the archive gave " + std::to_string(records_) +
                " telemetry record(s)");
            failed_ = true;
            return;
        }
        TlmChannels channels;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            channels[i].caption = std::string(ChannelTable[i].caption);
            channels[i].unit = std::string(ChannelTable[i].unit);
            channels[i].value = DisplayText(ChannelTable[i].format, tlmRecord_->Value[i], separator_);
        }
        OutputFile tlm;
        if (!tlm.Open(options_.tlmPath)) {
            OutputFailed(*options_.tlmPath, tlm.Error());
            return;
        }
        tlm.Write(BuildTlm(channels));
        if (!tlm.Close())
            OutputFailed(tlm.Name(), tlm.Error());
    }

    void OutputFailed(const std::string& name, const std::string& reason)
    {
        Say("could not write " + name + ": " + reason);
        outputFailed_ = true;
    }

    const Options& options_;
    const char separator_;
    RecordLines lines_;
    RunLimits limits_;        // read before the pool starts, which reads them
    std::string events_;      // --check-limits lines for standard output
    std::string eventsError_; // why they could not be written
    std::map<std::string, RecordLines> perSource_;
    std::unique_ptr<DecoderState> state_ = std::make_unique<DecoderState>();
    NullWindowHooks hooks_;
    OutputFile out_;
    RecordBatch batch_;
    std::optional<BatchPool> pool_; // after out_: stopped before it
    bool writeRecords_ = false;
    long long records_ = 0;
    std::optional<TelemetryRecord> tlmRecord_;
    bool failed_ = false;
    bool outputFailed_ = false;
};

} // namespace

int RunArchive(const Options& options)
{
    const ArchiveMode mode = ArchiveModeOf(options);
    // --check-limits cannot tell when the archive cannot be read.
    const int unread = options.checkLimits ? kCheckUnknown : kInputFailed;
    std::error_code error;
    if (mode != ArchiveMode::Import && !std::filesystem::exists(*options.archivePath, error)) {
        Say(*options.archivePath + ": no such archive" + (error ? " (" + error.message() + ")" : std::string()));
        return unread;
    }
    archive::Status status;
    const std::unique_ptr<Archive> archive = Archive::Open(*options.archivePath, status);
    if (!archive) {
        Say(status.ok() ? *options.archivePath + ": cannot be opened" : status.message);
        return mode == ArchiveMode::Import ? kOutputFailed : unread;
    }
    switch (mode) {
    case ArchiveMode::Import:
        return Import(*archive, options);
    case ArchiveMode::Info:
        return PrintInfo(*archive);
    case ArchiveMode::RemoveSource:
        return RemoveSource(*archive, *options.removeSource);
    case ArchiveMode::Export:
    case ArchiveMode::None:
        break;
    }
    return Export(options).Execute(*archive);
}

} // namespace ardune::decode
