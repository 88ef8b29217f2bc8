// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/archive_run.h"
#include "tools/ardune-decode/batch_writer.h"
#include "tools/ardune-decode/limit_check.h"
#include "tools/ardune-decode/output_file.h"
#include "tools/ardune-decode/report.h"
#include "tools/ardune-decode/report_run.h"

#include "archive/archive.h"
#include "archive/archived_record.h"
#include "core/utc_time.h"
#include "core/window_hooks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace ardune::decode {
namespace {

using archive::Archive;

// Records made into lines at a time, on the pool's threads.
constexpr std::size_t kBatchSize = 512;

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

// Says what the reader skipped of an input, as a batch of files does; good
// lines lost to a failed temporary file fail the import. False then.
bool ReportLines(const std::string& input, const archive::ImportCounts& counts)
{
    const std::string name = input == "-" ? "standard input" : input;
    if (counts.badLines > 0)
        Say(name + ": " + std::to_string(counts.badLines) + (counts.badLines == 1 ? " bad line" : " bad lines") +
            " skipped, the first: " + counts.firstBadLine);
    if (counts.spoolLostLines == 0)
        return true;
    Say(name + ": " + std::to_string(counts.spoolLostLines) +
        (counts.spoolLostLines == 1 ? " good line" : " good lines") + " lost: " + counts.spoolError);
    return false;
}

// Adds every input to the archive, one after the other, and reports what
// the archive stored and what was refused.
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
        total.badLines += counts.badLines;
        total.notStored += counts.notStored;
        if (!ReportLines(input, counts))
            status = kOutputFailed;
        if (s.ok())
            continue;
        Say(s.message);
        // A message about the archive itself starts with its name; then no
        // other input can go in either.
        if (s.message.starts_with(archive.path() + ":") || s.message.starts_with(*options.archivePath + ":")) {
            status = kOutputFailed;
            break;
        }
        status = std::max(status, kInputFailed);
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
    std::string summary = *options.archivePath + ": " + std::to_string(total.newFrames) + " frames new, " +
                          std::to_string(total.knownFrames) + " already known, " + std::to_string(total.notValid) +
                          " not valid; " + std::to_string(total.newReceptions) + " receptions added";
    if (total.badLines > 0)
        summary +=
            "; " + std::to_string(total.badLines) + (total.badLines == 1 ? " bad line" : " bad lines") + " skipped";
    if (total.notStored > 0) // a transaction that failed: the rest of its input was not read
        summary += "; " + std::to_string(total.notStored) + " frames not stored";
    Say(summary);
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
    if (std::fflush(stdout) == 0)
        return 0;
    EndIfClosedPipe(errno);
    return kOutputFailed;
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

// Writes the archive's telemetry records through the batch writer, as
// ardune-decode writes those of files.
class Export {
public:
    explicit Export(const Options& options) : options_(options), writer_(options, Delivery::Moved, kBatchSize)
    {
        writer_.TagRecordsBySource();
        if (options.reportDir)
            writer_.KeepForReports(&reportRecords_);
    }

    int Execute(Archive& archive)
    {
        if (const std::optional<int> ended = writer_.Start())
            return *ended;
        archive::Status s = Precede(archive);
        if (s.ok())
            s = archive.ForEachTelemetry(options_.fromMs, options_.toMs,
                                         [this](const archive::ArchivedFrame& frame) { return Take(frame); });
        if (!s.ok())
            writer_.Fail(s.message);
        else
            CountLeftOut(archive);
        Finish();
        const int status = writer_.Status();
        if (!options_.reportDir)
            return status;
        const int reports = WriteRunReports(options_, reportRecords_, writer_.LimitTable());
        return status != 0 ? status : reports;
    }

private:
    // Without --all reading stops after 1000 records, unless the check or
    // the reports follow every record; the records left out are counted.
    bool Stops() const { return !options_.all && !options_.checkLimits && !options_.reportDir; }

