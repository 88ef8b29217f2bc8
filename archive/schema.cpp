// SPDX-License-Identifier: MIT
#include "archive/schema.h"

#include "archive/frame_keys.h"
#include "archive/statement.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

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

// Version 3: frames are found by their key in frame_key, which holds the keys
// of the frames up to frame_key_state.upto (see frame_keys.h); the hash
// column and its index go. Keys are made again from the bytes.
constexpr const char* kMigrate2To3 = R"(
CREATE TABLE frame_key(hash INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(hash, id)) WITHOUT ROWID;
INSERT INTO frame_key SELECT ardune_frame_key(bytes), id FROM frame ORDER BY 1, 2;
CREATE TABLE frame_key_state(upto INTEGER NOT NULL, removals INTEGER NOT NULL);
INSERT INTO frame_key_state SELECT coalesce(max(id), 0), 0 FROM frame;
DROP INDEX frame_hash;
ALTER TABLE frame DROP COLUMN hash;
)";

// Version 4: the trend summaries (see trend_summaries.h). Every hour that
// has records waits to be summed up; triggers list the hours whose records
// change, whoever changes them (an import, a removal, the sqlite3 shell).
#define ARDUNE_HOUR(t) t " - (" t " % 3600 + 3600) % 3600"
constexpr const char* kMigrate3To4 = R"(
CREATE TABLE trend_summary(level INTEGER NOT NULL, channel INTEGER NOT NULL, start INTEGER NOT NULL,
                           count INTEGER NOT NULL, min REAL NOT NULL, max REAL NOT NULL, sum REAL NOT NULL,
                           PRIMARY KEY(level, channel, start)) WITHOUT ROWID;
CREATE TABLE trend_stale(start INTEGER PRIMARY KEY);
CREATE TRIGGER frame_trend_insert AFTER INSERT ON frame WHEN new.telemetry=1 AND new.first_utc IS NOT NULL
BEGIN INSERT OR IGNORE INTO trend_stale VALUES()" ARDUNE_HOUR("new.first_utc") R"(); END;
CREATE TRIGGER frame_trend_update AFTER UPDATE OF telemetry, bytes, first_utc ON frame
BEGIN
  INSERT OR IGNORE INTO trend_stale SELECT )" ARDUNE_HOUR("old.first_utc") R"(
    WHERE old.telemetry=1 AND old.first_utc IS NOT NULL;
  INSERT OR IGNORE INTO trend_stale SELECT )" ARDUNE_HOUR("new.first_utc") R"(
    WHERE new.telemetry=1 AND new.first_utc IS NOT NULL;
END;
CREATE TRIGGER frame_trend_delete AFTER DELETE ON frame WHEN old.telemetry=1 AND old.first_utc IS NOT NULL
BEGIN INSERT OR IGNORE INTO trend_stale VALUES()" ARDUNE_HOUR("old.first_utc") R"(); END;
INSERT OR IGNORE INTO trend_stale
  SELECT DISTINCT )" ARDUNE_HOUR("first_utc") R"( FROM frame WHERE telemetry=1 AND first_utc IS NOT NULL;
)";
#undef ARDUNE_HOUR

// ardune_frame_key(bytes): a frame's key, for the migration to version 3.
void FrameKeyFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_value_blob(values[0]));
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(values[0]));
    sqlite3_result_int64(context, StoredKey(FrameHash({bytes, size})));
}

struct Header {
    int applicationId = 0;
    int userVersion = 0;
    int objects = 0;

    // No tables and no version yet: a new archive to be created (a writer
    // may have switched it to the write-ahead log, or set our id, already).
    bool Empty() const
    {
        return userVersion == 0 && objects == 0 && (applicationId == 0 || applicationId == kApplicationId);
    }
};

// The header in one statement, so in one read transaction: a writer creating
// the schema meanwhile is seen either not at all or whole.
int ReadHeader(sqlite3* db, Header& header)
{
    Statement statement;
    int code = statement.Prepare(db, "SELECT (SELECT application_id FROM pragma_application_id()), "
                                     "(SELECT user_version FROM pragma_user_version()), "
                                     "(SELECT count(*) FROM sqlite_schema)");
    if (code != SQLITE_OK)
        return code;
    code = statement.ForOneRow([&] {
        header.applicationId = static_cast<int>(statement.Int(0));
        header.userVersion = static_cast<int>(statement.Int(1));
        header.objects = static_cast<int>(statement.Int(2));
    });
    return code == SQLITE_ROW ? SQLITE_OK : code;
}

