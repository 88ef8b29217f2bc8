// SPDX-License-Identifier: MIT
#pragma once

// Receptions waiting to be written, many rows a statement: an import writes
// three or more receptions a frame, and a statement's own cost (cursors
// opened and closed, its program started and halted) is most of that of a
// one-row insert.

#include "archive/statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ardune::archive {

// One reception as stored: its time as UTC seconds when its text is exactly
// theirs, else its text and the UTC seconds it gives, if any.
struct ReceptionRow {
    std::int64_t frameId = 0, sourceId = 0;
    std::optional<std::int64_t> seconds;
    std::string text;
    std::optional<std::int64_t> utc;
};

class ReceptionRows {
public:
    // Rows written by one statement.
    static constexpr int kRows = 64;

    // Prepares the statements on `db`; returns SQLite's code.
    int Prepare(sqlite3* db);
    void Finalize();

    // Queues a row, and writes a statement's worth once there are enough;
    // `added` grows by the receptions that were not there yet. Returns
    // SQLite's code. A reception that is there already adds nothing.
    int Add(ReceptionRow row, std::int64_t& added);
    // Writes every queued row. Returns SQLite's code.
    int Write(std::int64_t& added);
    bool Empty() const { return rows_.empty(); }
    // Forgets the queued rows (their transaction was rolled back).
    void Clear() { rows_.clear(); }

private:
    int Run(Statement& statement, std::size_t first, std::size_t count, std::int64_t& added);

    sqlite3* db_ = nullptr;
    Statement many_, one_;
    std::vector<ReceptionRow> rows_;
};

} // namespace ardune::archive
