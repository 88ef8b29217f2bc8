// SPDX-License-Identifier: MIT
#include "output/record_lines.h"
#include "output/text_exports.h"

#include "core/limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace {

using ardune::LineStamp;
using ardune::RecordFormat;
using ardune::RecordLines;

ardune::TelemetryRecord At(const std::string& rxTime, double firstValue = 0)
{
    ardune::TelemetryRecord r;
    r.RxTime = rxTime;
    r.Header = "ARDUNE >UI";
    r.Value[0] = firstValue;
    return r;
}

// The time at the end of a line protocol line.
std::int64_t PointTime(const std::string& line)
{
    return std::stoll(line.substr(line.rfind(' ') + 1));
}

TEST(RecordLines, CsvLinesAreTheViewers)
{
    RecordLines lines(RecordFormat::Csv, ',');
    EXPECT_EQ(lines.Header(), ardune::CsvHeaderLine(ardune::ChannelCaptions()));
    const ardune::TelemetryRecord record = At("2026-03-01 14:05:09", 0.5);
    const std::optional<LineStamp> stamp = lines.Stamp(record);
    ASSERT_TRUE(stamp);
    std::string viaLines;
    lines.Append(viaLines, record, *stamp);
    std::string direct;
    ardune::AppendCsvRecordLine(direct, record, ',');
    EXPECT_EQ(viaLines, direct);
    EXPECT_EQ(RecordLines(RecordFormat::JsonLines, '.').Header(), "");
}

// The CSV's derived columns follow the 100 when asked: the name in
// ISO 8859-1, each value in the general number text with the run's decimal
// separator, empty for no value.
TEST(RecordLines, CsvDerivedColumnsWhenAsked)
{
    ardune::ChannelList list;
    list.AddDerived(4, "W\xC3\xA4rme", "", ardune::DisplayFormat::Fixed2); // "Wärme" in UTF-8
    list.AddDerived(2, "Bus Power", "mW", ardune::DisplayFormat::General);
    list.AddDerived(9, "\xCE\x94T", "K", ardune::DisplayFormat::General); // "ΔT": no ISO 8859-1 form
    const std::string hundred = ardune::CsvHeaderLine(ardune::ChannelCaptions());
    const std::string headerStart = hundred.substr(0, hundred.size() - 2);
    EXPECT_EQ(RecordLines(RecordFormat::Csv, ',', list).Header(), hundred) << "not asked";
    EXPECT_EQ(RecordLines(RecordFormat::Csv, ',', ardune::ChannelList(), true).Header(), hundred) << "none defined";

    struct Case {
        char separator;
        double d2, d4, d9;
        const char* columns; // after the 100
    };
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {',', 1.5, kNone, 0.1, "1,5;;0,1;"},
        {'.', 1.5, -2, kNone, "1.5;-2;;"},
        {'.', 1e15, 1.5e-5, 123456789012.5, "1E+15;1.5E-05;123456789012.5;"},
        {',', kNone, kNone, kNone, ";;;"},
    };
    for (const Case& c : cases) {
        RecordLines lines(RecordFormat::Csv, c.separator, list, true);
        EXPECT_EQ(lines.Header(), headerStart + "Bus Power;W\xE4rme;;\r\n");
        ardune::TelemetryRecord record = At("2026-03-01 14:05:09", 0.5);
        record.Value[101] = c.d2;
        record.Value[103] = c.d4;
        record.Value[108] = c.d9;
        std::string line;
        lines.Append(line, record, *lines.Stamp(record));
        std::string hundredLine;
        ardune::AppendCsvRecordLine(hundredLine, record, c.separator);
        EXPECT_EQ(line, hundredLine.substr(0, hundredLine.size() - 2) + c.columns + "\r\n");
    }
}

