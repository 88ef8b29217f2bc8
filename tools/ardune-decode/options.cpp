// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/options.h"

#include "core/decoder_state.h"
#include "core/utc_time.h"
#include "derived/derived_stream.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace ardune::decode {

// The short synopsis, one line per way of running the tool. Its lines repeat the first lines of
// kHelp word for word, so a new mode has to be added to both texts.
const char* const kUsage =
    "usage: ardune-decode [options] FILE...\n"
    "       ardune-decode --connect HOST:PORT [--record FILE.kss] [--csv FILE|-] [--for SECONDS]\n"
    "       ardune-decode --limits FILE --check-limits [options] FILE...\n"
    "       ardune-decode --archive FILE.sqlite INPUT...\n"
    "       ardune-decode --archive FILE.sqlite [options] [--from TIME] [--to TIME]\n"
    "       ardune-decode --archive FILE.sqlite --limits FILE --check-limits [--from TIME] [--to TIME]\n"
    "       ardune-decode --report DIR [--report-channels LIST] [options] FILE...\n"
    "       ardune-decode --archive FILE.sqlite --archive-info\n"
    "       ardune-decode --archive FILE.sqlite --archive-remove-source SOURCE\n"
    "Try 'ardune-decode --help' for more information.\n";

// The full help text, kept as a raw string literal so quotes and backslashes such as \xNN stay
// literal; the text itself must never contain the closing sequence of a right parenthesis followed
// by a double quote. The option names, value rules and refusals it describes are the ones
// OptionRules and CheckedTogether enforce, so a change to either of them needs a matching change
// here.
const char* const kHelp =
    R"(usage: ardune-decode [options] FILE...
       ardune-decode --connect HOST:PORT [--record FILE.kss] [--csv FILE|-] [--for SECONDS]
       ardune-decode --limits FILE --check-limits [options] FILE...
       ardune-decode --archive FILE.sqlite INPUT...
       ardune-decode --archive FILE.sqlite [options] [--from TIME] [--to TIME]
       ardune-decode --archive FILE.sqlite --limits FILE --check-limits [--from TIME] [--to TIME]
       ardune-decode --report DIR [--report-channels LIST] [options] FILE...
       ardune-decode --archive FILE.sqlite --archive-info
       ardune-decode --archive FILE.sqlite --archive-remove-source SOURCE

Decodes Ardune CubeSat KISS captures (*.kss), SatNOGS DB frame exports and
SatNOGS station frame files without a window, exactly as the viewer does, and
writes what the viewer's "Write CSV File" writes. FILE "-" is standard input.

Files are read in the viewer's order, their full paths sorted ascending with
letter case ignored, and their records are kept together as one batch. As in
the viewer, the reception time carries from one file to the next: records of
a file read before its first timestamp frame get the last time of the file
before it.

Output:
  --format F              what is written of the records: csv (the viewer's
                          CSV file, the default), jsonl (JSON Lines: one JSON
                          object per record) or influx (InfluxDB line
                          protocol: one point per record); see the manual
                          for the channel names and the fields
  --csv PATH              write the CSV file to PATH (default: standard output)
  --out PATH              write the records, in any format, to PATH
  --all                   keep every record: no limit of 1000 records (without
                          it, standard error says how many were not written);
                          records are written as they are decoded, so memory
                          stays flat
  --merge-duplicates      a frame heard again in a KISS capture of the batch
                          (identical bytes) is a reception of its first record,
                          not a record (copies in SatNOGS exports and station
                          frame files are merged always); with --all a copy
                          of a record already written is only counted
  --tlm N                 write the TLM file of record N (1 to 1000, or any
                          record with --all), values in the display formats,
                          as the viewer writes it when record N is on screen
  --tlm-out PATH          where --tlm writes (default: standard output)
  --frames                list every frame instead, one line each, tab-separated:
                          file, index (frames are numbered across the whole
                          batch, not per file), byte offset of the frame in
                          its file (of its line in a SatNOGS export), command
                          byte, length, kind (timestamp, data or telemetry),
                          source call, the reception time then current and
                          the observer (the SatNOGS station that heard the
                          frame, else empty); bytes outside printable ASCII
                          as \xNN
