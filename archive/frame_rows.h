// SPDX-License-Identifier: MIT
#pragma once

// New frames waiting to be written, many rows a statement, as receptions
// are. Their ids are given here, in order after the archive's last one (as
// SQLite would give them), so that their receptions can name them at once.

#include "archive/statement.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ardune::archive {

struct FrameRow {
    std::int64_t id = 0;
    bool telemetry = false;
    std::vector<std::uint8_t> bytes;
    std::optional<std::int64_t> firstUtc; // seconds
};

class FrameRows {
public:
    // Rows written by one statement.
    static constexpr std::size_t kRows = 64;

    // Prepares the statements on `db`; returns SQLite's code.
    int Prepare(sqlite3* db);
    void Finalize();

    // Queues a frame of id `id` (the next after the archive's last frame or
    // the last one queued), and writes a statement's worth once there are
    // enough. Returns SQLite's code.
    int Add(std::int64_t id, bool telemetry, std::span<const std::uint8_t> bytes, std::optional<std::int64_t> firstUtc);
    // Writes every queued frame. Returns SQLite's code.
    int Write();
    // The queued frame of id `id`, or nullptr (written, or never queued).
    FrameRow* Find(std::int64_t id);
    // Forgets the queued frames (their transaction was rolled back).
    void Clear() { count_ = 0; }

private:
    int Run(Statement& statement, std::size_t first, std::size_t count);

    Statement many_, one_;
    std::array<FrameRow, kRows> rows_;
    std::size_t count_ = 0;
};

} // namespace ardune::archive