int SetVersion(sqlite3* db, int version)
{
    const std::string sql =
        "PRAGMA application_id=" + std::to_string(kApplicationId) + "; PRAGMA user_version=" + std::to_string(version);
    return Exec(db, sql.c_str());
}

// Runs `step` again while another connection holds the lock it needs, for as
// long as the busy timeout: some steps (switching to the write-ahead log, a
// read while another connection recovers the log) answer SQLITE_BUSY without
// waiting themselves.
int RetryWhileBusy(const std::function<int()>& step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs());
    int code;
    while (((code = step()) & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return code;
}

// Switches to the write-ahead log; SQLite answers the mode it is in, which
// stays the old one while another connection keeps it from switching.
int UseWriteAheadLog(sqlite3* db)
{
    Statement statement;
    int code = statement.Prepare(db, "PRAGMA journal_mode=WAL");
    if (code != SQLITE_OK)
        return code;
    std::string mode;
    code = statement.ForOneRow([&] { mode = statement.Text(0); });
    if (code != SQLITE_ROW)
        return code;
    return mode == "wal" ? SQLITE_OK : SQLITE_BUSY;
}

int Migrate(sqlite3* db, int from)
{
    int code = SQLITE_OK;
    if (from == 0)
        code = CreateSchemaVersion1(db);
    if (code == SQLITE_OK && from <= 1)
        code = Exec(db, kMigrate1To2);
    if (code == SQLITE_OK && from <= 2)
        code = sqlite3_create_function(db, "ardune_frame_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       FrameKeyFunction, nullptr, nullptr);
    if (code == SQLITE_OK && from <= 2)
        code = Exec(db, kMigrate2To3);
    if (code == SQLITE_OK && from <= 3)
        code = Exec(db, kMigrate3To4);
    return code == SQLITE_OK ? SetVersion(db, kSchemaVersion) : code;
}

// Why `header` is not one of an archive this program can use; "" if it is.
std::string Refusal(const Header& header)
{
    if (!header.Empty() && header.applicationId != kApplicationId)
        return "not an archive";
    // Ours, but no version this program ever wrote (a negative one, or
    // tables without any).
    if (!header.Empty() && header.userVersion <= 0)
        return "an archive of a schema this program does not know (schema " + std::to_string(header.userVersion) + ")";
    if (header.userVersion > kSchemaVersion)
        return "written by a newer version (schema " + std::to_string(header.userVersion) + "; this one reads up to " +
               std::to_string(kSchemaVersion) + ")";
    return {};
}

// Creates or migrates the schema under the write lock, looking at the header
// again once the lock is held: another writer may have created the archive
// meanwhile (then there is nothing left to do) or made it something else.
int CreateOrMigrate(sqlite3* db, std::string& refusal)
{
    return RetryWhileBusy([db, &refusal] {
        // All of it or nothing.
        Transaction transaction(db);
        int code = transaction.Begin();
        Header header;
        if (code == SQLITE_OK)
            code = ReadHeader(db, header);
        if (code != SQLITE_OK)
            return code;
        refusal = Refusal(header);
        if (refusal.empty() && header.userVersion != kSchemaVersion)
            code = Migrate(db, header.Empty() ? 0 : header.userVersion);
        return code == SQLITE_OK ? transaction.Commit() : code;
    });
}

// Why nothing can be written at `path` (an existing file, or the folder a
// new one goes into): the system's reason, a read-only file system first.
std::string NotWritable(const std::string& path)
{
    struct statvfs fs {};
    int error = EACCES;
    if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0)
        error = EROFS;
    else if (::access(path.c_str(), W_OK) != 0)
        error = errno;
    return std::string("cannot write (") + std::strerror(error) + ")";
}

// The folder an archive's -wal and -shm files go into cannot be written:
// only an unchanging file can be read there.
bool FolderNotWritable(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0;
}

// The URI that opens `path` for reading only, as an unchanging file where
// no -wal or -shm can be made beside it (and no -wal is there to be read).
std::string ReadOnlyUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : std::filesystem::absolute(path).string()) {
        // Only '?', '#' and '%' end or change a URI's path.
        if (c == '?' || c == '#' || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    std::error_code error;
    const bool immutable = FolderNotWritable(path) && !std::filesystem::exists(path + "-wal", error);
    return uri + (immutable ? "?immutable=1" : "?mode=ro");
}

} // namespace

