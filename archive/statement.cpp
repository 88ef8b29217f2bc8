// SPDX-License-Identifier: MIT
#include "archive/statement.h"

namespace ardune::archive {

// Prepare finalizes any statement already held first, so preparing a Statement again replaces the
// old one. The length -1 makes SQLite read `sql` up to its terminating NUL.
// SQLITE_PREPARE_PERSISTENT marks the statement as one kept and reused, as Statements keeps them
// per connection. With a null tail pointer, any SQL after the first statement is not compiled.
int Statement::Prepare(sqlite3* db, const char* sql)
{
    Finalize();
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
}

// sqlite3_finalize does nothing on a null handle, so Finalize is harmless on an unprepared or
// already finalized statement. Clearing the pointer keeps the destructor from finalizing it twice.
void Statement::Finalize()
{
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

// Returns *this so that bindings chain, as in Bind(1, fromS).Bind(2, toS).RunForInt(count); the
// bind's own result code is not passed on.
Statement& Statement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

// An empty optional binds SQL NULL, which no `=` comparison matches.
Statement& Statement::Bind(int index, std::optional<std::int64_t> value)
{
    if (value)
        sqlite3_bind_int64(statement_, index, *value);
    else
        sqlite3_bind_null(statement_, index);
    return *this;
}

Statement& Statement::Bind(int index, double value)
{
    sqlite3_bind_double(statement_, index, value);
    return *this;
}

// SQLITE_STATIC makes SQLite keep the pointer without copying, which is why the text must outlive
// the run; Reset clears the binding afterwards. Passing the length explicitly means the view need
// not end in a NUL.
Statement& Statement::Bind(int index, std::string_view text)
{
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    return *this;
}

Statement& Statement::Bind(int index, std::span<const std::uint8_t> blob)
{
    sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_STATIC);
    return *this;
}

// Run steps only once: a statement that returns rows gives SQLITE_ROW here, and the reset discards
// the rest.
int Statement::Run()
{
    const int code = Step();
    Reset();
    return code;
}

// `value` is zeroed first, so no row or an error leaves 0. SQLITE_ROW becomes SQLITE_OK, while
// SQLITE_DONE (no row) is passed back as it is, so a caller can tell an empty result from a read
// one.
int Statement::RunForInt(std::int64_t& value)
{
    value = 0;
    const int code = ForOneRow([&] { value = Int(0); });
    return code == SQLITE_ROW ? SQLITE_OK : code;
}

// Resetting ends the run and readies the statement for the next one. Clearing the bindings sets
// every parameter back to NULL and drops the pointers to caller texts and blobs bound with
// SQLITE_STATIC, which may be gone by the next run.
void Statement::Reset()
{
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

// The type is checked first because sqlite3_column_int64 reads NULL as 0, which could not be told
// from a stored 0.
std::optional<std::int64_t> Statement::OptionalInt(int column) const
{
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
        return std::nullopt;
    return Int(column);
}

// The text pointer is fetched before the byte count, the order SQLite needs for the count to match
// the converted text. Using the count keeps any embedded NUL bytes. A NULL column gives an empty
// string.
std::string Statement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

// The span points into SQLite's memory and is valid only until the next step or reset, so a row
// callback must use or copy it at once. A NULL or empty blob gives a null pointer with size 0.
std::span<const std::uint8_t> Statement::Blob(int column) const
{
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// There is no callback and no error message: the caller gets only the code and reads the reason
// from the connection, as DbReason does.
int Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Begin does nothing on an open transaction. IMMEDIATE takes the write lock at once, so a clash
// with another writer shows here, after the busy timeout, rather than at the first write.
int Transaction::Begin()
{
    if (open_)
        return SQLITE_OK;
    const int code = Exec(db_, "BEGIN IMMEDIATE");
    open_ = code == SQLITE_OK;
    return code;
}

// Commit on a transaction that is not open returns SQLITE_OK, so a Commit after Rollback, or
// without Begin, does not fail.
int Transaction::Commit()
{
    if (!open_)
        return SQLITE_OK;
    const int code = Exec(db_, "COMMIT");
    if (code == SQLITE_OK)
        open_ = false;
    return code;
}

// open_ is cleared even when ROLLBACK fails, so a later Rollback or the destructor issues no
// second ROLLBACK.
void Transaction::Rollback()
{
    if (open_)
        Exec(db_, "ROLLBACK");
    open_ = false;
}

// The composed SQL is held in std::string locals whose c_str() must stay valid while each
// statement is prepared. SQLite keeps its own copy of the text, so the locals may go when Prepare
// returns.
int Statements::Prepare(sqlite3* db)
{
    const std::string utc = kReceptionUtcSql, text = kReceptionTextSql;
    // Untimed receptions sort last, since `at IS NULL` is 0 for timed rows; the rest sort by time,
    // then by source and text.
    const std::string receptionsSql = "SELECT s.kind, s.name, " + text + " AS text, " + utc +
                                      " AS at FROM reception r JOIN source s ON s.id=r.source_id WHERE r.frame_id=?1 "
                                      "ORDER BY at IS NULL, at, r.source_id, text";
    const std::string countsSql = "SELECT count(*), max(" + utc + "), (SELECT count(*) FROM source) FROM reception r";
    const std::string sourcesSql = "SELECT s.kind, s.name, count(*), min(" + utc + "), max(" + utc +
                                   ") FROM reception r JOIN source s ON s.id=r.source_id GROUP BY s.id ORDER BY s.id";
    // Marks the hour of a frame's first reception only for a telemetry frame with a time. INSERT
    // OR IGNORE leaves an hour that is already marked as it is.
    const std::string markStaleSql = "INSERT OR IGNORE INTO trend_stale SELECT " + std::string(kFirstUtcHourSql) +
                                     " FROM frame WHERE id=?1 AND telemetry=1 AND first_utc IS NOT NULL";
    const std::string hourPrintsSql = "SELECT " + std::string(kFirstUtcHourSql) +
                                      " AS hour, count(*), sum(id), sum(first_utc) FROM frame "
                                      "WHERE telemetry=1 AND first_utc BETWEEN ?1 AND ?2 GROUP BY hour ORDER BY hour";
    const std::pair<Statement*, const char*> all[] = {
        {&insertSource, "INSERT OR IGNORE INTO source(kind, name) VALUES(?1, ?2)"},
        {&selectSource, "SELECT id FROM source WHERE kind=?1 AND name=?2"},
        {&selectFrame, "SELECT f.id, f.bytes, f.first_utc FROM frame_key k JOIN frame f ON f.id=k.id WHERE k.hash=?1"},
        {&selectFrameById, "SELECT id, bytes, first_utc FROM frame WHERE id=?1"},
        {&dataVersion, "PRAGMA data_version"},
        {&updateFirstTime, "UPDATE frame SET first_utc=?1 WHERE id=?2 AND (first_utc IS NULL OR first_utc>?1)"},
        {&insertStale, "INSERT OR IGNORE INTO trend_stale VALUES(?1)"},
        {&markFrameStale, markStaleSql.c_str()},
        {&selectTimed, "SELECT id, bytes, first_utc FROM frame WHERE telemetry=1 AND first_utc BETWEEN ?1 AND ?2 "
                       "ORDER BY first_utc, id"},
        // The last of selectTimed's order before a second.
        {&selectTimedBefore, "SELECT id, bytes, first_utc FROM frame WHERE telemetry=1 AND first_utc < ?1 "
                             "ORDER BY first_utc DESC, id DESC LIMIT 1"},
        {&selectUntimed, "SELECT id, bytes, first_utc FROM frame WHERE telemetry=1 AND first_utc IS NULL ORDER BY id"},
        {&selectReceptions, receptionsSql.c_str()},
        {&frameCounts, "SELECT count(*), coalesce(sum(telemetry), 0), coalesce(sum(first_utc IS NULL), 0), "
                       "min(first_utc) FROM frame"},
        {&receptionCounts, countsSql.c_str()},
        {&countTimed, "SELECT count(*) FROM frame WHERE telemetry=1 AND first_utc BETWEEN ?1 AND ?2"},
        {&countTelemetry, "SELECT count(*) FROM frame WHERE telemetry=1"},
        {&timeExtent,
         "SELECT (SELECT first_utc FROM frame WHERE telemetry=1 AND first_utc IS NOT NULL ORDER BY first_utc LIMIT 1), "
         "(SELECT first_utc FROM frame WHERE telemetry=1 AND first_utc IS NOT NULL "
         "ORDER BY first_utc DESC LIMIT 1)"},
        {&selectSources, sourcesSql.c_str()},
        {&hourPrints, hourPrintsSql.c_str()},
    };
    // Stops at the first failure. Statements prepared before it stay prepared until Finalize or
    // their destructors.
    for (const auto& [statement, sql] : all) {
        if (const int code = statement->Prepare(db, sql); code != SQLITE_OK)
            return code;
    }
    return SQLITE_OK;
}

void Statements::Finalize()
{
    // This list must name every member of Statements; a member left out is finalized only by its
    // destructor.
    for (Statement* statement :
         {&dataVersion, &insertSource, &selectSource, &selectFrame, &selectFrameById, &updateFirstTime, &insertStale,
          &markFrameStale, &selectTimed, &selectTimedBefore, &selectUntimed, &selectReceptions, &frameCounts,
          &receptionCounts, &selectSources, &countTimed, &countTelemetry, &timeExtent, &hourPrints})
        statement->Finalize();
}

} // namespace ardune::archive
