// SPDX-License-Identifier: MIT
// ardune-decode: the viewer's decoder for ground-station pipelines.
#include "tools/ardune-decode/archive_run.h"
#include "tools/ardune-decode/batch_writer.h"
#include "tools/ardune-decode/limit_check.h"
#include "tools/ardune-decode/live_run.h"
#include "tools/ardune-decode/options.h"
#include "tools/ardune-decode/progress.h"
#include "tools/ardune-decode/report.h"
#include "tools/ardune-decode/report_run.h"
#include "tools/ardune-decode/same_file.h"
#include "tools/ardune-decode/surroundings.h"

#include "core/input_decoder.h"
#include "core/kiss_reader.h"
#include "core/load_summary.h"
#include "core/telemetry_decoder.h"
#include "core/utc_time.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <unistd.h>
#include <utility>

namespace ardune::decode {
namespace {

// Records made into lines at a time: with --all batches of about 256 KB of
// text (a CSV line is about 1.1 KB, a JSON or line-protocol line about 2.8),
// few enough in flight to keep memory under 20 MB; without it at most 1000
// records are written at the end, in batches small enough that every
// processor has some.
constexpr std::size_t kBatchBytes = 256 << 10;
constexpr std::size_t kCappedBatchSize = 125;

std::size_t StreamBatchSize(RecordFormat format)
{
    return kBatchBytes / (format == RecordFormat::Csv ? 1100 : 2800);
}

// With --all, the records of a SatNOGS export wait this long in reception
// time for the copies of other stations before they are written.
constexpr std::int64_t kHoldSeconds = 10 * 60;

// Bytes outside printable ASCII as \xNN, so that a line stays one line.
std::string Printable(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

// The station that received the frame being handled, or "" when a file or
// a server gave it.
std::string_view Observer(const DecoderState& s)
{
    return s.CurrentSource.kind == SourceKind::Station ? std::string_view(s.CurrentSource.source) : std::string_view();
}

// The --frames line of the frame being handled: file, index, offset, command
// byte, length, kind, source call, reception time, observer.
std::string FrameLine(const std::string& file, long long index, std::uint64_t offset, const DecoderState& s)
{
    const FrameKind frameKind = KindOfCurrentFrame(s);
    const bool timestamp = frameKind == FrameKind::Timestamp;
    const char* kind = timestamp ? "timestamp" : frameKind == FrameKind::Telemetry ? "telemetry" : "data";
    return Printable(file) + '\t' + std::to_string(index) + '\t' + std::to_string(offset) + '\t' +
           std::to_string(s.FrameBuf[0]) + '\t' + std::to_string(s.FrameLen) + '\t' + kind + '\t' +
           (timestamp ? std::string() : Printable(SourceCallText(s))) + '\t' + Printable(s.RxTime) + '\t' +
           Printable(Observer(s)) + '\n';
}

class Run {
public:
    explicit Run(const Options& options)
        : options_(options), stream_(options.all || options.checkLimits || options.reportDir),
          writer_(options, stream_ ? Delivery::Moved : Delivery::Stored,
                  stream_ ? StreamBatchSize(options.format) : kCappedBatchSize)
    {
        state_->ClearRecords();
        state_->MergeKissCopies = options.mergeDuplicates;
        if (options.reportDir)
            writer_.KeepForReports(&reportRecords_);
    }

    int Execute()
    {
        if (const std::optional<int> ended = writer_.Start())
            return *ended;
        const std::vector<std::string>& files = options_.files; // in reading order
        const std::vector<bool> exportFollows = ExportFollows();
        Progress progress(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            state_->IndexCaptureFrames = exportFollows[i];
            ReadFile(files[i], progress);
            progress.FileDone();
        }
        progress.Finish();
        if (const std::string error = state_->Frames.error(); !error.empty())
            writer_.TemporaryFileFailed("copies of frames heard before were not all merged: " + error);
        Finish();
        ReportSummary();
        const int status = writer_.Status();
        if (!options_.reportDir)
            return status;
        const int reports = WriteRunReports(options_, reportRecords_, writer_.LimitTable());
        return status != 0 ? status : reports;
    }

private:
    // For each input, whether an input after it may merge copies of its
    // frames (a SatNOGS export or a station frame file, or one whose kind
    // cannot be told before it is read): only then are the frames of a
    // capture kept in the load's index, without --merge-duplicates.
    std::vector<bool> ExportFollows() const
    {
        const std::vector<std::string>& files = options_.files;
        std::vector<bool> follows(files.size(), true);
        if (options_.mergeDuplicates)
            return follows;
        bool later = false;
        for (std::size_t i = files.size(); i-- > 0;) {
            follows[i] = later;
            const std::optional<InputKind> kind = KindOfInputFile(files[i], options_.input);
            later = later || kind != InputKind::Kiss;
        }
        return follows;
    }

    void ReadFile(const std::string& file, Progress& progress)
    {
        state_->InputPath = file;
        const bool standardInput = file == "-";
        SetFileSource(*state_, standardInput ? std::string() : file);
        FileCounts counts;
        const std::uint64_t merged = state_->MergedCopies;
        // Points are tagged with the absolute path, so that captures of the
        // same name from two places keep their own points.
        writer_.StartSource(standardInput ? options_.sourceTag.value_or("stdin") : state_->CurrentSource.source);
        InputDecoder decoder(*state_, hooks_, options_.input, standardInput ? std::string() : FileNameOf(file),
                             [&](std::uint64_t offset, const DecoderState& s) {
                                 progress.Frame();
                                 ++counts.frames;
                                 counts.telemetryFrames += IsTelemetryFrame(s) ? 1 : 0;
                                 OnFrame(file, offset, s);
                             });
        const auto feed = [&](std::span<const std::uint8_t> chunk) {
            decoder.Feed(chunk);
            progress.Bytes(chunk.size());
        };
        if (standardInput) {
            counts.read = ReadDescriptorChunks(STDIN_FILENO, feed);
            counts.readError = counts.read ? std::string() : std::strerror(errno);
        } else {
            counts.read = ReadFileChunks(file, feed, counts.readError);
        }
        decoder.Finish();
        WriteAllHeld();
        counts.badLines = static_cast<std::uint64_t>(decoder.badLines());
        counts.mergedCopies = state_->MergedCopies - merged;
        counts.lines = decoder.lines();
        summary_.AddFile(file, counts);
        const std::string name = standardInput ? "standard input" : file;
        if (!counts.read) {
            progress.Clear();
            writer_.Fail("could not read " + name + ": " + counts.readError);
        }
        if (decoder.badLines() > 0) { // skipped, not a failure
            progress.Clear();
            const long long bad = decoder.badLines();
            std::fprintf(stderr, "ardune-decode: %s: %lld bad %s skipped, the first: %s\n", name.c_str(), bad,
                         bad == 1 ? "line" : "lines", decoder.firstBadLine().c_str());
        }
        if (const long long lost = decoder.spoolLostLines(); lost > 0) // good lines lost: a failure
            writer_.TemporaryFileFailed(name + ": " + std::to_string(lost) +
                                        (lost == 1 ? " good line" : " good lines") + " lost: " + decoder.spoolError());
    }

    long long RecordsDecoded() const { return stream_ ? recordIndex_ : state_->Count(); }

    // The counts of the batch on standard error when someone watches (a
    // terminal, or --verbose), and a warning whenever no record came out:
    // an empty pass is no error, but a pipeline should hear of it.
    void ReportSummary()
    {
        summary_.records = static_cast<std::uint64_t>(RecordsDecoded());
        if (options_.verbose || ::isatty(STDERR_FILENO) == 1)
            std::fprintf(stderr, "ardune-decode: %s\n", summary_.CountsText().c_str());
        if (summary_.records == 0)
            std::fprintf(stderr, "ardune-decode: warning: %s\n", kNoTelemetryText);
    }

    void OnFrame(const std::string& file, std::uint64_t offset, const DecoderState& s)
    {
        ++frameIndex_;
        if (options_.frames)
            writer_.Print(FrameLine(file, frameIndex_, offset, s));
        if (state_->Count() > kept_) { // a new record: stream it
            TelemetryRecord& record = state_->Records[static_cast<std::size_t>(state_->Count())];
            if (stream_ && ++recordIndex_ == options_.tlmRecord.value_or(0))
                tlmRecord_ = record;
            if (writer_.WantsRecords() && stream_)
                Stream(record, s);
            else if (writer_.WantsRecords())
                writer_.Queue(record); // its line is made at the end, when every copy is merged into it
            if (stream_)
                state_->ReleaseRecords(); // frees the slot: memory stays flat
            else
                kept_ = state_->Count(); // the viewer's first 1000 stay, for --tlm
        } else if (stream_ && IsTelemetryFrame(s) && s.MergedInto) {
            AddToHeld(*s.MergedInto, s);
        }
        if (!held_.empty() && IsTelemetryFrame(s))
            WriteHeldBefore(s.RxTime);
    }

    // A record of a SatNOGS export waits for the copies of other stations
    // (kHoldSeconds); any other is queued at once.
    void Stream(TelemetryRecord& record, const DecoderState& s)
    {
        const std::optional<std::int64_t> seconds = s.InputMergesCopies ? UtcSeconds(record.RxTime) : std::nullopt;
        if (!seconds) {
            WriteAllHeld();
            writer_.Queue(record);
            return;
        }
        held_.push_back({s.LastRecordFrame, *seconds, std::move(record)});
    }

    // Adds the current frame as a reception to the held record of `frame`,
    // if that record is still held (else it was written: the copy is only
    // counted).
    void AddToHeld(std::uint32_t frame, const DecoderState& s)
    {
        const auto it = std::lower_bound(held_.begin(), held_.end(), frame,
                                         [](const Held& h, std::uint32_t f) { return h.frame < f; });
        if (it == held_.end() || it->frame != frame)
            return;
        AddReception(it->record, s);
    }

    // Queues every held record (an input ended, or a record of another kind
    // comes).
    void WriteAllHeld()
    {
        while (!held_.empty()) {
            writer_.Queue(held_.front().record);
            held_.pop_front();
        }
        heldUntil_.clear();
    }

    // Queues the held records that reading has left more than kHoldSeconds
    // behind `rxTime`, the reception time of a SatNOGS export's frame, compared
    // as text ("YYYY-MM-DD HH:MM:SS" sorts as time does) with the first held
    // record's limit, so that no frame's time needs to be read as a number.
    void WriteHeldBefore(const std::string& rxTime)
    {
        while (!held_.empty()) {
            if (heldUntil_.empty())
                heldUntil_ = UtcText(held_.front().seconds + kHoldSeconds);
            if (rxTime.size() != heldUntil_.size() || rxTime <= heldUntil_)
                return;
            writer_.Queue(held_.front().record);
            held_.pop_front();
            heldUntil_.clear();
        }
    }

    void Finish()
    {
        if (options_.frames)
            writer_.FlushPrinted();
        if (!stream_) { // the frames that found the store full
            summary_.records = static_cast<std::uint64_t>(state_->Count());
            writer_.AddNotWritten(summary_.Dropped());
        }
        writer_.FinishRecords();
        if (options_.tlmRecord)
            WriteTlm(*options_.tlmRecord);
        writer_.FinishCheck();
    }

    void WriteTlm(int n)
    {
        if (!stream_ && n <= state_->Count())
            tlmRecord_ = state_->Records[static_cast<std::size_t>(n)];
        const long long count = RecordsDecoded();
        writer_.WriteTlm(tlmRecord_ ? &*tlmRecord_ : nullptr,
                         "record " + std::to_string(n) + " was not decoded: the batch has " + std::to_string(count) +
                             (count == 1 ? " telemetry record" : " telemetry records"));
    }

    const Options& options_;
    // Every record is streamed to the writer and its slot freed: with --all,
    // and with --check-limits, which checks every record (the writer still
    // writes only the first 1000 without --all).
    const bool stream_;
    BatchWriter writer_; // reads the limits file first
    std::unique_ptr<DecoderState> state_ = std::make_unique<DecoderState>();
    NullWindowHooks hooks_;
    // --all or --check-limits: records of a SatNOGS export waiting for later copies, in the
    // order of their frames in the load's index.
    struct Held {
        std::uint32_t frame;
        std::int64_t seconds;
        TelemetryRecord record;
    };
    std::deque<Held> held_;
    std::string heldUntil_; // the time text the first held record waits for ("": not made yet)
    int kept_ = 0;          // records of the store already queued (without --all)
    long long frameIndex_ = 0;
    long long recordIndex_ = 0;
    std::optional<TelemetryRecord> tlmRecord_;
    LoadSummary summary_;
    std::vector<TelemetryRecord> reportRecords_; // --report: every record, in output order
};

} // namespace
} // namespace ardune::decode

int main(int argc, char** argv)
{
    using namespace ardune::decode;
#if defined(__GLIBC__)
    // The batches of --all are about a megabyte each and made and freed over
    // and over on several threads. Kept in the heap rather than given back to
    // the system each time, their pages are not cleared again for each
    // batch; memory stays bounded by the batches in flight.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = ParseOptions(args);
    const bool checks = AsksCheckLimits(args);
    const int usageStatus = checks ? kCheckUnknown : kWrongUsage;
    // A monitoring check's first line says why it could not tell.
    const auto refuse = [checks, usageStatus](const std::string& reason) {
        if (checks)
            std::fputs(UnknownLine(reason).c_str(), stdout);
        return usageStatus;
    };
    if (!parsed.options) {
        std::fprintf(stderr, "ardune-decode: %s\n%s", parsed.error.c_str(), kUsage);
        return refuse(parsed.error);
    }
    if (parsed.options->help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parsed.options->version) {
        std::printf("ardune-decode %s\n", ARDUNE_VERSION);
        return 0;
    }
    Options options = *parsed.options;
    // The reports' pages are drawn by a helper with Qt's window libraries,
    // which a run without them never loads.
    if (options.reportDir)
        if (const std::optional<int> ended = PrepareReports(argc, argv))
            return *ended;
    // Whichever way the run ends from here, the reports' application goes
    // first, while the libraries' statics it uses are still there.
    struct ReportsEnd {
        ReportsEnd() = default;
        ReportsEnd(const ReportsEnd&) = delete;
        ReportsEnd& operator=(const ReportsEnd&) = delete;
        ~ReportsEnd() { EndReports(); }
    } reportsEnd;
    SettleSurroundings(options);
    // No output may be written over an input or another output; a choice of
    // the user's, so a usage error.
    if (const std::string refused = OutputOverOther(options); !refused.empty()) {
        std::fprintf(stderr, "ardune-decode: %s\n", refused.c_str());
        return refuse(refused);
    }
    // A derived-channels file that cannot be used ends the run before any
    // output: its channels were asked for.
    if (const std::string unusable = ReadDerived(options); !unusable.empty()) {
        Say(unusable);
        if (checks)
            std::fputs(UnknownLine(unusable).c_str(), stdout);
        return kDerivedUnusable;
    }
    // A failed write says so; a reader that goes away on standard output
    // ends the run quietly (EndByClosedPipe).
    std::signal(SIGPIPE, SIG_IGN);
    if (options.connect)
        return RunLive(options);
    if (ArchiveModeOf(options) != ArchiveMode::None)
        return RunArchive(options);
    return Run(options).Execute();
}
