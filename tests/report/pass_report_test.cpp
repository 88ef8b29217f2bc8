// SPDX-License-Identifier: MIT
// The report of a pass: splitting, the facts of the summary, the statistics
// of the table and its CSV bytes, names that never write over a file.
#include "report/pass_report.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using ardune::ChannelList;
using ardune::TelemetryRecord;
using namespace ardune::report;

// One record with a single reception from a file at its own time; the summary test expects
// BuildPassReport to take the satellite name ARDUNE from this header.
TelemetryRecord MadeRecord(const std::string& time, double ch0 = 0, double ch1 = 0)
{
    TelemetryRecord r;
    r.RxTime = time;
    r.Header = "ARDUNE >UI,?,CC - IP: UDP";
    r.Value[0] = ch0;
    r.Value[1] = ch1;
    r.Receptions.push_back({ardune::SourceKind::File, "/cap/a.kss", time});
    r.ReceptionCount = 1;
    return r;
}

// The pointers point into `records`, so the vector must not grow after they are taken; the tests
// add all their records before this call.
std::vector<const TelemetryRecord*> Pointers(const std::vector<TelemetryRecord>& records)
{
    std::vector<const TelemetryRecord*> out;
    for (const TelemetryRecord& r : records)
        out.push_back(&r);
    return out;
}

std::vector<std::string> CsvLines(const std::string& csv)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(csv.substr(start, end - start));
    EXPECT_EQ(start, csv.size()) << "a line without CR LF at the end";
    return lines;
}

