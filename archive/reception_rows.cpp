// SPDX-License-Identifier: MIT
#include "archive/reception_rows.h"

namespace ardune::archive {

int ReceptionRows::Prepare(sqlite3* db)
{
    db_ = db;
    std::string sql = "INSERT OR IGNORE INTO reception(frame_id, source_id, time, utc) VALUES(?, ?, ?, ?)";
    // The one-row statement is prepared first; the same text is then grown to kRows tuples, 64 × 4
    // = 256 parameters.
    int code = one_.Prepare(db, sql.c_str());
    for (int row = 1; row < kRows; ++row)
        sql += ", (?, ?, ?, ?)";
    if (code == SQLITE_OK)
        code = many_.Prepare(db, sql.c_str());
    return code;
}

void ReceptionRows::Finalize()
{
    many_.Finalize();
    one_.Finalize();
}

int ReceptionRows::Run(Statement& statement, std::size_t first, std::size_t count, std::int64_t& added)
{
    // Parameters count from 1, four per row, so row i sits at 4·(i−first)+1.
    int index = 1;
    for (std::size_t i = first; i < first + count; ++i, index += 4) {
        const ReceptionRow& row = rows_[i];
        statement.Bind(index, row.frameId).Bind(index + 1, row.sourceId);
        // With exact seconds, the integer is bound as time and utc is left untouched; otherwise
        // the text and its parsed utc are bound.
        if (row.seconds)
            statement.Bind(index + 2, *row.seconds);
        else
            statement.Bind(index + 2, std::string_view(row.text)).Bind(index + 3, row.utc);
    }
    const int code = statement.Run();
    if (code != SQLITE_DONE)
        return code;
    // INSERT OR IGNORE skips receptions already stored, so only new rows add to `added`.
    added += sqlite3_changes(db_);
    return SQLITE_OK;
}

int ReceptionRows::Add(ReceptionRow row, std::int64_t& added)
{
    rows_.push_back(std::move(row));
    if (rows_.size() < kRows)
        return SQLITE_OK;
    const int code = Run(many_, 0, kRows, added);
    // Cleared even when the statement failed.
    rows_.clear();
    return code;
}

int ReceptionRows::Write(std::int64_t& added)
{
    int code = SQLITE_OK;
    // The fewer than 64 leftover rows go one at a time, stopping at the first failure.
    for (std::size_t i = 0; i < rows_.size() && code == SQLITE_OK; ++i)
        code = Run(one_, i, 1, added);
    rows_.clear();
    return code;
}

} // namespace ardune::archive
