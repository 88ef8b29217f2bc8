// SPDX-License-Identifier: MIT
// The trend of the derived channels over the mission archive: their values
// record by record, and the summaries of their hours and days (count,
// lowest, highest, sum of the finite values) kept in a cache file of their
// own beside the user's other caches, never in the archive, whose bytes
// depend on no one's derived file. One cache belongs to one archive and to
// one content of the derived file (its channels' expressions, its constants
// and the pass gap: DerivedContentText); another file is another cache.
#pragma once

#include "archive/archive.h"
#include "archive/statement.h"
#include "archive/trend.h"
#include "derived/derived_file.h"
#include "derived/derived_stream.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

namespace ardune {

// What the derived values depend on, as text: the pass gap, each channel's
// id and expression, each constant's name and value, one a line. Names,
// units, formats, comments and the order of lines do not change it (a new
// name keeps the cache).
std::string DerivedContentText(const DerivedFile& file, double passGapMinutes);

// Keeps one cache up to date with one archive and answers the trend's
// questions about the derived channels (archive::ComputedChannels). Hours
// are made again when the frames of an hour changed, and the hours after
// it within the pass gap (their first record's record before may have
// changed). Used by one thread.
class DerivedSummaries : public archive::ComputedChannels {
public:
    DerivedSummaries(const DerivedFile& file, double passGapMinutes);
    ~DerivedSummaries() override;
    DerivedSummaries(const DerivedSummaries&) = delete;
    DerivedSummaries& operator=(const DerivedSummaries&) = delete;

    // Opens (creating it and its folder) the cache at `path`, which
    // remembers `archiveIdentity`: a cache of another archive is emptied.
    archive::Status Open(const std::string& path, const std::string& archiveIdentity);
    bool IsOpen() const { return db_ != nullptr; }

    // The archive may have changed: the next steps look at every hour again.
    void ArchiveChanged() { checked_ = false; }
    // Works for about `budget` on bringing the cache up to date with
    // `archive` (reading its hours, making the changed ones); `more` says
    // whether anything is left to do.
    archive::Status Step(archive::Archive& archive, std::chrono::milliseconds budget, bool& more);
    // Whether the cache is up to date as far as known.
    bool UpToDate() const { return checked_ && stale_.empty(); }
    // The share of the work known so far that is done (0 to 1).
    double Done() const;

    // archive::ComputedChannels
    int ForEachValue(int channel, std::int64_t fromS, std::int64_t toS, const archive::DecodeRecords& decode,
                     const archive::RecordValue& each) override;
    int ForEachSummary(int level, int channel, std::int64_t fromS, std::int64_t toS,
                       const std::function<void(const archive::Summary&)>& each) override;

private:
    // Compares the archive's hours in the next stretch of the check with
    // those the cache made; the changed ones go into stale_.
    archive::Status CheckSome(archive::Archive& archive);
    archive::Status MakeHour(archive::Archive& archive, std::int64_t hour);
    int MakeDay(std::int64_t day);
    int Put(int level, int channel, std::int64_t start, const archive::Summary& summary);
    archive::Status Failed(int code) const;
    void Close();
    void MarkStale(std::int64_t hour);

    DerivedFile file_;
    DerivedStream stream_;
    std::int64_t gapSeconds_;
    std::string path_;
    sqlite3* db_ = nullptr;
    archive::Statement putSummary_, removeSummary_, selectSummary_, sumDay_, selectMade_, putMade_, removeMade_,
        madeExtent_;
    // The check walks from the newest hour back to the oldest.
    bool checked_ = false;
    bool checking_ = false;
    std::int64_t checkFrom_ = 0, checkTo_ = 0; // [from, to): what is left to check
    std::set<std::int64_t> stale_;             // hours to make
    std::int64_t made_ = 0;                    // hours made since the work was last all done
};

} // namespace ardune