TEST(PassSplit, RunsOfRecordsByTheirReadableTimes)
{
    struct Case {
        const char* what;
        std::vector<std::string> times;
        std::vector<std::size_t> starts; // the first record of each pass
    };
    // A record whose time cannot be read joins the pass before it, and records before the first
    // readable time join the first pass; at the gap limit of 20 minutes the pass still holds, and
    // one second more splits it.
    const Case cases[] = {
        {"no records, no passes", {}, {}},
        {"one record, one pass", {"2026-03-01 14:05:09"}, {0}},
        {"20 minutes apart is one pass", {"2026-03-01 14:00:00", "2026-03-01 14:20:00"}, {0}},
        {"a second more is two", {"2026-03-01 14:00:00", "2026-03-01 14:20:01"}, {0, 1}},
        {"no time stays with the record before", {"2026-03-01 14:00:00", "", "2026-03-01 16:00:00", "garbage"}, {0, 2}},
        {"records before the first time start the first pass", {"", "x", "2026-03-01 14:00:00"}, {0}},
        {"a thousand hours in one record each", {"2026-01-01 00:00:00", "2026-02-11 16:00:00"}, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<TelemetryRecord> records;
        for (const std::string& t : c.times)
            records.push_back(MadeRecord(t));
        const auto pointers = Pointers(records);
        const std::vector<PassSpan> passes = SplitPasses(pointers, 20);
        std::vector<std::size_t> starts;
        for (const PassSpan& p : passes)
            starts.push_back(p.begin);
        EXPECT_EQ(starts, c.starts) << c.what;
        if (!passes.empty()) {
            // The last span's end equals the record count, one past its last record.
            EXPECT_EQ(passes.back().end, records.size()) << c.what;
        }
    }
}

TEST(PassReport, SummaryCountsFramesSourcesAndGaps)
{
    std::vector<TelemetryRecord> records;
    // Spacings of 10, 10, 60 and 10 seconds give a median of 10 and one gap of 60; first to last
    // is 90 seconds.
    for (const char* t : {"2026-03-01 14:05:09", "2026-03-01 14:05:19", "2026-03-01 14:05:29", "2026-03-01 14:06:29",
                          "2026-03-01 14:06:39"})
        records.push_back(MadeRecord(t));
    records[1].Receptions.push_back({ardune::SourceKind::Station, "DL0ABC", records[1].RxTime});
    // Frames add up the reception counts, 1 + 1 + 3 + 1 + 1 + 1 = 8, and the merged copies are the
    // 2 beyond this record's one frame.
    records[1].ReceptionCount = 3;     // two copies merged in, one not listed
    records.push_back(MadeRecord("")); // no time: in the pass, not in the times
    const auto pointers = Pointers(records);
    // A null limit table is accepted for the summary.
    const PassReport pass = BuildPassReport(pointers, ChannelList::Telemetry(), nullptr);
    EXPECT_EQ(pass.satellite, "ARDUNE");
    EXPECT_EQ(pass.firstTime, "2026-03-01 14:05:09");
    EXPECT_EQ(pass.lastTime, "2026-03-01 14:06:39");
    EXPECT_EQ(pass.durationSeconds, 90);
    EXPECT_EQ(pass.records, 6u);
    EXPECT_EQ(pass.frames, 8);
    EXPECT_EQ(pass.mergedCopies, 2);
    // Each source is listed once, though the file source is on every record.
    EXPECT_EQ(pass.sources, (std::vector<std::string>{"/cap/a.kss", "DL0ABC"}));
    ASSERT_TRUE(pass.medianSpacingSeconds);
    EXPECT_EQ(*pass.medianSpacingSeconds, 10);
    ASSERT_EQ(pass.gaps.size(), 1u);
    EXPECT_EQ(pass.gaps[0].from, "2026-03-01 14:05:29");
    EXPECT_EQ(pass.gaps[0].to, "2026-03-01 14:06:29");
    EXPECT_EQ(pass.gaps[0].seconds, 60);
    // The base name is built from the first time, with its blank and colons replaced.
    EXPECT_EQ(ReportBaseName(pass), "pass_2026-03-01_14-05-09");
}

TEST(PassReport, StatisticsAndLimitStatesOfEveryChannel)
{
    // With these limits the channel 0 values 0.2, 0.4 and 0.6 are nominal, yellow high and red
    // high, as the counts and events below show.
    const ardune::limits::LimitTable table = ardune::limits::ParseLimits("0 0 0.1 0.3 0.5\n");
    ASSERT_TRUE(table.problems.empty());
    std::vector<TelemetryRecord> records = {
        MadeRecord("2026-03-01 14:00:00", 0.2, 7), MadeRecord("2026-03-01 14:00:10", 0.4, 8),
        MadeRecord("2026-03-01 14:00:20", 0.6, 9), MadeRecord("2026-03-01 14:00:30", 0.2, 6)};
    const auto pointers = Pointers(records);
    const PassReport pass = BuildPassReport(pointers, ChannelList::Telemetry(), &table);
    const ChannelStats& current = pass.channels[0];
    EXPECT_EQ(current.records, 4u);
    EXPECT_DOUBLE_EQ(current.min, 0.2);
    EXPECT_DOUBLE_EQ(current.max, 0.6);
    // (0.2 + 0.4 + 0.6 + 0.2) / 4 = 0.35; the first and last values are both 0.2.
    EXPECT_DOUBLE_EQ(current.mean, 0.35);
    EXPECT_DOUBLE_EQ(current.first, 0.2);
    EXPECT_DOUBLE_EQ(current.last, 0.2);
    EXPECT_EQ(current.yellow, 1u);
    EXPECT_EQ(current.red, 1u);
    // The time of the first record outside the nominal range, the yellow one.
    EXPECT_EQ(current.firstOut, "2026-03-01 14:00:10");
    // Channel 0 was also yellow, but it is listed only among the red channels.
    EXPECT_EQ(pass.redChannels, std::vector<int>{0});
    EXPECT_TRUE(pass.yellowChannels.empty());
    const ChannelStats& voltage = pass.channels[1];
    EXPECT_EQ(voltage.yellow + voltage.red, 0u);
    EXPECT_TRUE(voltage.firstOut.empty());
    // Nominal -> yellow high -> red high -> nominal.
    ASSERT_EQ(pass.events.size(), 3u);
    EXPECT_EQ(pass.events[0].time, "2026-03-01 14:00:10");
    EXPECT_EQ(pass.events[1].event.to, ardune::limits::State::RedHigh);
    EXPECT_EQ(pass.events[2].time, "2026-03-01 14:00:30");
}

TEST(PassReport, CsvHoldsTheTableAsTheProgramWritesCsv)
{
    ChannelList list;
    list.AddDerived(1, "Tot\xC3\xA4l", "\xC2\xB5W", ardune::DisplayFormat::General);
    std::vector<TelemetryRecord> records = {MadeRecord("2026-03-01 14:00:00", 0.25, 1e15),
                                            MadeRecord("2026-03-01 14:00:10", 0.5, 1e15)};
    // Slot kChannelCount holds the derived channel d1, the first slot after the 100.
    records[0].Value[ardune::kChannelCount] = 1.5; // d1 once only
    const auto pointers = Pointers(records);
    const PassReport pass = BuildPassReport(pointers, list, nullptr);
    const std::vector<std::string> lines = CsvLines(ReportCsv(pass, list, ','));
    // The column header, one row for each telemetry channel and one for d1.
    ASSERT_EQ(lines.size(), 1u + 101u);
    EXPECT_EQ(lines[0], "channel;name;unit;records;min;max;mean;first;last;yellow;red;first_out");
    // Numbers use the comma as decimal separator; first_out is empty, so the line ends in ';'.
    EXPECT_EQ(lines[1], "0;CPU Current;A;2;0,25;0,5;0,375;0,25;0,5;0;0;");
    EXPECT_EQ(lines[2], "1;CPU Voltage;V;2;1E+15;1E+15;1E+15;1E+15;1E+15;0;0;");
    EXPECT_EQ(lines[4], "3;Payload 3v3 Temp ;\xB0"
                        "C;2;0;0;0;0;0;0;0;");
    // The derived name and unit come out in ISO 8859-1, and only the one record with a value is
    // counted.
    EXPECT_EQ(lines[101], "d1;Tot\xE4l;\xB5W;1;1,5;1,5;1,5;1,5;1,5;0;0;");
    // A pass where a derived channel has no value: empty fields, no ';' at the end.
    records[0].Value[ardune::kChannelCount] = std::numeric_limits<double>::quiet_NaN();
    const PassReport none = BuildPassReport(pointers, list, nullptr);
    // No record has a value, so the count is 0 and the fields from min to last are empty.
    EXPECT_EQ(CsvLines(ReportCsv(none, list, '.'))[101], "d1;Tot\xE4l;\xB5W;0;;;;;;0;0;");
}

TEST(PassReport, NamesTakeTheFirstSuffixFreeForAllThree)
{
    ardune::testing::TempDir dir;
    const std::string folder = dir.path().string();
    // Makes a one-byte file under the name, so that name counts as taken.
    const auto touch = [&](const std::string& name) { std::ofstream(folder + "/" + name) << "x"; };
    const auto reserve = [](const std::string& in, const std::string& base) {
        ReportFiles files;
        std::string error;
        EXPECT_TRUE(ReserveReportFiles(in, base, files, error)) << error;
        return files;
    };
    touch("pass_x.pdf"); // any one of the three takes the name
    // The pdf alone takes pass_x, so all three names move to the -2 suffix.
    const ReportFiles second = reserve(folder, "pass_x");
    EXPECT_EQ(second.html, folder + "/pass_x-2.html");
    EXPECT_EQ(second.pdf, folder + "/pass_x-2.pdf");
    EXPECT_EQ(second.csv, folder + "/pass_x-2.csv");
    // A reservation takes the name for the next writer, before anything is
    // written into it; a dangling link takes a name too.
    std::filesystem::create_symlink(folder + "/nowhere", folder + "/pass_x-3.csv");
    // A trailing '/' on the folder gives the same paths; -2 is reserved and -3 holds the link, so
    // -4 is next.
    const ReportFiles fourth = reserve(folder + "/", "pass_x");
    EXPECT_EQ(fourth.csv, folder + "/pass_x-4.csv");
    // A suffix is skipped whole: the -3 html was not made, only its csv name was taken.
    EXPECT_FALSE(std::filesystem::exists(folder + "/pass_x-3.html"));
    // Another base with none of its names taken gets no suffix.
    EXPECT_EQ(reserve(folder, "pass_y").html, folder + "/pass_y.html");
    // Released: the empty ones go, one with bytes in it stays.
    std::ofstream(fourth.pdf) << "%PDF";
    ReleaseReportFiles(fourth);
    EXPECT_FALSE(std::filesystem::exists(fourth.html));
    EXPECT_TRUE(std::filesystem::exists(fourth.pdf));
    EXPECT_FALSE(std::filesystem::exists(fourth.csv));
    ReportFiles none;
    std::string error;
    // A regular file given as the folder makes the reservation fail with a message.
    EXPECT_FALSE(ReserveReportFiles(folder + "/pass_x.pdf", "pass_z", none, error));
    EXPECT_FALSE(error.empty());
    PassReport unknown;
    unknown.number = 4;
    // With no first time, the name carries the pass number instead.
    EXPECT_EQ(ReportBaseName(unknown), "pass_unknown-time-4");
}

TEST(PassReport, ChartChannelsByNumberOrDerivedId)
{
    ChannelList list;
    list.AddDerived(2, "Field", "nT", ardune::DisplayFormat::General);
    struct Case {
        const char* text;
        std::vector<int> slots;
        std::vector<std::string> unknown;
    };
    // Items are split at commas, with blanks trimmed and empty items dropped; d2 maps to slot
    // kChannelCount + 1, while 100 (past the last channel), the undefined d1 and x are reported as
    // unknown, in their order.
    const Case cases[] = {
        {"45, 46 ,d2", {45, 46, ardune::kChannelCount + 1}, {}},
        {"100,d1,x,,7", {7}, {"100", "d1", "x"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> unknown;
        EXPECT_EQ(ParseReportChannels(c.text, list, unknown), c.slots) << c.text;
        EXPECT_EQ(unknown, c.unknown) << c.text;
    }
    std::vector<std::string> unknown;
    // The default list names 20 channels, all known to the telemetry list.
    EXPECT_EQ(ParseReportChannels(kDefaultReportChannels, ChannelList::Telemetry(), unknown).size(), 20u);
    EXPECT_TRUE(unknown.empty());
}

TEST(PassReport, DurationsAsPeopleSayThem)
{
    // Zero parts are left out: 3600 is just 1 h, and 3600000 is 41 d (3542400 s) and 16 h (57600
    // s).
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 s"},    {59, "59 s"},         {60, "1 min"},         {725, "12 min 5 s"},
        {3600, "1 h"}, {11040, "3 h 4 min"}, {3600000, "41 d 16 h"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DurationText(seconds), text) << seconds;
}

} // namespace