int BusyTimeoutMs()
{
    const char* text = std::getenv("ARDUNE_TEST_BUSY_TIMEOUT_MS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : kBusyTimeoutMs;
}

Status DbStatus(const std::string& path, sqlite3* db, int code)
{
    const int primary = code & 0xFF;
    return Status{path + ": " + DbReason(db, code), primary == SQLITE_BUSY || primary == SQLITE_FULL};
}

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
    // The connection's message only while it is about this failure: a later
    // call (a rollback) replaces it, with "not an error" when it succeeded.
    const bool current = db && (sqlite3_extended_errcode(db) & 0xFF) == primary;
    const char* message = current ? sqlite3_errmsg(db) : nullptr;
    return message && *message ? message : sqlite3_errstr(code);
}

Status OpenDatabase(const std::string& path, sqlite3*& db, Access access)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error))
        return Status{path + ": not an archive (a folder)"};
    if (access == Access::ReadOnly) {
        if (!fs::exists(path, error))
            return Status{path + ": no such archive" + (error ? " (" + error.message() + ")" : std::string())};
        const int code = sqlite3_open_v2(ReadOnlyUri(path).c_str(), &db,
                                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (code != SQLITE_OK)
            return Status{path + ": " + DbReason(db, code)};
        sqlite3_busy_timeout(db, BusyTimeoutMs());
        sqlite3_extended_result_codes(db, 1);
        return {};
    }
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error)
            return Status{path + ": cannot write (" + error.message() + ")"};
    }
    // A new file: its folder must take it (SQLite would only say that it
    // cannot open it).
    if (!fs::exists(path, error) && ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return Status{path + ": " + NotWritable(folder.empty() ? "." : folder.string())};
    const int code =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK)
        return Status{path + ": " + DbReason(db, code)};
    // Before any statement: every one of them may meet another writer.
    sqlite3_busy_timeout(db, BusyTimeoutMs());
    sqlite3_extended_result_codes(db, 1);
    if (sqlite3_db_readonly(db, "main") == 1)
        return Status{path + ": " + NotWritable(path)};
    return {};
}

Status PrepareSchema(const std::string& path, sqlite3* db, Access access)
{
    Header header;
    int code = RetryWhileBusy([db, &header] { return ReadHeader(db, header); });
    if (code != SQLITE_OK)
        return Status{path + ": " + DbReason(db, code)};
    std::string refusal = Refusal(header);
    if (!refusal.empty())
        return Status{path + ": " + refusal};
    if (access == Access::ReadOnly) {
        if (header.Empty())
            return Status{path + ": not an archive (empty)"};
        if (header.userVersion < kSchemaVersion)
            return Status{path + ": written by an older version (schema " + std::to_string(header.userVersion) +
                          "); opening it once where it can be written brings it up to date"};
        return {};
    }
    // A new archive's pages, sized when its first page is written: 16 KiB
    // hold 60 frames where 4 KiB waste a quarter of a frame in every page,
    // and a B-tree of fewer levels.
    if (header.Empty())
        Exec(db, "PRAGMA page_size=16384");
    code = RetryWhileBusy([db] { return UseWriteAheadLog(db); });
    if (code == SQLITE_OK)
        code = Exec(db, "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY");
    if (code == SQLITE_OK && header.userVersion < kSchemaVersion)
        code = CreateOrMigrate(db, refusal);
    if (code != SQLITE_OK)
        return Status{path + ": " + DbReason(db, code)};
    return refusal.empty() ? Status{} : Status{path + ": " + refusal};
}

int CreateSchemaVersion1(sqlite3* db)
{
    const int code = Exec(db, kSchema1);
    return code == SQLITE_OK ? SetVersion(db, 1) : code;
}

} // namespace ardune::archive
