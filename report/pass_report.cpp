// SPDX-License-Identifier: MIT
#include "report/pass_report.h"

#include "core/passes.h"
#include "core/utc_time.h"
#include "core/utf8_text.h"
#include "text/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ardune::report {
namespace {

// Where a reception came from, as the summary names it.
std::string SourceName(const Reception& reception)
{
    // A file reception without a source name was read from standard input.
    if (reception.kind == SourceKind::File && reception.source.empty())
        return "standard input";
    return reception.source;
}

// The source call: the first six characters of a record's header, without
// the blanks that pad a shorter call.
std::string SourceCall(const std::string& header)
{
    // On a header shorter than six characters substr keeps the whole header; trailing spaces and
    // NULs are then stripped, so "AB1C  " gives "AB1C".
    std::string call = header.substr(0, 6);
    while (!call.empty() && (call.back() == ' ' || call.back() == '\0'))
        call.pop_back();
    return call;
}

void AddSources(const TelemetryRecord& record, std::vector<std::string>& sources)
{
    // A linear search keeps sources in first-heard order and drops names already listed.
    for (const Reception& r : record.Receptions) {
        std::string name = SourceName(r);
        if (std::find(sources.begin(), sources.end(), name) == sources.end())
            sources.push_back(std::move(name));
    }
}

// The median spacing of the readable times and the spacings over twice it.
void FindGaps(std::span<const TelemetryRecord* const> records, PassReport& pass)
{
    struct Timed {
        std::int64_t seconds;
        const std::string* text;
    };
    std::vector<Timed> times;
    // Records whose reception time UtcSeconds cannot read are left out of the first and last
    // times, the duration and the gaps alike.
    for (const TelemetryRecord* r : records)
        if (const std::optional<std::int64_t> s = UtcSeconds(r->RxTime))
            times.push_back({*s, &r->RxTime});
    // stable_sort keeps records of the same second in their input order.
    std::stable_sort(times.begin(), times.end(), [](const Timed& a, const Timed& b) { return a.seconds < b.seconds; });
    if (times.empty())
        return;
    // First, last and duration come from the sorted times, not the record order, so out-of-order
    // receptions still give a duration of zero or more.
    pass.firstTime = *times.front().text;
    pass.lastTime = *times.back().text;
    pass.durationSeconds = times.back().seconds - times.front().seconds;
    if (times.size() < 2)
        return;
    std::vector<std::int64_t> spacings;
    // spacings[i] lies between times[i] and times[i + 1]; the gap loop relies on this pairing to
    // name both ends of a gap.
    for (std::size_t i = 1; i < times.size(); ++i)
        spacings.push_back(times[i].seconds - times[i - 1].seconds);
    std::vector<std::int64_t> sorted = spacings;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // An odd count takes the middle spacing, an even one the mean of the two middle ones: spacings
    // 10, 60, 10, 30 sort to 10, 10, 30, 60, the median is (10 + 30) / 2 = 20, and the 60 is a gap
    // because it exceeds 40.
    const double median = n % 2 ? static_cast<double>(sorted[n / 2])
                                : (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2])) / 2;
    pass.medianSpacingSeconds = median;
    if (median <= 0) // records of one second: no spacing to measure gaps by
        return;
    for (std::size_t i = 0; i < spacings.size(); ++i)
        if (static_cast<double>(spacings[i]) > 2 * median)
            pass.gaps.push_back({*times[i].text, *times[i + 1].text, spacings[i]});
}

void AddValue(ChannelStats& stats, double value, const std::string& time, limits::State state)
{
    // NaN and infinite values are skipped entirely: not counted, not in min or max, and not
    // checked against limits.
    if (!std::isfinite(value))
        return;
    // The first finite value seeds min, max and first, so the 0 defaults never enter them.
    if (stats.records == 0) {
        stats.min = stats.max = stats.first = value;
        stats.mean = 0;
    }
    ++stats.records;
    stats.min = std::min(stats.min, value);
    stats.max = std::max(stats.max, value);
    stats.mean += value; // the sum until Finish
    stats.last = value;
    const limits::Severity severity = limits::SeverityOf(state);
    if (severity == limits::Severity::Nominal)
        return;
    // A record adds to red or to yellow, never both; firstOut is set once, at the first
    // out-of-limits record of either colour, even when its time text is empty.
    ++(severity == limits::Severity::Red ? stats.red : stats.yellow);
    if (!stats.firstOutFound) {
        stats.firstOutFound = true;
        stats.firstOut = time;
    }
}

