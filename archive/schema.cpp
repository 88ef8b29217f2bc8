// SPDX-License-Identifier: MIT
#include "archive/schema.h"

#include "archive/statement.h"

#include <cstring>
#include <filesystem>

namespace ardune::archive {

namespace {

// Version 1: sources, frames (bytes once, found by a 64-bit hash) and
// receptions. A reception's time is its UTC seconds since 1970 (integer)
// when its text is their "YYYY-MM-DD HH:MM:SS", else its text as read ('' =
// none) with its UTC value in utc where it parses. A frame is found by the
// top 32 bits of a 64-bit hash of its bytes, then by its bytes.
constexpr const char* kSchema1 = R"(
CREATE TABLE source(id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, name TEXT NOT NULL, UNIQUE(kind, name));
CREATE TABLE frame(id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, telemetry INTEGER NOT NULL, bytes BLOB NOT NULL);
CREATE INDEX frame_hash ON frame(hash);
CREATE TABLE reception(frame_id INTEGER NOT NULL, source_id INTEGER NOT NULL, time NOT NULL, utc INTEGER,
                       PRIMARY KEY(frame_id, source_id, time)) WITHOUT ROWID;
)";

// Version 2: each frame keeps its earliest reception time, indexed, for time
// ranges and trends; a view gives every reception with its text and UTC.
constexpr const char* kMigrate1To2 = R"(
ALTER TABLE frame ADD COLUMN first_utc INTEGER;
UPDATE frame SET first_utc = (SELECT min(CASE WHEN typeof(time)='integer' THEN time ELSE utc END)
                              FROM reception WHERE frame_id=frame.id);
CREATE INDEX frame_time ON frame(first_utc) WHERE telemetry=1;
CREATE VIEW receptions AS
  SELECT r.frame_id, s.kind AS source_kind, s.name AS source,
         CASE WHEN typeof(r.time)='integer' THEN strftime('%Y-%m-%d %H:%M:%S', r.time, 'unixepoch')
              ELSE r.time END AS time_text,
         CASE WHEN typeof(r.time)='integer' THEN r.time ELSE r.utc END AS utc
  FROM reception r JOIN source s ON s.id=r.source_id;
)";

struct Header {
    int applicationId = 0;
    int userVersion = 0;
    int objects = 0;
};

int ReadInt(sqlite3* db, const char* sql, int& value)
{
    Statement statement;
    int code = statement.Prepare(db, sql);
    if (code != SQLITE_OK)
        return code;
    code = statement.Step();
    if (code == SQLITE_ROW)
        value = static_cast<int>(statement.Int(0));
    return code == SQLITE_ROW ? SQLITE_OK : code;
}

int ReadHeader(sqlite3* db, Header& header)
{
    int code = ReadInt(db, "PRAGMA application_id", header.applicationId);
    if (code == SQLITE_OK)
        code = ReadInt(db, "PRAGMA user_version", header.userVersion);
    if (code == SQLITE_OK)
        code = ReadInt(db, "SELECT count(*) FROM sqlite_schema", header.objects);
    return code;
}

int Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int SetVersion(sqlite3* db, int version)
{
    const std::string sql =
        "PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version=" + std::to_string(version);
    return Exec(db, sql.c_str());
}

// Runs `steps` in one transaction: all of them or none.
int Transaction(sqlite3* db, const std::function<int()>& steps)
{
    int code = Exec(db, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK)
        return code;
    code = steps();
    if (code == SQLITE_OK)
        code = Exec(db, "COMMIT");
    if (code != SQLITE_OK)
        Exec(db, "ROLLBACK");
    return code;
}

int Migrate(sqlite3* db, int from)
{
    return Transaction(db, [db, from] {
        int code = SQLITE_OK;
        if (from == 0)
            code = CreateSchemaVersion1(db);
        if (code == SQLITE_OK && from <= 1)
            code = Exec(db, kMigrate1To2);
        return code == SQLITE_OK ? SetVersion(db, kSchemaVersion) : code;
    });
}

} // namespace

std::string DbReason(sqlite3* db, int code)
{
    const int primary = code & 0xFF;
    const int system = db ? sqlite3_system_errno(db) : 0;
    if (primary == SQLITE_NOTADB)
        return "not an archive";
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)
        return std::string("cannot write (") + (system ? std::strerror(system) : sqlite3_errstr(code)) + ")";
    if (primary == SQLITE_FULL)
        return "cannot write (disk full)";
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return message && *message ? message : sqlite3_errstr(code);
}

Status OpenDatabase(const std::string& path, sqlite3*& db)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error))
        return Status{path + ": not an archive (a folder)"};
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            return Status{path + ": cannot write (" + error.message() + ")"};
    }
    const int code =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK)
        return Status{path + ": " + DbReason(db, code)};
    sqlite3_extended_result_codes(db, 1);
    return {};
}

Status PrepareSchema(const std::string& path, sqlite3* db)
{
    Header header;
    int code = ReadHeader(db, header);
    if (code != SQLITE_OK)
        return Status{path + ": " + DbReason(db, code)};
    const bool empty = header.applicationId == 0 && header.userVersion == 0 && header.objects == 0;
    if (!empty && header.applicationId != kApplicationId)
        return Status{path + ": not an archive"};
    if (header.userVersion > kSchemaVersion)
        return Status{path + ": written by a newer version (schema " + std::to_string(header.userVersion) +
                      "; this one reads up to " + std::to_string(kSchemaVersion) + ")"};
    code = Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY");
    if (code == SQLITE_OK && header.userVersion < kSchemaVersion)
        code = Migrate(db, empty ? 0 : header.userVersion);
    return code == SQLITE_OK ? Status{} : Status{path + ": " + DbReason(db, code)};
}

int CreateSchemaVersion1(sqlite3* db)
{
    const int code = Exec(db, kSchema1);
    return code == SQLITE_OK ? SetVersion(db, 1) : code;
}

int DeleteSource(sqlite3* db, const std::string& name, const std::string& fullName, std::int64_t& removed)
{
    int code = Exec(db, "CREATE TEMP TABLE IF NOT EXISTS gone_source(id INTEGER PRIMARY KEY);"
                        "CREATE TEMP TABLE IF NOT EXISTS gone_frame(id INTEGER PRIMARY KEY);"
                        "DELETE FROM gone_source; DELETE FROM gone_frame;");
    Statement pick;
    if (code == SQLITE_OK)
        code = pick.Prepare(db, "INSERT INTO gone_source SELECT id FROM source WHERE name=?1 OR name=?2");
    if (code == SQLITE_OK)
        code = pick.Bind(1, name).Bind(2, fullName).Run() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    if (code == SQLITE_OK)
        code = Exec(db, "INSERT INTO gone_frame SELECT DISTINCT frame_id FROM reception "
                        "WHERE source_id IN (SELECT id FROM gone_source)");
    if (code == SQLITE_OK)
        code = Exec(db, "DELETE FROM reception WHERE source_id IN (SELECT id FROM gone_source)");
    if (code != SQLITE_OK)
        return code;
    removed = sqlite3_changes64(db);
    return Exec(db, R"(
DELETE FROM source WHERE id IN (SELECT id FROM gone_source);
DELETE FROM frame WHERE id IN (SELECT id FROM gone_frame)
  AND NOT EXISTS (SELECT 1 FROM reception WHERE frame_id=frame.id);
UPDATE frame SET first_utc = (SELECT min(CASE WHEN typeof(time)='integer' THEN time ELSE utc END)
                              FROM reception WHERE frame_id=frame.id)
  WHERE id IN (SELECT id FROM gone_frame);
)");
}

} // namespace ardune::archive
