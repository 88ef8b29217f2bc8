// SPDX-License-Identifier: MIT
#pragma once

#include "core/input_decoder.h"
#include "output/record_lines.h"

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
    bool help = false;
    bool version = false;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error; // set when options is empty
};

ParseResult ParseOptions(const std::vector<std::string>& args);

// Whether an output path means standard output: unset or "-" ("./-" names a
// file).
inline bool IsStandardOutput(const std::optional<std::string>& path)
{
    return !path || *path == "-";
}

// Whether the records are written (CSV or --format): always, unless --tlm,
// --frames or --check-limits asks for something else and no --csv or --out
// is given.
inline bool WritesRecords(const Options& o)
{
    return o.csvPath || (!o.frames && !o.tlmRecord && !o.checkLimits);
}

// Whether the arguments ask for --check-limits (before any "--"), so that
// even a usage error exits with the status a monitoring check reads as
// "unknown".
bool AsksCheckLimits(const std::vector<std::string>& args);

extern const char* const kUsage;
extern const char* const kHelp;

} // namespace ardune::decode