void AddField(std::string& line, std::string_view field)
{
    line += ';';
    line += field;
}

std::string NumberField(const ChannelStats& stats, double value, char separator)
{
    // A channel without any finite value gives an empty field instead of the zeros its stats hold.
    return stats.records == 0 ? std::string() : GeneralNumberText(value, separator);
}

} // namespace

std::vector<PassSpan> SplitPasses(std::span<const TelemetryRecord* const> records, double gapMinutes)
{
    std::vector<PassSpan> passes;
    PassSplitter splitter(gapMinutes);
    // Every record goes to the splitter in order; a pass start closes the previous span at i, and
    // any records before the first start belong to no span.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (splitter.StartsPass(records[i]->RxTime)) {
            if (!passes.empty())
                passes.back().end = i;
            passes.push_back({i, i});
        }
    }
    // The last pass runs to the end of the records.
    if (!passes.empty())
        passes.back().end = records.size();
    return passes;
}

PassReport BuildPassReport(std::span<const TelemetryRecord* const> records, const ChannelList& list,
                           const limits::LimitTable* table, int number)
{
    PassReport pass;
    pass.number = number;
    pass.records = records.size();
    pass.channels.resize(list.size());
    // The stats follow list order, and each keeps its slot for indexing TelemetryRecord::Value.
    for (std::size_t c = 0; c < list.size(); ++c)
        pass.channels[c].slot = list[c].index;
    limits::EventTracker tracker(table);
    std::vector<limits::Event> events;
    for (const TelemetryRecord* r : records) {
        // The satellite is the call of the first record whose header yields a non-empty one.
        if (pass.satellite.empty())
            pass.satellite = SourceCall(r->Header);
        // A record with zero receptions still counts as one frame; a record heard 3 times adds 3
        // frames and 2 merged copies.
        const std::int64_t heard = std::max<std::int64_t>(r->ReceptionCount, 1);
        pass.frames += heard;
        pass.mergedCopies += heard - 1;
        AddSources(*r, pass.sources);
        for (ChannelStats& stats : pass.channels) {
            const double value = r->Value[static_cast<std::size_t>(stats.slot)];
            // Without a table every value counts as Nominal, so no yellow or red counts arise.
            AddValue(stats, value, r->RxTime, table ? table->StateOf(stats.slot, value) : limits::State::Nominal);
        }
        // The tracker sees the records of the pass in order, so each event's record index is a
        // position in `records`.
        if (table)
            tracker.Feed(*r, events);
    }
    // Turns the running sum into the mean; red outranks yellow, so a channel with both is listed
    // only as red.
    for (ChannelStats& stats : pass.channels) {
        if (stats.records > 0)
            stats.mean /= static_cast<double>(stats.records);
        if (stats.red > 0)
            pass.redChannels.push_back(stats.slot);
        else if (stats.yellow > 0)
            pass.yellowChannels.push_back(stats.slot);
    }
    // e.record indexes `records`, which gives each event the time of the record that started it.
    for (const limits::Event& e : events)
        pass.events.push_back({records[e.record]->RxTime, e});
    // The gap pass fills firstTime, lastTime, the duration and the median spacing, apart from the
    // channel stats.
    FindGaps(records, pass);
    return pass;
}

std::string ReportBaseName(const PassReport& pass)
{
    if (pass.firstTime.empty())
        return "pass_unknown-time-" + std::to_string(pass.number);
    std::string name = "pass_" + pass.firstTime;
    for (char& c : name) {
        // Spaces and the 'T' of an ISO time become '_' and colons become '-'.
        if (c == ' ' || c == 'T')
            c = '_';
        else if (c == ':')
            c = '-';
    }
    return name;
}

