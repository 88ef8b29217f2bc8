// SPDX-License-Identifier: MIT
// ardune-decode --report: the reports of the passes of the samples, their
// table against an oracle worked out from the program's own CSV by a script
// of its own, the pages' structure, the names, and what bad input does.
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ardune::testing::ProgramResult;

// The oracle: the records of a CSV as the program writes it ('.' the decimal
// separator, ';' after each field, a header line) split into passes (a
// readable time more than GAP minutes after the last readable one starts a
// pass; a row without one stays in the pass), and per pass and channel:
// "pass channel records min max mean first last" (values as repr).
constexpr const char* kReportOracle = R"(
import calendar, re, sys
gap = float(sys.argv[2]) * 60
rows = open(sys.argv[1], encoding='latin-1', newline='').read().split('\r\n')[1:]
def seconds(text):
    if not re.fullmatch(r'\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d', text):
        return None
    return calendar.timegm((int(text[0:4]), int(text[5:7]), int(text[8:10]), int(text[11:13]),
                            int(text[14:16]), int(text[17:19]), 0, 0, 0))
passes, last = [], None
for row in rows:
    if not row:
        continue
    fields = row.split(';')
    t = seconds(fields[0])
    if not passes or (t is not None and last is not None and abs(t - last) > gap):
        passes.append([])
    if t is not None:
        last = t
    passes[-1].append([float(v) for v in fields[1:101]])
for p, records in enumerate(passes):
    for c in range(100):
        v = [r[c] for r in records]
        print(p, c, len(v), repr(min(v)), repr(max(v)), repr(sum(v) / len(v)), repr(v[0]), repr(v[-1]))
)";

// Splits on the separator, keeping empty fields; getline drops a trailing empty field, so it is
// added back, e.g. "a;;b;" gives "a", "", "b", "". Empty text gives no parts.
std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Reads the whole file in binary so "\r" stays in the text; a file that cannot be opened gives an
// empty string.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// dir_ holds inputs and reports, scratch_ is the working folder of each run, home_ holds the
// environment folders, and saved_ keeps each variable's prior value so TearDown can put it back.
class DecodeReport : public ::testing::Test {
protected:
    // Each variable points at a subfolder of home_ named after it, e.g. home_/XDG_CACHE_HOME; a
    // variable that was unset is recorded as nullopt.
    void SetUp() override
    {
        // The helper draws with Qt: its caches and settings go to folders of the test's own.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(name, (home_.path() / name).c_str(), 1);
        }
    }
    // Restores each saved variable, and unsets those that were not set before, so no test's
    // folders leak into the next.
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // The program runs in scratch_, so any file it writes by a relative path lands there and not
    // in dir_.
    ProgramResult Run(const std::vector<std::string>& args)
    {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch_.path().string());
    }
    // Sample files are named under the ARDUNE_SAMPLES folder.
    static std::string Sample(const char* name) { return std::string(ARDUNE_SAMPLES) + "/" + name; }
    // The reports' lines of standard output: HTML, PDF and CSV paths each.
    static std::vector<std::vector<std::string>> ReportLines(const std::string& out)
    {
        // One entry per nonempty output line, split on tabs; the tests read [0] as the HTML path,
        // [1] as the PDF and [2] as the CSV.
        std::vector<std::vector<std::string>> lines;
        for (const std::string& line : SplitText(out, '\n'))
            if (!line.empty())
                lines.push_back(SplitText(line, '\t'));
        return lines;
    }

    ardune::testing::TempDir dir_;
    ardune::testing::TempDir scratch_;
    ardune::testing::TempDir home_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// Two samples give two passes, each reported as three files, so six files in the folder.
