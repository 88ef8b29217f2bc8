// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ardune {

// A temporary file that takes pieces of bytes one after another and gives
// any of them back later, in any order, so that an input of any size can be
// read twice without holding it in memory. Writes go through a buffer and
// reads through a window, each kBufferSize bytes; a window is placed to suit
// reading forwards as well as backwards.
class LineSpool {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    // Spools to an unnamed file in TMPDIR (else /tmp), made at the first Append.
    LineSpool() = default;
    // Spools to the open descriptor `fd`, which the spool then owns (for
    // tests: /dev/full cannot be written, a write-only file cannot be read).
    explicit LineSpool(int fd) : fd_(fd) {}
    ~LineSpool();
    LineSpool(const LineSpool&) = delete;
    LineSpool& operator=(const LineSpool&) = delete;

    // Appends `bytes` (at most kBufferSize) at offset size(). False once the
    // spool cannot be written: then it takes nothing more, and error() says why.
    bool Append(std::span<const std::uint8_t> bytes);
    // Writes out what the buffer holds. False as Append.
    bool Flush();
    // Bytes appended, and bytes known to be in the file (all of them, after a
    // Flush that succeeded; fewer after a failure).
    std::uint64_t size() const { return size_; }
    std::uint64_t stored() const { return stored_; }

    // The `length` stored bytes (at most kBufferSize) at `offset`, valid until
    // the next call; empty when they cannot be read (error() says why). The
    // pieces still in the buffer are read there, each whole.
    std::span<const std::uint8_t> Read(std::uint64_t offset, std::size_t length);

    // Why the last failure happened; empty while none did.
    const std::string& error() const { return error_; }

private:
    bool Open();
    bool Fail(const char* what);
    bool LoadWindow(std::uint64_t start);

    int fd_ = -1;
    bool failed_ = false;
    std::vector<std::uint8_t> buffer_; // appended, not yet written
    std::uint64_t size_ = 0;
    std::uint64_t stored_ = 0;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t lastRead_ = 0;
    std::string error_;
};

} // namespace ardune