bool ReserveReportFiles(const std::string& folder, const std::string& base, ReportFiles& files, std::string& error)
{
    // A '/' is added only when missing; an empty folder gives names relative to the working
    // directory.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // The loop ends only by a return: success with all three files, or a failure other than a name
    // already taken.
    for (int n = 1;; ++n) {
        const std::string name = prefix + base + (n == 1 ? std::string() : "-" + std::to_string(n));
        files = ReportFiles{name + ".html", name + ".pdf", name + ".csv"};
        int made = 0;
        // reason holds the errno of this round's first failed open.
        int reason = 0;
        for (const std::string* path : {&files.html, &files.pdf, &files.csv}) {
            // O_EXCL: a name taken, by a file or a link (dangling or not), is
            // never opened, and two writers never both get it.
            const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            // A failed open ends this round; a file that opened is closed at once and left empty
            // for the report writers.
            if (fd < 0) {
                reason = errno;
                break;
            }
            ::close(fd);
            ++made;
        }
        if (made == 3)
            return true;
        // Files made this round before the failure are removed, so a failed round keeps none of
        // its names.
        const std::string* taken[] = {&files.html, &files.pdf, &files.csv};
        for (int i = 0; i < made; ++i)
            ::unlink(taken[i]->c_str());
        // EEXIST only means the name is taken, so the next suffix is tried; any other error ends
        // the search with the system's text.
        if (reason != EEXIST) {
            error = std::strerror(reason);
            return false;
        }
    }
}

void ReleaseReportFiles(const ReportFiles& files)
{
    for (const std::string* path : {&files.html, &files.pdf, &files.csv}) {
        // lstat does not follow links, so only a regular file still at size 0 is removed; a
        // written report or anything put in its place is kept.
        struct stat there {};
        if (::lstat(path->c_str(), &there) == 0 && S_ISREG(there.st_mode) && there.st_size == 0)
            ::unlink(path->c_str());
    }
}

std::string ReportCsv(const PassReport& pass, const ChannelList& list, char separator)
{
    std::string out = "channel;name;unit;records;min;max;mean;first;last;yellow;red;first_out\r\n";
    // Rows stop at the shorter of the list and the stats, so extra list channels get no line.
    for (std::size_t c = 0; c < list.size() && c < pass.channels.size(); ++c) {
        const ListedChannel& channel = list[c];
        const ChannelStats& s = pass.channels[c];
        std::string line = channel.id;
        // The caption is already Latin-1; the unit is converted from UTF-8 here.
        AddField(line, channel.captionLatin1);
        AddField(line, Utf8ToLatin1(channel.unit));
        AddField(line, std::to_string(s.records));
        AddField(line, NumberField(s, s.min, separator));
        AddField(line, NumberField(s, s.max, separator));
        AddField(line, NumberField(s, s.mean, separator));
        AddField(line, NumberField(s, s.first, separator));
        AddField(line, NumberField(s, s.last, separator));
        AddField(line, std::to_string(s.yellow));
        AddField(line, std::to_string(s.red));
        AddField(line, s.firstOut);
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string DurationText(std::int64_t seconds)
{
    // A negative duration shows as "0 s".
    const std::int64_t s = std::max<std::int64_t>(seconds, 0);
    const auto part = [](std::int64_t n, const char* unit) { return std::to_string(n) + " " + unit; };
    // Only the two largest units appear, and a zero smaller part is omitted: 3725 s is 1 h and 125
    // s, shown as "1 h 2 min" with the 5 s dropped, and 120 s is "2 min".
    if (s < 60)
        return part(s, "s");
    if (s < 3600)
        return part(s / 60, "min") + (s % 60 ? " " + part(s % 60, "s") : "");
    if (s < 86400)
        return part(s / 3600, "h") + (s % 3600 / 60 ? " " + part(s % 3600 / 60, "min") : "");
    return part(s / 86400, "d") + (s % 86400 / 3600 ? " " + part(s % 86400 / 3600, "h") : "");
}

std::vector<int> ParseReportChannels(std::string_view text, const ChannelList& list, std::vector<std::string>& unknown)
{
    std::vector<int> slots;
    while (!text.empty()) {
        // With no comma left the whole rest is the last item and text becomes empty, which ends
        // the loop.
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        // "45, ,d2" yields "45", "" and "d2"; the blank item is skipped.
        if (item.empty())
            continue;
        // Items keep their given order and duplicates; unknown items are stored trimmed.
        if (const ListedChannel* channel = list.Find(item))
            slots.push_back(channel->index);
        else
            unknown.emplace_back(item);
    }
    return slots;
}

} // namespace ardune::report