TEST(RecordLines, JsonAndInfluxCarryTheDerivedChannels)
{
    ardune::ChannelList list;
    list.AddDerived(1, "Bus Power", "mW", ardune::DisplayFormat::General);
    ardune::TelemetryRecord record = At("2026-03-01 14:05:09", 0.5);
    record.Value[100] = 2.5;
    for (const RecordFormat format : {RecordFormat::JsonLines, RecordFormat::Influx}) {
        RecordLines lines(format, ',', list);
        std::string text;
        lines.Append(text, record, *lines.Stamp(record));
        EXPECT_NE(text.find(format == RecordFormat::Influx ? ",bus_power=2.5," : R"(,"bus_power":2.5})"),
                  std::string::npos)
            << text;
    }
}

TEST(RecordLines, JsonNumbersCountEveryRecord)
{
    RecordLines lines(RecordFormat::JsonLines, ',');
    std::string text;
    for (const char* t : {"2026-03-01 14:05:09", "", "garbage"}) {
        const ardune::TelemetryRecord r = At(t, 1.5);
        lines.Append(text, r, *lines.Stamp(r));
    }
    EXPECT_EQ(lines.Skipped(), 0);
    EXPECT_NE(text.find("{\"record\":3,\"rx_time\":\"garbage\",\"rx_time_iso\":null,"), std::string::npos);
    EXPECT_NE(text.find("\"cpu_current\":1.5,"), std::string::npos) << "no regional separator in JSON";
}