TEST_F(DecodeReport, TheSamplesTablesMatchTheOracleOverTheProgramsCsv)
{
    const std::string reports = dir_.File("reports");
    const ProgramResult r =
        Run({"--report", reports, "--decimal-separator", ".", Sample("pass1.kss"), Sample("pass2.kss")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = ReportLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(reports))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 6u);

    // The same inputs written as one CSV with '.' decimals give the oracle its records and let
    // std::stod parse the report fields.
    const std::string csv = dir_.File("records.csv");
    ASSERT_EQ(
        Run({"--csv", csv, "--all", "--decimal-separator", ".", Sample("pass1.kss"), Sample("pass2.kss")}).exitCode, 0);
    ardune::testing::TempDir oracleRun;
    // The oracle gets a 20-minute gap while the report run passes no --pass-gap, so the tables
    // match only if the program splits the passes the same way.
    const ProgramResult oracle =
        ardune::testing::RunProgram(PYTHON3, {"-c", kReportOracle, csv, "20"}, oracleRun.path().string());
    ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
    // Each nonempty oracle line is one pass and channel: 2 passes times 100 channels gives the 200
    // rows counted below.
    const std::vector<std::string> expected = SplitText(oracle.out, '\n');
    std::size_t compared = 0;
    for (const std::string& e : expected) {
        if (e.empty())
            continue;
        std::istringstream in(e);
        std::size_t pass = 0;
        std::size_t channel = 0;
        // The record count is read as text so it is compared with the field's text exactly.
        std::string records;
        // In order: min, max, mean, first, last.
        double values[5] = {};
        in >> pass >> channel >> records >> values[0] >> values[1] >> values[2] >> values[3] >> values[4];
        // The oracle's zero-based pass number indexes the report lines, so the reports must be
        // printed in the CSV's pass order.
        ASSERT_LT(pass, lines.size());
        ASSERT_EQ(lines[pass].size(), 3u);
        // Row 0 of the table is its header, so channel c sits at row c + 1.
        const std::vector<std::string> table = SplitText(FileText(lines[pass][2]), '\n');
        ASSERT_GT(table.size(), channel + 1);
        std::string row = table[channel + 1];
        // Table lines end in "\r\n"; splitting on '\n' leaves the '\r', which must be there and is
        // dropped.
        ASSERT_EQ(row.back(), '\r');
        row.pop_back();
        const std::vector<std::string> fields = SplitText(row, ';');
        // Only field 0 (channel), field 3 (records) and fields 4 to 8 (the five values) are
        // checked.
        ASSERT_EQ(fields.size(), 12u) << row;
        const std::string what = "pass " + std::to_string(pass + 1) + " channel " + std::to_string(channel);
        EXPECT_EQ(fields[0], std::to_string(channel)) << what;
        EXPECT_EQ(fields[3], records) << what;
        for (int k = 0; k < 5; ++k) {
            // Value k sits in field 4 + k, e.g. the mean (k = 2) in field 6.
            const double actual = std::stod(fields[4 + static_cast<std::size_t>(k)]);
            // The mean is the mean of the full values; the oracle's, of
            // their 15-digit texts.
            const double tolerance = k == 2 ? 1e-12 * std::max(1.0, std::abs(values[k])) : 0;
            // Min, max, first and last must match exactly; the mean may differ by 1e-12 relative,
            // e.g. up to 2e-9 for a mean of 2000.
            EXPECT_LE(std::abs(actual - values[k]), tolerance) << what << " field " << k << ": " << row;
        }
        ++compared;
    }
    // Fewer than 200 would mean oracle lines were blank or missing.
    EXPECT_EQ(compared, 200u);
}

