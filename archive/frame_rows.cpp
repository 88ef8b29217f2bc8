// SPDX-License-Identifier: MIT
#include "archive/frame_rows.h"

#include <string>

namespace ardune::archive {

int FrameRows::Prepare(sqlite3* db)
{
    // one_ is prepared from the single tuple before the text grows to 64 tuples, 256 parameters,
    // for many_.
    std::string sql = "INSERT INTO frame(id, telemetry, bytes, first_utc) VALUES(?, ?, ?, ?)";
    int code = one_.Prepare(db, sql.c_str());
    for (std::size_t row = 1; row < kRows; ++row)
        sql += ", (?, ?, ?, ?)";
    if (code == SQLITE_OK)
        code = many_.Prepare(db, sql.c_str());
    return code;
}

void FrameRows::Finalize()
{
    many_.Finalize();
    one_.Finalize();
}

int FrameRows::Run(Statement& statement, std::size_t first, std::size_t count)
{
    int index = 1;
    // Four parameters a row: the rows bind from 1, 5, 9 and so on.
    for (std::size_t i = first; i < first + count; ++i, index += 4) {
        const FrameRow& row = rows_[i];
        statement.Bind(index, row.id)
            .Bind(index + 1, row.telemetry ? 1 : 0)
            .Bind(index + 2, std::span<const std::uint8_t>(row.bytes))
            .Bind(index + 3, row.firstUtc);
    }
    const int code = statement.Run();
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

int FrameRows::Add(std::int64_t id, bool telemetry, std::span<const std::uint8_t> bytes,
                   std::optional<std::int64_t> firstUtc)
{
    // count_ never stays at kRows: the 64th row resets it and writes the whole array through
    // many_; the slot's vector is reused.
    FrameRow& row = rows_[count_++];
    row.id = id;
    row.telemetry = telemetry;
    row.bytes.assign(bytes.begin(), bytes.end());
    row.firstUtc = firstUtc;
    if (count_ < kRows)
        return SQLITE_OK;
    count_ = 0;
    return Run(many_, 0, kRows);
}

int FrameRows::Write()
{
    int code = SQLITE_OK;
    // Leftover rows go one statement each, stopping at the first failure; count_ is reset either
    // way.
    for (std::size_t i = 0; i < count_ && code == SQLITE_OK; ++i)
        code = Run(one_, i, 1);
    count_ = 0;
    return code;
}

FrameRow* FrameRows::Find(std::int64_t id)
{
    // Queued ids are consecutive from rows_[0].id: with 500 first and three queued, 502 gives
    // rows_[2] and 503 nullptr.
    if (count_ == 0 || id < rows_[0].id)
        return nullptr;
    const auto at = static_cast<std::uint64_t>(id - rows_[0].id);
    return at < count_ ? &rows_[at] : nullptr;
}

} // namespace ardune::archive
