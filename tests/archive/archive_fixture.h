// SPDX-License-Identifier: MIT
// Small captures and helpers shared by the archive tests.
#pragma once

#include "archive/archive.h"
#include "tests/support/capture_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace ardune::archive::testing {

using capture::Bytes;

// A telemetry frame told apart by `n` (its first channels' raw values).
inline Bytes TelemetryFrame(int n)
{
    capture::TelemetryFields fields;
    fields.raw[1] = n;
    fields.raw[2] = n * 7 + 3;
    fields.raw[10] = n % 200;
    return capture::EncodeTelemetryFrame(fields);
}

// "2026-03-01 00:00:SS" plus `seconds`, for small tests.
inline std::string TimeText(int seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-01 %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// 2026-03-01 00:00:00 UTC in milliseconds.
inline constexpr std::int64_t kMarch1Ms = 1772323200000LL;

inline std::unique_ptr<Archive> OpenOrFail(const std::string& path, const Tuning& tuning = {})
{
    Status status;
    std::unique_ptr<Archive> archive = Archive::Open(path, status, tuning);
    EXPECT_TRUE(status.ok()) << status.message;
    return archive;
}

// The first column of the first row of `sql` on the database at `path`,
// read as another program would (-1: no row).
inline std::int64_t QueryInt(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    EXPECT_NE(value, -1) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

inline ImportCounts ImportOrFail(Archive& archive, const std::string& path, const std::string& sourceName = {})
{
    ImportCounts counts;
    const Status status = archive.ImportFile(path, counts, sourceName);
    EXPECT_TRUE(status.ok()) << status.message;
    return counts;
}

inline std::vector<ArchivedFrame> Telemetry(Archive& archive, std::optional<std::int64_t> from = {},
                                            std::optional<std::int64_t> to = {})
{
    std::vector<ArchivedFrame> frames;
    const Status status = archive.ForEachTelemetry(from, to, [&frames](const ArchivedFrame& frame) {
        frames.push_back(frame);
        return true;
    });
    EXPECT_TRUE(status.ok()) << status.message;
    return frames;
}

inline ArchiveInfo InfoOf(Archive& archive)
{
    ArchiveInfo info;
    const Status status = archive.Info(info);
    EXPECT_TRUE(status.ok()) << status.message;
    return info;
}

// The counts of the archive at `path`, opened as another program would.
inline ArchiveInfo InfoAt(const std::string& path)
{
    const std::unique_ptr<Archive> archive = OpenOrFail(path);
    return archive ? InfoOf(*archive) : ArchiveInfo{};
}

} // namespace ardune::archive::testing