TEST(RecordLines, PointsOfOneSecondStayApart)
{
    // Three frames in one second, a second later one, then the first second
    // again (a station's clock stepped back): every point has its own time.
    RecordLines lines(RecordFormat::Influx, '.');
    lines.StartFile("a.kss");
    const char* times[] = {"2026-03-01 14:05:09", "2026-03-01 14:05:09", "2026-03-01 14:05:09",
                           "2026-03-01 14:05:10", "2026-03-01 14:05:09", "not a time"};
    std::vector<std::int64_t> pointTimes;
    for (const char* t : times) {
        const ardune::TelemetryRecord r = At(t);
        if (const auto stamp = lines.Stamp(r)) {
            std::string line;
            lines.Append(line, r, *stamp);
            EXPECT_TRUE(line.starts_with("ardune,file=a.kss,source=ARDUNE ")) << line;
            pointTimes.push_back(PointTime(line));
        }
    }
    const std::int64_t s = 1772373909'000'000'000;
    EXPECT_EQ(pointTimes, (std::vector<std::int64_t>{s, s + 1, s + 2, s + 1'000'000'000, s + 3}));
    EXPECT_EQ(lines.Skipped(), 1);

    // The next file starts again from 0: its tag keeps its points apart, and
    // decoding a file again gives the same points.
    lines.StartFile("b c.kss");
    const ardune::TelemetryRecord r = At(times[0]);
    std::string line;
    lines.Append(line, r, *lines.Stamp(r));
    EXPECT_TRUE(line.starts_with("ardune,file=b\\ c.kss,source=ARDUNE "));
    EXPECT_EQ(PointTime(line), s);
}

TEST(RecordLines, ManySecondsAndBurstsKeepDistinctTimes)
{
    // More distinct seconds than are remembered, each revisited: times stay
    // distinct while the bound holds memory flat.
    RecordLines lines(RecordFormat::Influx, '.');
    lines.StartFile("long.kss");
    std::set<std::int64_t> seen;
    int points = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int second = 0; second < 3000; ++second) {
            char t[32];
            std::snprintf(t, sizeof t, "2026-03-01 %02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
            for (int k = 0; k < 1 + second % 3; ++k) {
                const auto stamp = lines.Stamp(At(t));
                ASSERT_TRUE(stamp);
                seen.insert(stamp->nanoseconds);
                ++points;
            }
        }
    }
    EXPECT_EQ(static_cast<int>(seen.size()), points);
}

TEST(RecordLines, ForgettingSecondsFollowsTheRule)
{
    // Mostly growing times with steps back, over more seconds than are
    // remembered: each point's position is what the rule gives, modelled
    // here with an ordered map: count per second, and beyond 4096 seconds
    // the earliest one other than the current one is forgotten.
    RecordLines lines(RecordFormat::Influx, '.');
    lines.StartFile("steps.kss");
    std::map<std::int64_t, std::int64_t> model;
    std::mt19937 rng(15);
    std::int64_t second = 0;
    for (int i = 0; i < 20000; ++i) {
        const unsigned roll = rng() % 10;
        const std::int64_t t = roll < 6   ? ++second
                               : roll < 8 ? second
                                          : std::max<std::int64_t>(0, second - rng() % 5000);
        char text[32];
        std::snprintf(text, sizeof text, "2026-03-%02d %02d:%02d:%02d", 1 + static_cast<int>(t / 86400),
                      static_cast<int>(t / 3600 % 24), static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
        const std::int64_t position = model[t]++;
        if (model.size() > 4096)
            model.erase(model.begin()->first == t ? std::next(model.begin()) : model.begin());
        const auto stamp = lines.Stamp(At(text));
        ASSERT_TRUE(stamp);
        ASSERT_EQ(stamp->nanoseconds, (1772323200 + t) * 1'000'000'000 + position) << "record " << i;
    }
}

TEST(RecordLines, LinesStayWithinTheirRoom)
{
    // The batches' lines are written in place, each in the room its record
    // asks for: texts escaped to their longest form, the most receptions,
    // numbers of the longest texts and every channel out of limits. Nothing
    // is written past the room, and the line is Append's.
    ardune::TelemetryRecord r = At(std::string(300, '\x01'));
    r.Header = std::string(6, '\x85') + ">UI";
    r.Call0 = std::string(200, '"');
    r.Call1 = std::string(200, '\x9F');
    r.Call2 = std::string(200, ',');
    for (int i = 0; i < ardune::kMaxReceptions; ++i)
        r.Receptions.push_back({i % 2 == 0 ? ardune::SourceKind::Station : ardune::SourceKind::File,
                                std::string(300, i % 4 == 0 ? '\x01' : '\x85'), std::string(100, '\\')});
    r.ReceptionCount = std::numeric_limits<int>::max();
    const double longest[] = {-1.2345678901234567e-300,
                              -std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::denorm_min(),
                              -123456789012345.67,
                              -0.00012345678901234567,
                              std::numeric_limits<double>::quiet_NaN()};
    for (std::size_t ch = 0; ch < r.Value.size(); ++ch)
        r.Value[ch] = longest[ch % std::size(longest)];
    const ardune::limits::LimitTable limits = [] {
        ardune::limits::LimitTable table;
        for (auto& channel : table.channels)
            channel = ardune::limits::ChannelLimits{1e300, 1e301, 1e302, 1e303};
        return table;
    }();
    struct Case {
        RecordFormat format;
        bool limits;
    };
    for (const Case c : {Case{RecordFormat::Csv, false}, Case{RecordFormat::JsonLines, false},
                         Case{RecordFormat::JsonLines, true}, Case{RecordFormat::Influx, false}}) {
        RecordLines lines(c.format, ',');
        if (c.limits)
            lines.SetLimits(&limits);
        lines.StartFile(std::string(300, ' '));
        ardune::TelemetryRecord stamped = r;
        stamped.RxTime = "2026-03-01 14:05:09"; // the line protocol needs a time; the others take r's
        const std::optional<LineStamp> stamp = lines.Stamp(stamped);
        ASSERT_TRUE(stamp);
        const ardune::TelemetryRecord& record = c.format == RecordFormat::Influx ? stamped : r;
        const std::size_t room = lines.Room(record, *stamp);
        constexpr char kGuard = '\xAA';
        std::string buffer(room + 256, kGuard);
        const char* end = lines.Write(buffer.data(), record, *stamp);
        const std::string_view written(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
        EXPECT_EQ(std::count(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(), kGuard), 256)
            << static_cast<int>(c.format);
        std::string appended = "before";
        lines.Append(appended, record, *stamp);
        EXPECT_EQ(appended, "before" + std::string(written)) << static_cast<int>(c.format);
        EXPECT_EQ(written.find('\n'), written.size() - 1) << static_cast<int>(c.format);
        if (c.limits) {
            EXPECT_NE(written.find("\"limits\":{"), std::string_view::npos);
        }
    }
}

} // namespace
