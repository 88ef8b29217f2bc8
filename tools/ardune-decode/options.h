// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/input_decoder.h"
#include "core/passes.h"
#include "derived/derived_file.h"
#include "output/record_lines.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ardune::decode {

struct Options {
    std::vector<std::string> files; // "-" is standard input
    InputKind input = InputKind::Auto;
    std::optional<std::string> csvPath; // where the records go (--csv or --out); unset: standard output
    RecordFormat format = RecordFormat::Csv;
    bool csvOption = false; // --csv given: the records as CSV
    bool keepOrder = false;
    bool all = false; // no 1000-record limit, records streamed
    std::optional<int> tlmRecord;
    std::optional<std::string> tlmPath; // unset: standard output
    bool frames = false;
    std::optional<char> decimalSeparator; // unset: the user's regional settings
    // --connect HOST:PORT: live reception instead of files.
    std::optional<std::string> connect;
    std::optional<std::string> recordPath; // --record: the capture written while connected
    std::optional<double> forSeconds;      // --for: ends live reception after this time
    std::optional<std::string> sourceTag;  // --source-tag: the points' file tag for standard input or a server
    bool mergeDuplicates = false;          // copies in KISS captures merged too
    bool verbose = false;                  // the batch's counts on standard error
    std::optional<std::string> limitsPath; // --limits: the channels' limits (JSON Lines name those out of them)
    bool checkLimits = false;              // --check-limits: the limit events instead of the records
    // --archive FILE: with inputs they are added to the archive; without, the
    // archive's records are written (between --from and --to, both included,
    // in ms since 1970 UTC).
    std::optional<std::string> archivePath;
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    bool archiveInfo = false;                // --archive-info: the archive's counts
    std::optional<std::string> removeSource; // --archive-remove-source NAME
    bool help = false;
    bool version = false;
    // The channels the records carry: the 100 unless derived channels are
    // defined. Limits name them, the JSON Lines and influx outputs write them,
    // the CSV only with csvDerivedColumns (its columns after the 100).
    ChannelList channels;
    bool csvDerivedColumns = false;         // --derived-columns
    std::optional<std::string> derivedPath; // --derived: the derived-channels file
    std::optional<double> passGapMinutes;   // --pass-gap: the pass rule of pN (unset: kDefaultPassGapMinutes)
    // The derived-channels file read (ReadDerived), whose channels are in
    // `channels`; null without --derived.
    std::shared_ptr<const DerivedFile> derived;
    // --report DIR: the reports of the passes of the records (every record)
    // are written into DIR; --report-channels: the channels charted in them.
    std::optional<std::string> reportDir;
    std::optional<std::string> reportChannels;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error; // set when options is empty
};

ParseResult ParseOptions(const std::vector<std::string>& args);

// What a run with --archive does.
enum class ArchiveMode { None, Import, Export, Info, RemoveSource };
ArchiveMode ArchiveModeOf(const Options& o);

// Milliseconds since 1970 UTC of a --from or --to limit, "YYYY-MM-DD" or
// "YYYY-MM-DD HH:MM:SS" (or with 'T'): its first millisecond, or with
// `endOfRange` its last (the whole day of a bare date, the whole second of
// a time). Nothing for any other text.
std::optional<std::int64_t> LimitMs(const std::string& text, bool endOfRange);

// Whether an output path means standard output: unset or "-" ("./-" names a
// file).
inline bool IsStandardOutput(const std::optional<std::string>& path)
{
    return !path || *path == "-";
}

// Whether the records are written (CSV or --format): always, unless --tlm,
// --frames, --check-limits or --report asks for something else and no --csv or --out
// is given.
inline bool WritesRecords(const Options& o)
{
    return o.csvPath || (!o.frames && !o.tlmRecord && !o.checkLimits && !o.reportDir);
}

// Reads the --derived file into options.derived and options.channels and
// names its bad lines on standard error (they are left out, the rest used).
// Returns why the file cannot be used ("" when it can): unreadable, or
// refused whole.
std::string ReadDerived(Options& options);

// Whether the arguments ask for --check-limits (before any "--"), so that
// even a usage error exits with the status a monitoring check reads as
// "unknown".
bool AsksCheckLimits(const std::vector<std::string>& args);

extern const char* const kUsage;
extern const char* const kHelp;

} // namespace ardune::decode