With --tlm or --frames the records are written only when --csv or --out is
given. PATH "-" is standard output for every output option ("./-" names a
file); only one output can go to standard output, and no output can be one
of the files read. With influx, records without a readable reception time
are left out and counted on standard error; each point's file tag is the
absolute path of its file.
  --source-tag NAME       the file tag of the points of standard input
                          (default "stdin") or of a --connect server
                          (default HOST:PORT)

Reading:
  --input KIND            what the files hold: kiss, satnogs (a SatNOGS DB
                          export, "YYYY-MM-DD HH:MM:SS|HEXFRAME||OBSERVER"
                          lines, or without the last two fields), frame
                          (a station's data_<id>_<YYYY-MM-DDTHH-MM-SS> file, one
                          raw AX.25 frame) or auto (default: a SatNOGS export
                          by its first line, a frame file by its name, else
                          KISS). Bad SatNOGS lines are skipped and counted on
                          standard error.
  --keep-order            read the files in the order given, not sorted
  --decimal-separator C   the decimal separator of CSV and TLM numbers
                          (default: that of the user's regional settings, as
                          the viewer uses); JSON and the line protocol use "."

Live reception:
  --connect HOST:PORT     receive frames from a KISS TCP server (a software
                          TNC) instead of reading files; CSV lines are written
                          and flushed as records arrive, every record; a lost
                          or refused connection is retried every 3 s; SIGINT
                          or SIGTERM ends it with every file whole
  --record FILE.kss       record everything received into this capture
  --csv FILE|-            where the CSV lines go ("-": standard output); one
                          that cannot be written is reported once and tried
                          again at the next record, while receiving and
                          recording go on
  --for SECONDS           end after this many seconds