    // From --from on, the first record's pN reads the archive's record
    // before it when both are in one pass.
    archive::Status Precede(Archive& archive)
    {
        if (!options_.fromMs || !options_.derived || !options_.derived->UsesPrevious())
            return {};
        std::optional<TelemetryRecord> before;
        const archive::Status s = archive::ReadRecordBefore(archive, *options_.fromMs, before);
        if (before)
            writer_.Precede(*before);
        return s;
    }

    // The records a stop left unread, for the writer to say.
    void CountLeftOut(Archive& archive)
    {
        std::int64_t count = 0;
        if (!Stops() || records_ < kMaxRecords)
            return;
        if (const archive::Status s = archive.CountTelemetry(options_.fromMs, options_.toMs, count); !s.ok()) {
            writer_.Fail(s.message);
            return;
        }
        if (count > records_)
            writer_.AddNotWritten(static_cast<std::uint64_t>(count - records_));
    }

    // One record: decoded, written (the writer keeps to 1000 without
    // --all), kept when --tlm asks for it. False when no further record is
    // wanted.
    bool Take(const archive::ArchivedFrame& frame)
    {
        if (!Decode(frame))
            return true;
        TelemetryRecord& record = state_->Records[1];
        ++records_;
        if (records_ == options_.tlmRecord.value_or(0))
            tlmRecord_ = record;
        writer_.Queue(record); // in the order the records are written
        return !Stops() || records_ < kMaxRecords;
    }

    // Decodes a telemetry frame into record 1 of the store, with the
    // frame's receptions; false for a frame that is no telemetry frame.
    bool Decode(const archive::ArchivedFrame& frame)
    {
        DecoderState& s = *state_;
        s.ClearRecords();
        s.KeepNewest = true; // every frame a record: no copies to look for
        return archive::DecodeArchivedFrame(s, hooks_, frame) == 1;
    }

    void Finish()
    {
        writer_.FinishRecords();
        if (options_.tlmRecord)
            writer_.WriteTlm(tlmRecord_ ? &*tlmRecord_ : nullptr,
                             "record " + std::to_string(*options_.tlmRecord) + " was not written: the archive gave " +
                                 std::to_string(records_) + " telemetry record(s)");
        if (records_ == 0)
            Say("warning: no telemetry records in the archive" +
                std::string(options_.fromMs || options_.toMs ? " between --from and --to" : ""));
        writer_.FinishCheck();
    }

    const Options& options_;
    BatchWriter writer_; // reads the limits file first
    std::unique_ptr<DecoderState> state_ = std::make_unique<DecoderState>();
    NullWindowHooks hooks_;
    long long records_ = 0;
    std::optional<TelemetryRecord> tlmRecord_;
    std::vector<TelemetryRecord> reportRecords_; // --report: every record, in order
};

} // namespace

int RunArchive(const Options& options)
{
    const ArchiveMode mode = ArchiveModeOf(options);
    // --check-limits cannot tell when the archive cannot be read: its
    // first line says why.
    const auto unread = [&options](const std::string& message) {
        Say(message);
        if (!options.checkLimits)
            return kInputFailed;
        std::fputs(UnknownLine(message).c_str(), stdout);
        return kCheckUnknown;
    };
    std::error_code error;
    if (mode != ArchiveMode::Import && !std::filesystem::exists(*options.archivePath, error))
        return unread(*options.archivePath + ": no such archive" +
                      (error ? " (" + error.message() + ")" : std::string()));
    archive::Status status;
    // What only reads opens the archive for reading: another user's, or one
    // on a read-only mount, is read too.
    const bool writes = mode == ArchiveMode::Import || mode == ArchiveMode::RemoveSource;
    const std::unique_ptr<Archive> archive =
        writes ? Archive::Open(*options.archivePath, status) : Archive::OpenReadOnly(*options.archivePath, status);
    if (!archive) {
        const std::string message = status.ok() ? *options.archivePath + ": cannot be opened" : status.message;
        if (mode != ArchiveMode::Import)
            return unread(message);
        Say(message);
        return kOutputFailed;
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
