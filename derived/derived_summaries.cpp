// SPDX-License-Identifier: MIT
#include "derived/derived_summaries.h"

#include "archive/schema.h"
#include "archive/trend_summaries.h"
#include "core/utc_time.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace ardune {

namespace {

using archive::kDayLevel;
using archive::kHourLevel;
using archive::kStretchSeconds;
using archive::StretchStart;
using archive::Summary;

// The lengths in seconds of an hour stretch and a day stretch, taken from the archive's levels.
constexpr std::int64_t kHour = kStretchSeconds[kHourLevel];
constexpr std::int64_t kDay = kStretchSeconds[kDayLevel];
// The archive's hours are compared with the cache's this many at a time.
constexpr std::int64_t kCheckSeconds = kDay;

// meta holds the identity of the archive the cache was made from. summary holds one row per level,
// channel slot and stretch start. made holds the hour print (record count, ids and times) that
// each hour's summaries were made from, which CheckSome compares with the archive's current
// prints.
constexpr const char* kCacheSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS summary(level INTEGER NOT NULL, channel INTEGER NOT NULL, start INTEGER NOT NULL,
                                   count INTEGER NOT NULL, min REAL NOT NULL, max REAL NOT NULL, sum REAL NOT NULL,
                                   PRIMARY KEY(level, channel, start)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS made(start INTEGER PRIMARY KEY, count INTEGER NOT NULL, ids INTEGER NOT NULL,
                                times INTEGER NOT NULL);
)";

// to_chars gives the shortest text that reads back as the same double, whatever the locale, and 64
// characters hold any double.
std::string NumberText(double value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// Adds a finite value to a summary.
void Take(Summary& summary, double value)
{
    if (!std::isfinite(value))
        return;
    // The post-increment tests the old count, so the first finite value sets both min and max.
    if (summary.count++ == 0) {
        summary.min = summary.max = value;
    } else {
        summary.min = std::min(summary.min, value);
        summary.max = std::max(summary.max, value);
    }
    summary.sum += value;
}

} // namespace

// Only ids, expressions, constants and the pass gap go into the text; names, units and formats do
// not. The lines are sorted, so files that differ only in the order of channels or constants give
// the same text. The gap line stays first.
std::string DerivedContentText(const DerivedFile& file, double passGapMinutes)
{
    std::vector<std::string> lines;
    for (const DerivedChannel& channel : file.channels)
        lines.push_back("d" + std::to_string(channel.id) + " " + channel.expression);
    for (const auto& [name, value] : file.constants)
        lines.push_back("const " + name + " " + NumberText(value));
    std::ranges::sort(lines);
    std::string text = "gap " + NumberText(passGapMinutes) + "\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// stream_ is built from the member file_, not the argument, so file_ must be declared before
// stream_. The gap is rounded up to whole seconds: 2.5 minutes gives 150, and 0.01 minutes gives
// 1.
DerivedSummaries::DerivedSummaries(const DerivedFile& file, double passGapMinutes)
    : file_(file), stream_(file_, passGapMinutes),
      gapSeconds_(static_cast<std::int64_t>(std::ceil(passGapMinutes * 60)))
{}

DerivedSummaries::~DerivedSummaries()
{
    Close();
}

// Close runs again from the destructor after a failed Open has closed; db_ is set to null so the
// connection is not closed twice.
void DerivedSummaries::Close()
{
    for (archive::Statement* statement : {&putSummary_, &removeSummary_, &selectSummary_, &sumDay_, &selectMade_,
                                          &putMade_, &removeMade_, &madeExtent_})
        statement->Finalize();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

archive::Status DerivedSummaries::Failed(int code) const
{
    return archive::DbStatus(path_, db_, code);
}

// The folder is created, the database opened and tuned, the schema made and every statement
// prepared. Each step runs only while the steps before it succeeded. Then the cache is emptied if
// it belongs to another archive.
archive::Status DerivedSummaries::Open(const std::string& path, const std::string& archiveIdentity)
{
    path_ = path;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    if (error)
        return {path + ": cannot write (" + error.message() + ")"};
    // NOMUTEX leaves the connection unguarded, so it must be used by one thread at a time.
    int code =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(db_, archive::BusyTimeoutMs());
        // A cache: what a crash of the machine costs is making it again
        // (a cache that cannot be read is made anew), where waiting for the
        // disk at each commit would hold up the window's queries.
        code = archive::Exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF");
    }
    if (code == SQLITE_OK)
        code = archive::Exec(db_, kCacheSchema);
    const std::pair<archive::Statement*, const char*> all[] = {
        {&putSummary_, "INSERT OR REPLACE INTO summary(level, channel, start, count, min, max, sum) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&removeSummary_, "DELETE FROM summary WHERE level=?1 AND channel=?2 AND start=?3"},
        {&selectSummary_, "SELECT start, count, min, max, sum FROM summary "
                          "WHERE level=?1 AND channel=?2 AND start>=?3 AND start<?4 ORDER BY start"},
        {&sumDay_, "SELECT sum(count), min(min), max(max), sum(sum) FROM summary "
                   "WHERE level=0 AND channel=?1 AND start>=?2 AND start<?3"},
        {&selectMade_, "SELECT start, count, ids, times FROM made WHERE start>=?1 AND start<?2"},
        {&putMade_, "INSERT OR REPLACE INTO made(start, count, ids, times) VALUES(?1, ?2, ?3, ?4)"},
        {&removeMade_, "DELETE FROM made WHERE start=?1"},
        {&madeExtent_, "SELECT min(start), max(start) FROM made"},
    };
    for (const auto& [statement, sql] : all) {
        if (code == SQLITE_OK)
            code = statement->Prepare(db_, sql);
    }
    // Another archive at this path (made anew): nothing of the cache holds.
    archive::Statement identity;
    std::string known;
    if (code == SQLITE_OK)
        code = identity.Prepare(db_, "SELECT value FROM meta WHERE key='archive'");
    if (code == SQLITE_OK) {
        // ForOneRow gives SQLITE_ROW when the row exists and SQLITE_DONE when it does not; with no
        // row, known stays empty.
        code = identity.ForOneRow([&] { known = identity.Text(0); });
        code = code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
    }
    // An identity that differs from the stored one removes every summary and made print, then
    // stores the new identity.
    if (code == SQLITE_OK && known != archiveIdentity) {
        archive::Statement put;
        code = archive::Exec(db_, "DELETE FROM summary; DELETE FROM made");
        if (code == SQLITE_OK)
            code = put.Prepare(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('archive', ?1)");
        if (code == SQLITE_OK)
            code = put.Bind(1, std::string_view(archiveIdentity)).Run() == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    // Any failure closes the connection, leaving db_ null, so Step and ForEachSummary then do
    // nothing.
    if (code != SQLITE_OK) {
        archive::Status status = Failed(code);
        Close();
        return status;
    }
    return {};
}

// The share of hours made out of those made plus those still stale, and 0 until the check is over.
// For example, 3 made and 1 stale gives 0.75. Nothing to make gives 1.
double DerivedSummaries::Done() const
{
    if (!checked_)
        return 0;
    const auto total = made_ + static_cast<std::int64_t>(stale_.size());
    return total == 0 ? 1.0 : static_cast<double>(made_) / static_cast<double>(total);
}

// The last hour marked is the one holding second hour + kHour - 1 + gapSeconds_, the last second
// whose previous record could lie in this hour. With a 600 s gap that also marks the next hour;
// with no gap it marks only this one.
void DerivedSummaries::MarkStale(std::int64_t hour)
{
    // The hours after it within the pass gap: the record before their first
    // may be another now.
    for (std::int64_t h = hour; h <= StretchStart(kHourLevel, hour + kHour - 1 + gapSeconds_); h += kHour)
        stale_.insert(h);
}

// The first call sets the span to check; each call then compares at most one day of it, going back
// from checkTo_ toward checkFrom_.
archive::Status DerivedSummaries::CheckSome(archive::Archive& archive)
{
    if (!checking_) {
        // The span of both: the archive's records and the hours made.
        archive::TrendExtent extent;
        if (archive::Status status = archive.Extent(extent); !status.ok())
            return status;
        std::optional<std::int64_t> first, last;
        if (extent.firstMs && extent.lastMs) {
            first = FloorSeconds(*extent.firstMs);
            last = FloorSeconds(*extent.lastMs);
        }
        // The span covers both the archive's records and the hours made before, so made hours
        // outside the archive's span are checked as well.
        const int code = madeExtent_.ForOneRow([&] {
            if (madeExtent_.IsNull(0))
                return;
            first = std::min(first.value_or(INT64_MAX), madeExtent_.Int(0));
            last = std::max(last.value_or(INT64_MIN), madeExtent_.Int(1));
        });
        // An aggregate always yields one row (NULLs when made is empty), so anything but
        // SQLITE_ROW is a failure.
        if (code != SQLITE_ROW)
            return Failed(code);
        // With neither records nor made hours there is nothing to check, and nothing becomes
        // stale.
        if (!first) {
            checked_ = true;
            return {};
        }
        checking_ = true;
        checkFrom_ = StretchStart(kHourLevel, *first);
        // checkTo_ is exclusive: one hour past the start of the last hour.
        checkTo_ = StretchStart(kHourLevel, *last) + kHour;
    }
    // The window ends at checkTo_ and starts kCheckSeconds earlier, but never before checkFrom_.
    const std::int64_t from = std::max(checkFrom_, checkTo_ - kCheckSeconds);
    std::map<std::int64_t, archive::HourPrint> made;
    const int code = selectMade_.Bind(1, from).Bind(2, checkTo_).ForEachRow([&] {
        made[selectMade_.Int(0)] = {selectMade_.Int(0), selectMade_.Int(1), selectMade_.Int(2), selectMade_.Int(3)};
    });
    if (code != SQLITE_OK)
        return Failed(code);
    // An archive hour with no made print, or a different one, is stale. Each match is removed from
    // the map, so what is left is made hours that have no records now.
    archive::Status status = archive.HourPrints(from, checkTo_, [&](const archive::HourPrint& print) {
        const auto it = made.find(print.start);
        if (it == made.end() || !(it->second == print))
            MarkStale(print.start);
        if (it != made.end())
            made.erase(it);
    });
    if (!status.ok())
        return status;
    // Made once, without records now.
    for (const auto& [hour, print] : made)
        MarkStale(hour);
    // The next call continues just before this window, and checking ends once the window reaches
    // checkFrom_.
    checkTo_ = from;
    if (checkTo_ <= checkFrom_) {
        checking_ = false;
        checked_ = true;
    }
    return {};
}

// A summary with no values deletes its row instead of storing a zero count with meaningless min
// and max.
int DerivedSummaries::Put(int level, int channel, std::int64_t start, const Summary& summary)
{
    int code;
    if (summary.count == 0) {
        code = removeSummary_.Bind(1, level).Bind(2, channel).Bind(3, start).Run();
    } else {
        putSummary_.Bind(1, level).Bind(2, channel).Bind(3, start).Bind(4, summary.count);
        code = putSummary_.Bind(5, summary.min).Bind(6, summary.max).Bind(7, summary.sum).Run();
    }
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

archive::Status DerivedSummaries::MakeHour(archive::Archive& archive, std::int64_t hour)
{
    // What the hour is before its records are read: should frames come
    // meanwhile, the print made is older than the values and the next
    // check makes the hour again.
    archive::HourPrint print{hour, 0, 0, 0};
    // print stays at a count of 0 when the archive reports no print for the hour.
    if (archive::Status status =
            archive.HourPrints(hour, hour + kHour, [&](const archive::HourPrint& p) { print = p; });
        !status.ok())
        return status;
    std::array<Summary, kMaxDerivedChannels> summaries{};
    int code = SQLITE_OK;
    if (print.count > 0) {
        std::array<bool, kMaxDerivedChannels> wanted{};
        for (const DerivedChannel& channel : file_.channels)
            wanted[static_cast<std::size_t>(channel.id - 1)] = true;
        TelemetryRecord record;
        // After Reset the first record read starts a pass. Records within the gap before the hour
        // only feed the stream, so that the hour's first record can have its pN.
        stream_.Reset();
        archive::Status status = archive.ForEachTimedValues(
            hour - gapSeconds_, hour + kHour - 1,
            [&](std::int64_t, std::int64_t seconds, const std::array<double, kChannelCount>& values) {
                record.RxTime = UtcText(seconds);
                std::ranges::copy(values, record.Value.begin());
                stream_.Feed(record);
                if (seconds < hour)
                    return;
                for (std::size_t k = 0; k < wanted.size(); ++k) {
                    if (wanted[k])
                        Take(summaries[k], record.Value[kChannelCount + k]);
                }
            });
        if (!status.ok())
            return status;
    }
    // Every channel is put even with a count of 0, so a channel that has no values now loses its
    // old row.
    for (const DerivedChannel& channel : file_.channels) {
        Summary& summary = summaries[static_cast<std::size_t>(channel.id - 1)];
        if ((code = Put(kHourLevel, kChannelCount + channel.id - 1, hour, summary)) != SQLITE_OK)
            return Failed(code);
    }
    // An hour with no records drops its made row, so the next check does not find it as left over.
    code = print.count == 0 ? removeMade_.Bind(1, hour).Run()
                            : putMade_.Bind(1, hour).Bind(2, print.count).Bind(3, print.ids).Bind(4, print.times).Run();
    return code == SQLITE_DONE ? archive::Status{} : Failed(code);
}

int DerivedSummaries::MakeDay(std::int64_t day)
{
    for (const DerivedChannel& channel : file_.channels) {
        const int slot = kChannelCount + channel.id - 1;
        Summary summary;
        // SumDayOfHours answers SQLITE_ROW on success; the day row is the sum of the hour rows
        // stored within the day.
        if (const int code = archive::SumDayOfHours(sumDay_, slot, day, summary); code != SQLITE_ROW)
            return code;
        if (const int put = Put(kDayLevel, slot, day, summary); put != SQLITE_OK)
            return put;
    }
    return SQLITE_OK;
}

// Work is bounded by budget: the check runs first, then stale hours are made in one transaction,
// then their days are summed again. more reports whether work remains.
archive::Status DerivedSummaries::Step(archive::Archive& archive, std::chrono::milliseconds budget, bool& more)
{
    more = false;
    if (!db_)
        return {};
    const auto end = std::chrono::steady_clock::now() + budget;
    // The check first: it reads a few rows an hour, and knowing all that
    // is to be made gives the share done.
    while (!checked_ && std::chrono::steady_clock::now() < end) {
        if (archive::Status status = CheckSome(archive); !status.ok())
            return status;
    }
    if (checked_ && !stale_.empty()) {
        archive::Transaction transaction(db_);
        if (const int code = transaction.Begin(); code != SQLITE_OK)
            return Failed(code);
        std::set<std::int64_t> days;
        // The newest first: what came last is what one looks at.
        while (!stale_.empty() && std::chrono::steady_clock::now() < end) {
            // The largest start is the newest hour.
            const std::int64_t hour = *stale_.rbegin();
            if (archive::Status status = MakeHour(archive, hour); !status.ok())
                return status;
            // An hour is taken off stale_ only after MakeHour succeeds, so one that failed stays
            // stale.
            stale_.erase(hour);
            days.insert(StretchStart(kDayLevel, hour));
            ++made_;
        }
        // Days are summed after all hours of the batch because each day row sums the hour rows.
        for (const std::int64_t day : days) {
            if (const int code = MakeDay(day); code != SQLITE_OK)
                return Failed(code);
        }
        if (const int code = transaction.Commit(); code != SQLITE_OK)
            return Failed(code);
    }
    more = !UpToDate();
    // made_ is cleared once everything is made, so Done counts the next round from zero.
    if (!more)
        made_ = 0;
    return {};
}

int DerivedSummaries::ForEachValue(int channel, std::int64_t fromS, std::int64_t toS,
                                   const archive::DecodeRecords& decode, const archive::RecordValue& each)
{
    // Only derived slots are computed here; any other channel, or a missing decoder, yields
    // nothing and SQLITE_OK.
    if (!decode || channel < kChannelCount || channel >= kAllChannelCount)
        return SQLITE_OK;
    TelemetryRecord record;
    stream_.Reset();
    const auto slot = static_cast<std::size_t>(channel);
    // From the pass gap before: the record before the first.
    return decode(fromS - gapSeconds_, toS,
                  [&](std::int64_t id, std::int64_t seconds, const std::array<double, kChannelCount>& values) {
                      record.RxTime = UtcText(seconds);
                      std::ranges::copy(values, record.Value.begin());
                      stream_.Feed(record);
                      // NaN values, where a channel has none, are not passed to each.
                      if (seconds >= fromS && std::isfinite(record.Value[slot]))
                          each(id, seconds, record.Value[slot]);
                  });
}

int DerivedSummaries::ForEachSummary(int level, int channel, std::int64_t fromS, std::int64_t toS,
                                     const std::function<void(const Summary&)>& each)
{
    // Without an open cache there are no summaries, and each is never called.
    if (!db_)
        return SQLITE_OK;
    return selectSummary_.Bind(1, level).Bind(2, channel).Bind(3, fromS).Bind(4, toS).ForEachRow([&] {
        each({selectSummary_.Int(0), selectSummary_.Int(1), selectSummary_.Real(2), selectSummary_.Real(3),
              selectSummary_.Real(4)});
    });
}

} // namespace ardune
