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

    // One step: SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(statement_); }
    // Runs a statement that returns no rows, then resets it.
    int Run();
    // Runs a statement that returns one row and reads its first column as
    // an integer (0 on failure), then resets it; SQLITE_OK or the error code.
    int RunForInt(std::int64_t& value);
    // Ready for the next run, bindings cleared.
    void Reset();

    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    std::optional<std::int64_t> OptionalInt(int column) const;
    double Real(int column) const { return sqlite3_column_double(statement_, column); }
    bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string Text(int column) const;
    std::span<const std::uint8_t> Blob(int column) const;
    bool IsInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

struct Statements {
    Statement dataVersion, insertSource, selectSource;
    Statement selectFrame, selectFrameById, updateFirstTime;
    Statement selectTimed, selectUntimed, selectReceptions;
    Statement frameCounts, receptionCounts, selectSources;
    Statement countTimed, countTelemetry, timeExtent;

    // Prepares every statement; returns the first failure's code.
    int Prepare(sqlite3* db);
    void Finalize();
};

} // namespace ardune::archive
