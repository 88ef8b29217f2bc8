// SPDX-License-Identifier: MIT
#pragma once

// A prepared SQLite statement with typed binding and reading, and the
// archive's statements, prepared once per connection. Values are always
// bound, never written into SQL text.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace ardune::archive {

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Finalize(); }

    // Compiles `sql` on `db`; returns SQLite's result code.
    int Prepare(sqlite3* db, const char* sql);
    void Finalize();

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, int value) { return Bind(index, static_cast<std::int64_t>(value)); }
    Statement& Bind(int index, std::optional<std::int64_t> value);
    Statement& Bind(int index, double value);
    // Texts and blobs are not copied: they must outlive the run.
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::span<const std::uint8_t> blob);

    // Every run ends with the statement reset and its bindings cleared,
    // whatever its outcome, so that it holds no read lock and no stale value.
    //
    // Runs a statement that returns no rows: SQLITE_DONE or the error code.
    int Run();
    // Runs a statement that returns one row and reads its first column as
    // an integer (0 on failure): SQLITE_OK or the error code.
    int RunForInt(std::int64_t& value);
    // Steps through the rows, calling `row()` on each (it reads them with
    // the accessors below); a `row` that returns bool stops the run by
    // returning false. SQLITE_OK when every row was read or `row` stopped,
    // else the error code.
    template <typename Row> int ForEachRow(Row&& row);
    // Steps once: SQLITE_ROW after calling `row()` on the row, SQLITE_DONE
    // when there is none, else the error code.
    template <typename Row> int ForOneRow(Row&& row);

    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::optional<std::int64_t> OptionalInt(int column) const;
    double Real(int column) const { return sqlite3_column_double(statement_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string Text(int column) const;
    std::span<const std::uint8_t> Blob(int column) const;
    bool IsInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }

private:
    int Step() { return sqlite3_step(statement_); }
    void Reset();

    sqlite3_stmt* statement_ = nullptr;
};

template <typename Row> int Statement::ForEachRow(Row&& row)
{
    int code;
    while ((code = Step()) == SQLITE_ROW) {
        if constexpr (std::is_same_v<std::invoke_result_t<Row&>, bool>) {
            if (!row()) {
                code = SQLITE_DONE;
                break;
            }
        } else {
            row();
        }
    }
    Reset();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

template <typename Row> int Statement::ForOneRow(Row&& row)
{
    const int code = Step();
    if (code == SQLITE_ROW)
        row();
    Reset();
    return code;
}

// Runs SQL text without values (schema, pragmas, transaction control).
int Exec(sqlite3* db, const char* sql);

// A transaction: BEGIN IMMEDIATE at Begin, COMMIT at Commit, and ROLLBACK
// when it ends without a commit (a failure, an early return). A failed
// Commit leaves it open, so that the caller reads SQLite's reason first.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() { Rollback(); }

    // SQLite's code; SQLITE_OK when begun.
    int Begin();
    int Commit();
    void Rollback();
    bool open() const { return open_; }

private:
    sqlite3* db_;
    bool open_ = false;
};

// A reception's time as stored in reception r (see the view receptions,
// which says the same for users of the sqlite3 shell): its UTC seconds when
// its text is theirs as "YYYY-MM-DD HH:MM:SS", else its text as read with
// its UTC value, where it has one, in utc. Its UTC seconds, and its text.
inline constexpr const char* kReceptionUtcSql = "CASE WHEN typeof(r.time)='integer' THEN r.time ELSE r.utc END";
inline constexpr const char* kReceptionTextSql =
    "CASE WHEN typeof(r.time)='integer' THEN strftime('%Y-%m-%d %H:%M:%S', r.time, 'unixepoch') ELSE r.time END";

// The start of the hour of a frame's first reception (frame.first_utc).
inline constexpr const char* kFirstUtcHourSql = "first_utc - (first_utc % 3600 + 3600) % 3600";

struct Statements {
    Statement dataVersion, insertSource, selectSource;
    Statement selectFrame, selectFrameById, updateFirstTime, insertStale, markFrameStale;
    Statement selectTimed, selectTimedBefore, selectUntimed, selectReceptions;
    Statement frameCounts, receptionCounts, selectSources;
    Statement countTimed, countTelemetry, timeExtent, hourPrints;

    // Prepares every statement; returns the first failure's code.
    int Prepare(sqlite3* db);
    void Finalize();
};

} // namespace ardune::archive
