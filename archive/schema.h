// SPDX-License-Identifier: MIT
#pragma once

// Opening an archive's database, checking that it is one, creating and
// migrating its schema.

#include "archive/archive.h"

#include <sqlite3.h>

#include <string>

namespace ardune::archive {

// The schema this program writes; older ones are migrated forward.
inline constexpr int kSchemaVersion = 4;
// PRAGMA application_id of an archive ("ARDA"): tells an archive from any
// other SQLite database.
inline constexpr int kApplicationId = 0x41524441;
// How long a writer waits for another one (the viewer and ardune-decode)
// before giving up.
inline constexpr int kBusyTimeoutMs = 10000;
// kBusyTimeoutMs, or ARDUNE_TEST_BUSY_TIMEOUT_MS (milliseconds, for tests
// that hold the write lock past it without waiting 10 s).
int BusyTimeoutMs();

// The reason SQLite gives for `code` on `db`, with the system's reason where
// there is one ("cannot write (Read-only file system)").
std::string DbReason(sqlite3* db, int code);
// "PATH: reason" of `code`; one that may pass (another writer held the
// archive, the disk was full) is marked to be tried again.
Status DbStatus(const std::string& path, sqlite3* db, int code);

// Opens (creating if needed, with its folder) the database at `path`
// read-write into `db`, with the busy timeout in force. Writes nothing into an
// existing file. Access::ReadOnly opens an existing file only, for reading.
// A refusal names what failed: a read-only file system, a folder that
// cannot be made or written, the file's permissions.
Status OpenDatabase(const std::string& path, sqlite3*& db, Access access = Access::ReadWrite);

// Checks that `db` is an archive of a schema this program reads, creates the
// schema in a new empty database, migrates an older one, and switches to the
// write-ahead log. Nothing is written into a file that is not an archive.
// Safe for two connections creating the same new archive at once: the
// schema is made under the write lock, after looking at the file again.
// Access::ReadOnly only checks: an archive of an older schema is refused
// (it cannot be migrated without writing).
Status PrepareSchema(const std::string& path, sqlite3* db, Access access = Access::ReadWrite);

// Creates the schema of version 1 in an empty database (the first form:
// frames without their first reception time); for migration tests.
int CreateSchemaVersion1(sqlite3* db);

} // namespace ardune::archive