Limits (see the manual and docs/limits.md for the limits file):
  --limits FILE           the channels' limits; with --format jsonl each
                          record gets "limits":{"<channel name>":"red_high",...}
                          for its channels out of limits (states yellow_low,
                          yellow_high, red_low, red_high; no member when all
                          are nominal); bad lines of FILE are skipped and
                          named with their line number on standard error
  --check-limits          with --limits: check every record of the files (or
                          with --archive FILE the archive's records), with or
                          without --all, as a monitoring plugin: instead of
                          the records, first one line that sums the check up,
                          such as
                            LIMITS CRITICAL - 57 records, 3 events (1 to red,
                            1 to yellow, 1 to nominal); 2 channels out of
                            limits at the end (1 red); RF Amp Temp, -X Temp
                            | red=1 yellow=1 records=57
                          (one line; OK, WARNING, CRITICAL or UNKNOWN as the
                          exit status below; UNKNOWN gives the reason in
                          place of the counts), then one tab-separated line
                          per limit event: record (1-based, in the CSV's
                          order), reception time, channel number, caption
                          (as the CSV header names it, trailing blanks kept),
                          value (as the CSV writes it), from-state and
                          to-state; an event is a state that lasted persist
                          records in a row. The records are then written
                          only when --csv or --out is given (the first 1000
                          without --all).
Derived channels (see the manual and samples/derived.conf for the file):
  --derived FILE          compute the derived channels of FILE ("d1 "Name"
                          unit expression" lines) for every record: JSON
                          Lines and influx carry them after the 100 channels,
                          --limits and --check-limits may name them (dK),
                          also with --archive FILE; a bad line is named on
                          standard error and left out, the rest used; a
                          result that is not a finite number has no value
  --derived-columns       with --derived: the CSV gets a column for each
                          derived channel after the 100 (named in ISO 8859-1:
                          a name beyond it is a bad line); without it the CSV
                          and TLM are those of the 100 channels
  --pass-gap MINUTES      with --derived or --report: records more than MINUTES apart in
                          reception time (decimal, '.' the separator) start a
                          new pass, where pN has no value (default 20); the
                          record before is the one before in the CSV's order,
                          the archive's time order, or received before live
Pass reports:
  --report DIR            write a report of each pass of the records into DIR
                          (made when missing): an HTML page, a PDF and a CSV
                          table, named by the pass's first reception time in
                          UTC (pass_YYYY-MM-DD_HH-MM-SS, -2, -3 when taken);
                          every record counts (no 1000-record limit); one
                          line per report on standard output: the HTML, PDF
                          and CSV paths, tab-separated. A pass: records at
                          most --pass-gap minutes apart (default 20). The
                          records are then written only when --csv or --out
                          is given. Inputs or --archive FILE [--from --to]
  --report-channels LIST  the channels charted in the reports: numbers and
                          dK ids separated by commas (default: batteries,
                          rails, temperatures, magnetometer); an unknown one
                          is named on standard error and left out
Mission archive (one SQLite database of every valid frame and its receptions):
  --archive FILE INPUT... add the inputs (KISS captures, SatNOGS exports,
                          station frame files, "-" standard input, named by
                          --source-tag, default "stdin") to the archive FILE,
                          made when it does not exist; a frame's reception
                          times come from its own input only. Prints the
                          frames new, already known and not valid, and the
                          receptions added
  --archive FILE          without inputs: write the archive's telemetry
                          records, one per distinct frame at its earliest
                          reception, in time order (frames without a time
                          last), with the output options above
  --from TIME, --to TIME  only the records received from / up to TIME (UTC,
                          "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; both ends
                          included; a bare date for --to is the whole day);
                          records without a time are then left out
  --archive-info          print the archive's counts and its sources
  --archive-remove-source PATH|NAME
                          remove a source's receptions and the frames left
                          without any, then reclaim the space

  --verbose               print the batch's counts on standard error (also
                          done when standard error is a terminal):
                          "3 files, 5969 frames, 12 telemetry records"
  --help                  show this text and exit
  --version               show the version and exit

Exit status: 0 on success, 1 if a file could not be read (the other files are
still processed), 2 on wrong usage (also an output that is one of the files
read or another output: nothing is written), 3 if an output could not be
written or its disk is nearly full (the other outputs are still written; live
reception goes on receiving and recording), or the --derived file could not
be read or was refused whole (over 1 MB, more than 50 channels: nothing is
written; its bad lines do not change the status). A reader of standard
output that goes away ends the run quietly, by SIGPIPE (141 in the shell).
With --check-limits, the status of a monitoring check: 0 every channel stayed
nominal, 1 some channel went yellow and none red, 2 some channel went red
(at any time in the batch, even if it came back), 3 the limits file, a line
of it or an input could not be read (a limits line on a derived channel
whose line was left out among them), an output or the temporary file of the
events could not be written, or wrong usage (the first line says why).
With --archive: 1 if the archive cannot be opened or read, an input cannot
be read (the other inputs are still added) or a source to remove is not
there; 3 if the archive cannot be written (the import stops there).
A batch without any telemetry frame is no error: it writes the header alone,
warns on standard error and exits with 0.
With a terminal on standard error, long runs show their progress there.

Examples:
  ardune-decode pass1.kss pass2.kss > passes.csv
  ardune-decode --all --csv archive.csv captures/*.kss
  ardune-decode --tlm 7 --tlm-out record7.tlm pass1.kss
  ardune-decode --frames pass1.kss | grep telemetry
  ardune-decode --limits limits.conf --check-limits pass1.kss pass2.kss
  ardune-decode --derived derived.conf --all --format jsonl captures/*.kss
  ardune-decode --connect localhost:8001 --record pass.kss --csv pass.csv
  ardune-decode --archive mission.sqlite captures/*.kss
  ardune-decode --archive mission.sqlite --all --from 2026-03-01 --to 2026-03-31 > march.csv
  ardune-decode --all 43880-user-20240101T000000Z-all.csv > all.csv
  curl -s https://example.org/frames.csv | ardune-decode --all -
  ardune-decode --all --format jsonl captures/*.kss | jq .cpu_voltage
  ardune-decode --all --format influx captures/*.kss | split -l 5000 --filter \
    "curl -sS --fail --data-binary @- 'http://localhost:8086/write?db=ardune'"
)";

namespace {

// What --tlm needs: without --all, the number of a record the store keeps.
std::string TlmRange()
{
    // The range follows kMaxRecords, and the same text serves both as the needs text of --tlm in
    // OptionRules and as the refusal in CheckedTogether. The help text writes its number out on
    // its own.
    return "a record number from 1 to " + std::to_string(kMaxRecords) + " (any with --all)";
}

// Reads a base-10 int that must fill the whole text. from_chars takes no leading blanks and no
// '+', but it does take a leading '-'. "12a" stops at 'a' and is refused. "" fails with
// invalid_argument. A number beyond int's range fails with result_out_of_range. All of these give
// nullopt.
std::optional<int> WholeNumber(const std::string& text)
{
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: ec catches an empty text or an overflow, and ptr catches trailing
    // characters that from_chars leaves unread.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reached from CheckedTogether only when --connect is set and the archive checks have passed. The
// first rule that matches gives the message, and the options come back unchanged when none
// matches.
ParseResult ConnectOptionsError(const Options& o)
{
    if (!o.files.empty())
        return {std::nullopt, "--connect reads no files"};
    // Each of the three counts on its own here, so --tlm-out without --tlm is also refused with
    // this message rather than the later "--tlm-out needs --tlm N".
    if (o.frames || o.tlmRecord || o.tlmPath)
        return {std::nullopt, "--connect cannot be combined with --frames or --tlm"};
    if (o.mergeDuplicates)
        return {std::nullopt,
                "--merge-duplicates merges the copies of a batch of files; live reception keeps every frame"};
    if (o.checkLimits)
        return {std::nullopt, "--check-limits checks a batch of files; live reception has no end to check"};
    return {o, {}};
}

// An exact, case-sensitive match: "KISS" or "Frame" are refused, which makes ParseOptions report
// "--input needs kiss, satnogs, frame or auto". The word "frame" selects InputKind::StationFrame.
std::optional<InputKind> InputKindOf(const std::string& text)
{
    if (text == "auto")
        return InputKind::Auto;
    if (text == "kiss")
        return InputKind::Kiss;
    if (text == "satnogs")
        return InputKind::Satnogs;
    if (text == "frame")
        return InputKind::StationFrame;
    return std::nullopt;
}

// An exact, case-sensitive match of the three names the --format rule lists in its needs text.
std::optional<RecordFormat> FormatNamed(const std::string& name)
{
    if (name == "csv")
        return RecordFormat::Csv;
    if (name == "jsonl")
        return RecordFormat::JsonLines;
    if (name == "influx")
        return RecordFormat::Influx;
    return std::nullopt;
}

// Why the archive options cannot be used together, or "".
std::string ArchiveOptionsError(const Options& o)
{
    // CheckedTogether calls this whenever any archive option is present, including --from or --to
    // alone. That is why the first test catches those options given without --archive FILE.
    if (!o.archivePath)
        return "--archive-info, --archive-remove-source, --from and --to need --archive FILE";
    if (o.connect)
        return "--connect cannot be combined with --archive";
    // Options are sorted into three groups. checks are the limits options. writes are the options
    // that shape written records (--from and --to count here). reads are the options that only
    // make sense with inputs. The tests below compare these groups with whether inputs were given.
    const bool checks = o.limitsPath || o.checkLimits;
    // --report is not in this list; CheckedTogether has already refused --report with an import,
    // --archive-info or --archive-remove-source before calling here.
    const bool writes = o.csvPath || o.all || o.tlmRecord || o.tlmPath || o.frames || o.fromMs || o.toMs ||
                        o.format != RecordFormat::Csv || o.decimalSeparator || checks || o.derivedPath;
    const bool reads = !o.files.empty() || o.sourceTag || o.keepOrder;
    if (o.archiveInfo && o.removeSource)
        return "--archive-info and --archive-remove-source cannot be combined";
    // Because writes includes --from and --to, "--archive-info --from YYYY-MM-DD" is refused here
    // as well.
    if ((o.archiveInfo || o.removeSource) && (reads || writes))
        return "--archive-info and --archive-remove-source take no inputs and no output options";
    if (o.input != InputKind::Auto)
        return "--input: the archive recognises the kind of each input itself";
    if (o.mergeDuplicates)
        return "--merge-duplicates: the archive always keeps each frame once";
    // This test comes before the general writes test, so an import given --limits gets the message
    // that is specific to limits instead of the general one.
    if (!o.files.empty() && checks)
        return "--limits and --check-limits take the archive's records: --archive FILE without inputs";
    if (!o.files.empty() && writes)
        return "--archive FILE INPUT... adds the inputs to the archive; --archive FILE without inputs writes its "
               "records";
    // With no inputs this is an export, so --source-tag and --keep-order have nothing to name or
    // order.
    if (o.files.empty() && reads)
        return "--source-tag and --keep-order name inputs; --archive FILE without inputs reads none";
    return {};
}

// Values of options, or nothing when refused.
std::optional<std::string> AnyText(const std::string& text)
{
    // Takes any text, including "" and text that starts with "--", so "--out --all" sets the
    // output path to "--all".
    return text;
}

std::optional<std::string> FilledText(const std::string& text)
{
    // Refuses only the empty text; a value that looks like an option, as in "--limits --all", is
    // still taken as the file name.
    return text.empty() ? std::nullopt : std::optional(text);
}

// A file or a name: never empty, never an option.
std::optional<std::string> Argument(const std::string& text)
{
    // Unlike FilledText this also refuses text beginning with "--", but "-" and "-x" pass.
    return text.empty() || text.starts_with("--") ? std::nullopt : std::optional(text);
}

// The value must be in (0, 1e7]. "0.5" passes, while "0" and "-3" fail. from_chars also reads
// "inf" and "nan": inf fails the upper bound, and nan fails !(seconds > 0) because every
// comparison with nan is false, which a plain seconds <= 0 test would let through.
std::optional<double> Seconds(const std::string& text)
{
    double seconds = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(seconds > 0) || seconds > 1e7)
        return std::nullopt;
    return seconds;
}

// SetRead takes a Read that needs one argument, so these two wrappers fix LimitMs's endOfRange
// flag: false for --from, true for --to.
std::optional<std::int64_t> RangeStart(const std::string& text)
{
    return LimitMs(text, false);
}

std::optional<std::int64_t> RangeEnd(const std::string& text)
{
    return LimitMs(text, true);
}

// Only the lower bound is checked here. The upper bound, kMaxRecords, depends on --all, which may
// come after --tlm on the command line, so CheckedTogether checks it once every option is known.
std::optional<int> RecordNumber(const std::string& text)
{
    const std::optional<int> n = WholeNumber(text);
    return n && *n >= 1 ? n : std::nullopt;
}

// Wraps ParsePassGapMinutes so that it fits SetRead's one-argument Read.
std::optional<double> PassGap(const std::string& text)
{
    return ParsePassGapMinutes(text);
}

// Exactly one byte that is neither a digit nor ';'. A character that takes more than one byte in
// UTF-8 has size() > 1 and is therefore refused; "," and "." pass.
std::optional<char> Separator(const std::string& c)
{
    if (c.size() != 1 || c[0] == ';' || (c[0] >= '0' && c[0] <= '9'))
        return std::nullopt;
    return c[0];
}

// What an option does to the options, given its value ("" for an option
// that takes none); false when the value is refused.
using OptionHandler = bool (*)(Options& o, const std::string& value);

// Instantiated once per flag through a pointer to a bool member; the value text is ignored, so a
// repeated flag just sets it again.
template <bool Options::*Flag> bool Set(Options& o, const std::string&)
{
    o.*Flag = true;
    return true;
}

// Sets `Member` to the value `Read` makes of the text.
template <auto Member, auto Read> bool SetRead(Options& o, const std::string& text)
{
    // On a refused value the member keeps its earlier value and false makes ParseOptions report
    // the option's needs. On an accepted one a repeated option overwrites: "--format csv --format
    // jsonl" ends as jsonl.
    const auto value = Read(text);
    if (value)
        o.*Member = *value;
    return value.has_value();
}

// --csv and --out both set csvPath, with the later one winning, but only --csv sets csvOption.
// That lets CheckedTogether refuse --csv with a non-CSV format while still allowing --out.
bool SetCsv(Options& o, const std::string& path)
{
    o.csvOption = true;
    return SetRead<&Options::csvPath, AnyText>(o, path);
}

// One row of the option table. name is matched whole, so no "--opt=value" form exists. takesValue
// decides whether the next argument is consumed. needs is empty for flags, because Set never
// refuses.
struct OptionRule {
    std::string_view name;
    bool takesValue;
    OptionHandler apply;
    std::string needs; // what its value must be: a missing or refused one is "NAME needs NEEDS"
};

// Built once on the first call, as a function-local static, and shared by every call after it. The
// utcTime text is copied into the needs of both --from and --to. find_if in ParseOptions takes the
// first row whose name matches, so each name appears once; "-h" and "-v" are extra rows that point
// to the same members as --help and --verbose.
const std::vector<OptionRule>& OptionRules()
{
    static const std::string utcTime = "a UTC time: YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"";
    static const std::vector<OptionRule> rules = {
        {"--help", false, Set<&Options::help>, {}},
        {"-h", false, Set<&Options::help>, {}},
        {"--version", false, Set<&Options::version>, {}},
        {"--all", false, Set<&Options::all>, {}},
        {"--keep-order", false, Set<&Options::keepOrder>, {}},
        {"--frames", false, Set<&Options::frames>, {}},
        {"--merge-duplicates", false, Set<&Options::mergeDuplicates>, {}},
        {"--verbose", false, Set<&Options::verbose>, {}},
        {"-v", false, Set<&Options::verbose>, {}},
        {"--check-limits", false, Set<&Options::checkLimits>, {}},
        {"--archive-info", false, Set<&Options::archiveInfo>, {}},
        {"--derived-columns", false, Set<&Options::csvDerivedColumns>, {}},
        {"--derived", true, SetRead<&Options::derivedPath, FilledText>, "the derived-channels file"},
        {"--pass-gap", true, SetRead<&Options::passGapMinutes, PassGap>,
         "a number of minutes greater than 0, with '.' as the decimal separator"},
        {"--report", true, SetRead<&Options::reportDir, FilledText>, "a folder"},
        {"--report-channels", true, SetRead<&Options::reportChannels, FilledText>,
         "channel numbers and dK ids, separated by commas"},
        {"--limits", true, SetRead<&Options::limitsPath, FilledText>, "the limits file"},
        {"--csv", true, SetCsv, "a path"},
        {"--out", true, SetRead<&Options::csvPath, AnyText>, "a path"},
        {"--tlm-out", true, SetRead<&Options::tlmPath, AnyText>, "a path"},
        {"--source-tag", true, SetRead<&Options::sourceTag, FilledText>, "a name"},
        {"--connect", true, SetRead<&Options::connect, AnyText>, "HOST:PORT"},
        {"--record", true, SetRead<&Options::recordPath, AnyText>, "a path"},
        {"--for", true, SetRead<&Options::forSeconds, Seconds>, "a number of seconds"},
        {"--archive", true, SetRead<&Options::archivePath, Argument>, "the archive's file"},
        {"--archive-remove-source", true, SetRead<&Options::removeSource, Argument>, "a source: a path or a name"},
        {"--from", true, SetRead<&Options::fromMs, RangeStart>, utcTime},
        {"--to", true, SetRead<&Options::toMs, RangeEnd>, utcTime},
        {"--format", true, SetRead<&Options::format, FormatNamed>, "csv, jsonl or influx"},
        {"--tlm", true, SetRead<&Options::tlmRecord, RecordNumber>, TlmRange()},
        {"--input", true, SetRead<&Options::input, InputKindOf>, "kiss, satnogs, frame or auto"},
        {"--decimal-separator", true, SetRead<&Options::decimalSeparator, Separator>,
         "one character (not a digit or ';')"},
    };
    // A reference to the static table, valid for the whole run.
    return rules;
}

// Why the options cannot be used together, or `o` as it is.
ParseResult CheckedTogether(const Options& o)
{
    if (o.help || o.version)
        return {o, {}};
    if (o.csvOption && o.format != RecordFormat::Csv)
        return {std::nullopt, "--csv writes CSV; --out PATH writes the other formats to a file"};
    if (o.checkLimits && !o.limitsPath)
        return {std::nullopt, "--check-limits needs --limits FILE"};
    // --pass-gap alone is allowed with --report DIR, which groups passes by it; otherwise it needs
    // --derived, like --derived-columns.
    if ((o.csvDerivedColumns || (o.passGapMinutes && !o.reportDir)) && !o.derivedPath)
        return {std::nullopt, "--derived-columns and --pass-gap need --derived FILE (--pass-gap: or --report DIR)"};
    if (o.reportChannels && !o.reportDir)
        return {std::nullopt, "--report-channels needs --report DIR"};
    if (o.reportDir && (o.connect || o.archiveInfo || o.removeSource || (o.archivePath && !o.files.empty())))
        return {std::nullopt, "--report writes the reports of capture files or of an archive's records (--archive "
                              "FILE without inputs)"};
    if (o.csvDerivedColumns && o.format != RecordFormat::Csv)
        return {std::nullopt, "--derived-columns adds columns to the CSV; JSON Lines and influx carry the derived "
                              "channels always"};
    // Any one of these options sends the check through ArchiveOptionsError, which refuses each of
    // them when --archive is missing.
    const bool archive = o.archivePath || o.archiveInfo || o.removeSource || o.fromMs || o.toMs;
    if (const std::string error = archive ? ArchiveOptionsError(o) : std::string(); !error.empty())
        return {std::nullopt, error};
    // Archive info and source removal end here, before the check for a missing capture file, which
    // they never have.
    if (o.archiveInfo || o.removeSource)
        return {o, {}};
    // Live reception ends here, so the input and standard-output checks below never apply to
    // --connect.
    if (o.connect)
        return ConnectOptionsError(o);
    if (o.recordPath || o.forSeconds)
        return {std::nullopt, "--record and --for need --connect"};
    // An archive export (--archive FILE with no inputs) is the only run allowed without files.
    if (o.files.empty() && !o.archivePath)
        return {std::nullopt, "no capture file given"};
    // With an archive import --source-tag is also allowed only when "-" is among the inputs, as
    // the help text describes.
    if (o.sourceTag && std::find(o.files.begin(), o.files.end(), "-") == o.files.end())
        return {std::nullopt, "--source-tag names standard input (-) or a --connect server; files are tagged with "
                              "their paths"};
    // The upper bound left aside by RecordNumber: with kMaxRecords at 1000, "--tlm 1500" is
    // refused without --all and accepted with it.
    if (o.tlmRecord && *o.tlmRecord > kMaxRecords && !o.all)
        return {std::nullopt, "--tlm needs " + TlmRange()};
    if (std::count(o.files.begin(), o.files.end(), "-") > 1)
        return {std::nullopt, "standard input (-) can be read only once"};
    if (o.tlmPath && !o.tlmRecord)
        return {std::nullopt, "--tlm-out needs --tlm N"};
    if (o.frames && o.tlmRecord)
        return {std::nullopt, "--frames and --tlm cannot be combined"};
    // Counts the outputs that would write to standard output. The records count when
    // WritesRecords(o) holds and their path is standard output; --tlm counts when its path is
    // standard output. --frames, --check-limits and --report each count, since each prints its own
    // lines there. For example, "--frames --csv -" counts 2 when WritesRecords(o) holds, and is
    // refused.
    const int toStandardOutput = (WritesRecords(o) && IsStandardOutput(o.csvPath) ? 1 : 0) +
                                 (o.tlmRecord && IsStandardOutput(o.tlmPath) ? 1 : 0) + (o.frames ? 1 : 0) +
                                 (o.checkLimits ? 1 : 0) + (o.reportDir ? 1 : 0);
    if (toStandardOutput > 1)
        return {std::nullopt, "only one output can go to standard output: give the others a file"};
    return {o, {}};
}

} // namespace

// The length alone decides: any 10-character text is read as a date and gets " 00:00:00" appended
// before UtcSeconds parses it. For the end of a range, a date extends to the last millisecond of
// its day: midnight in ms + 86,399,999 gives 23:59:59.999. A full time extends to the last
// millisecond of its second, + 999. The start of a range adds nothing.
std::optional<std::int64_t> LimitMs(const std::string& text, bool endOfRange)
{
    const bool date = text.size() == 10;
    const std::optional<std::int64_t> seconds = UtcSeconds(date ? text + " 00:00:00" : text);
    if (!seconds)
        return std::nullopt;
    const std::int64_t last = endOfRange ? (date ? 86'399'999 : 999) : 0;
    return *seconds * 1000 + last;
}

// Info is tested before RemoveSource; CheckedTogether has already refused the two together.
// Without --archive FILE the mode is None whatever else is set, and otherwise the presence of
// inputs decides Import over Export.
ArchiveMode ArchiveModeOf(const Options& o)
{
    if (!o.archivePath)
        return ArchiveMode::None;
    if (o.archiveInfo)
        return ArchiveMode::Info;
    if (o.removeSource)
        return ArchiveMode::RemoveSource;
    return o.files.empty() ? ArchiveMode::Export : ArchiveMode::Import;
}

// Each argument is either a file or an option. "-", "" and anything not starting with '-' are
// files, and after "--" every argument is a file. Anything else must match a rule exactly, so "-x"
// is an unknown option. The first error ends parsing, and combinations are only checked once the
// whole list is read.
ParseResult ParseOptions(const std::vector<std::string>& args)
{
    Options o;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Files keep the order given here; this parser never sorts them.
        if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyFiles = true;
            continue;
        }
        const std::vector<OptionRule>& rules = OptionRules();
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const OptionRule& r) { return r.name == a; });
        if (rule == rules.end())
            return {std::nullopt, "unknown option " + a};
        // An option that needs a value but is the last argument fails with its needs text.
        // Otherwise the next argument is always consumed, even when it looks like an option, and
        // the value's reader decides whether to refuse it.
        const bool hasValue = rule->takesValue && i + 1 < args.size();
        if ((rule->takesValue && !hasValue) || !rule->apply(o, hasValue ? args[++i] : std::string()))
            return {std::nullopt, a + " needs " + rule->needs};
    }
    return CheckedTogether(o);
}

// Returns "" when nothing is to be read or the file was read, and otherwise the error text. Bad
// lines only go to standard error, one "ardune-decode: " line each, and the rest of the file is
// still used. Only a whole-file error is returned, and it leaves options unchanged.
std::string ReadDerived(Options& options)
{
    if (!options.derivedPath)
        return {};
    // The CSV header writes names in ISO 8859-1: with its columns, a name
    // beyond it is a bad line.
    auto file = std::make_shared<DerivedFile>(
        ReadDerivedFile(*options.derivedPath, options.csvDerivedColumns ? DerivedNames::Latin1 : DerivedNames::Utf8));
    if (!file->error.empty())
        return "could not read the derived-channels file " + file->error;
    for (const std::string& problem : file->problems)
        std::fprintf(stderr, "ardune-decode: %s\n", problem.c_str());
    // The channel list is taken from the file before the file is moved into the shared pointer
    // that options keeps.
    options.channels = ChannelListOf(*file);
    options.derived = std::move(file);
    return {};
}

// Looks at the raw arguments, not at parsed options, so it still answers when ParseOptions refuses
// them. Arguments after "--" are files and are not looked at, but a value that is literally
// "--check-limits", as in "--limits --check-limits", does count.
bool AsksCheckLimits(const std::vector<std::string>& args)
{
    const auto end = std::find(args.begin(), args.end(), "--");
    return std::find(args.begin(), end, "--check-limits") != end;
}

} // namespace ardune::decode