TEST_F(DecodeReport, PagesStandAloneWithChartsAndPageNumbers)
{
    // "x" is no channel: the run warns but still succeeds, reporting channels 45 and 14.
    const ProgramResult r = Run({"--report", dir_.path().string(), "--limits", Sample("limits.conf"),
                                 "--report-channels", "45,x,14", Sample("pass1.kss")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no channel x"), std::string::npos) << r.err;
    const auto lines = ReportLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const std::string html = FileText(lines[0][0]);
    EXPECT_NE(html.find("Fuel Gauge 1 Volt"), std::string::npos);
    EXPECT_NE(html.find("RF Amp Temp"), std::string::npos);
    EXPECT_NE(html.find("Limit events"), std::string::npos);
    // One chart is expected per valid requested channel, so two.
    std::size_t charts = 0;
    for (std::size_t at = 0; (at = html.find("<svg", at)) != std::string::npos; ++at)
        ++charts;
    EXPECT_EQ(charts, 2u);
    // The page must stand alone: no scripts, links, imports or outside images.
    for (const char* outside : {"<script", "http:", "https:", "<link", "<img", "@import"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // Every src= must be followed by a quoted data: URI; compare checks the 6 characters after
    // "src=".
    for (std::size_t at = 0; (at = html.find("src=", at)) != std::string::npos; ++at)
        EXPECT_EQ(html.compare(at + 4, 6, "\"data:"), 0);

    const std::string pdf = lines[0][1];
    // rfind at position 0 checks only that the file starts with "%PDF-".
    EXPECT_EQ(FileText(pdf).rfind("%PDF-", 0), 0u);
    // With "-" as output, pdftotext prints the page text to standard output.
    const ProgramResult text = ardune::testing::RunProgram("/usr/bin/pdftotext", {pdf, "-"}, scratch_.path().string());
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Page 1"), std::string::npos);
    EXPECT_NE(text.out.find("Written 20"), std::string::npos);
    EXPECT_NE(text.out.find("Fuel Gauge 1 Volt"), std::string::npos);
    // Charts are vectors: no image in the file.
    const ProgramResult images =
        ardune::testing::RunProgram("/usr/bin/pdfimages", {"-list", pdf}, scratch_.path().string());
    ASSERT_EQ(images.exitCode, 0) << images.err;
    const std::vector<std::string> listed = SplitText(images.out, '\n');
    // pdfimages -list prints two heading lines; any more would be a listed image.
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const std::string& l) { return !l.empty(); }), 2)
        << images.out; // the heading lines only
}

TEST_F(DecodeReport, NamesTakenAlreadyGiveAllThreeTheNextSuffix)
{
    // The first run takes the plain names of the three files.
    const std::string reports = dir_.path().string();
    const auto first = ReportLines(Run({"--report", reports, Sample("pass2.kss")}).out);
    ASSERT_EQ(first.size(), 1u);
    std::string pdf = first[0][1];
    // The PDF path ends in ".pdf", so "-2" goes before those four characters, e.g. pass_X.pdf
    // becomes pass_X-2.pdf.
    pdf.insert(pdf.size() - 4, "-2"); // only the PDF of -2 is taken
    // The temporary stream writes and closes the file within this statement.
    std::ofstream(pdf) << "x";
    const ProgramResult again = Run({"--report", reports, Sample("pass2.kss")});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const auto lines = ReportLines(again.out);
    ASSERT_EQ(lines.size(), 1u);
    // With the plain names taken by the first run and -2 taken by one file, all three move
    // together to -3.
    for (const std::string& path : lines[0]) {
        const std::string name = std::filesystem::path(path).stem().string();
        // stem drops the extension, so the last two characters are the suffix.
        EXPECT_EQ(name.substr(name.size() - 2), "-3") << path;
    }
}

TEST_F(DecodeReport, AnArchivesSpanIsReportedWholeOrInPart)
{
    // The first run stores both samples in the archive; the later runs read from it alone, with no
    // capture files.
    const std::string archive = dir_.File("mission.sqlite");
    ASSERT_EQ(Run({"--archive", archive, Sample("pass1.kss"), Sample("pass2.kss")}).exitCode, 0);
    const ProgramResult whole = Run({"--archive", archive, "--report", dir_.File("whole")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(ReportLines(whole.out).size(), 2u) << whole.out;
    // Only the second pass starts after --from, so one report is written, named after that pass's
    // start time.
    const ProgramResult part =
        Run({"--archive", archive, "--from", "2026-03-01 15:00:00", "--report", dir_.File("part")});
    ASSERT_EQ(part.exitCode, 0) << part.err;
    const auto lines = ReportLines(part.out);
    ASSERT_EQ(lines.size(), 1u) << part.out;
    EXPECT_EQ(std::filesystem::path(lines[0][2]).filename(), "pass_2026-03-01_15-41-30.csv");
}

TEST_F(DecodeReport, OneRecordAndRecordsWithoutTimeStillMakeAReport)
{
    // A single timestamped record names its pass after that time, with ':' turned to '-'.
    ardune::capture::CaptureWriter one;
    one.Timestamp("2026-03-01 14:05:09").Telemetry(ardune::capture::TelemetryFields{});
    one.Save(dir_.File("one.kss"));
    ardune::capture::CaptureWriter untimed; // a TNC's frames, never stamped
    // Both records lack a time, so they stay in one pass, named with the unknown-time counter.
    untimed.Telemetry(ardune::capture::TelemetryFields{}).Telemetry(ardune::capture::TelemetryFields{});
    untimed.Save(dir_.File("untimed.kss"));
    struct Case {
        const char* file;
        const char* name;
    };
    for (const Case& c :
         {Case{"one.kss", "pass_2026-03-01_14-05-09.html"}, Case{"untimed.kss", "pass_unknown-time-1.html"}}) {
        const ProgramResult r = Run({"--report", dir_.File("reports"), dir_.File(c.file)});
        ASSERT_EQ(r.exitCode, 0) << c.file << ": " << r.err;
        const auto lines = ReportLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(std::filesystem::path(lines[0][0]).filename(), c.name);
        // More than 1000 bytes shows the PDF holds a page, not only an empty file.
        EXPECT_GT(std::filesystem::file_size(lines[0][1]), 1000u) << c.file;
    }
}

TEST_F(DecodeReport, BadInputIsNamed)
{
    // A regular file used as a folder below makes the report folder impossible to create.
    const std::string aFile = dir_.File("a-file");
    std::ofstream(aFile) << "x";
    const std::string empty = dir_.File("empty.kss");
    std::ofstream(empty).flush();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    };
    // Exit 3 for folders that cannot be written, 2 for bad options, and 0 for input with no pass,
    // which only warns.
    const Case cases[] = {
        {{"--report", aFile + "/reports", Sample("pass1.kss")}, 3, "could not write"},
        {{"--report", "/proc/ardune-reports", Sample("pass1.kss")}, 3, "could not write"},
        {{"--report", dir_.File("none"), empty}, 0, "no pass report written"},
        {{"--report", dir_.File("gap"), "--pass-gap", "0", Sample("pass1.kss")}, 2, "--pass-gap needs"},
        {{"--report-channels", "45", Sample("pass1.kss")}, 2, "--report-channels needs --report DIR"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Run(c.args);
        // c.args[1] labels each case by its second argument.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args[1] << ": " << r.err;
    }
}

} // namespace
