// SPDX-License-Identifier: MIT
#include "options.h"

#include <charconv>

namespace ardune::decode {

const char* const kUsage = "usage: ardune-decode [options] FILE...\n"
                           "Try 'ardune-decode --help' for more information.\n";

const char* const kHelp =
    R"(usage: ardune-decode [options] FILE...

Decodes Ardune CubeSat KISS captures (*.kss) without a window, exactly as the
viewer does, and writes what the viewer's "Write CSV File" writes.

Files are read in the viewer's order, their full paths sorted ascending with
letter case ignored, and their records are kept together as one batch.

Output:
  --csv PATH              write the CSV file to PATH (default: standard output)
  --all                   keep every record: no limit of 1000 records; records
                          are written as they are decoded, so memory stays flat
  --tlm N                 write the TLM file of record N (1 to 1000), values
                          in the display formats, as the viewer writes it when
                          record N is on screen
  --tlm-out PATH          where --tlm writes (default: standard output)
  --frames                list every frame instead, one line each, tab-separated:
                          file, index, byte offset of the frame in its file,
                          command byte, length, kind (timestamp, data or
                          telemetry), source call and the reception time then
                          current; bytes outside printable ASCII as \xNN
With --tlm or --frames the CSV is written only when --csv is given.

Reading:
  --keep-order            read the files in the order given, not sorted
  --decimal-separator C   the decimal separator of numbers (default: that of
                          the user's regional settings, as the viewer uses)

  --help                  show this text and exit
  --version               show the version and exit

Exit status: 0 on success, 1 if a file could not be read or an output could
not be written (the other files are still processed), 2 on wrong usage.
With a terminal on standard error, long runs show their progress there.

Examples:
  ardune-decode pass1.kss pass2.kss > passes.csv
  ardune-decode --all --csv archive.csv captures/*.kss
  ardune-decode --tlm 7 --tlm-out record7.tlm pass1.kss
  ardune-decode --frames pass1.kss | grep telemetry
)";

namespace {

std::optional<int> WholeNumber(const std::string& text)
{
    int value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ParseResult ParseOptions(const std::vector<std::string>& args)
{
    Options o;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
            o.files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--keep-order") {
            o.keepOrder = true;
        } else if (a == "--frames") {
            o.frames = true;
        } else if (a == "--csv" || a == "--tlm-out") {
            const std::string* path = value();
            if (!path)
                return {std::nullopt, a + " needs a path"};
            (a == "--csv" ? o.csvPath : o.tlmPath) = *path;
        } else if (a == "--tlm") {
            const std::string* n = value();
            const auto record = n ? WholeNumber(*n) : std::nullopt;
            if (!record || *record < 1 || *record > 1000)
                return {std::nullopt, "--tlm needs a record number from 1 to 1000"};
            o.tlmRecord = *record;
        } else if (a == "--decimal-separator") {
            const std::string* c = value();
            if (!c || c->size() != 1 || (*c)[0] == ';' || ((*c)[0] >= '0' && (*c)[0] <= '9'))
                return {std::nullopt, "--decimal-separator needs one character (not a digit or ';')"};
            o.decimalSeparator = (*c)[0];
        } else {
            return {std::nullopt, "unknown option " + a};
        }
    }
    if (o.help || o.version)
        return {o, {}};
    if (o.files.empty())
        return {std::nullopt, "no capture file given"};
    if (o.tlmPath && !o.tlmRecord)
        return {std::nullopt, "--tlm-out needs --tlm N"};
    if (o.frames && o.tlmRecord)
        return {std::nullopt, "--frames and --tlm cannot be combined"};
    return {o, {}};
}

} // namespace ardune::decode
