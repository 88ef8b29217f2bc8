// SPDX-License-Identifier: MIT
#pragma once

#include "output/file_places.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ardune::decode {

// Ends the run as a reader that went away from standard output ends
// coreutils programs: the temporary files of the outputs not yet in place
// are removed, and the process dies by SIGPIPE, without a word (the status a
// shell sees is 141). Called where a write to standard output fails with
// EPIPE.
[[noreturn]] void EndByClosedPipe();

// Whether a write to standard output failed because its reader went away;
// then EndByClosedPipe ends the run.
void EndIfClosedPipe(int error);

// An output of the decoder: standard output, a device, or a file written
// through a ReplacingFile (a temporary file beside it, renamed into place
// when complete), so that a failed run leaves no partial file and an earlier
// file whole, a link planted at its name is replaced rather than followed,
// and the disk keeps its margin ("disk nearly full (N MB free)").
// Writing happens on a thread of its own, so that decoding goes on while
// chunks are made and written; at most a few wait, so memory stays bounded.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens `path`, or standard output when it is unset or "-"; false, with
    // Error set, when it cannot be opened.
    bool Open(const std::optional<std::string>& path);
    void Write(std::string chunk);
    // Queues work that makes a chunk: it runs on the writing thread, in
    // order with the other chunks, so the caller goes on meanwhile.
    void WriteLater(std::function<std::string()> makeChunk);
    // Writes what waits, flushes and puts the file in place; false when
    // anything failed (Error says why).
    bool Close();
    // A chunk that has been written, with its room, to be filled again
    // (its bytes as they were written); an empty string when none is back.
    // Makers of chunks take one instead of allocating anew: the memory of
    // the few chunks in flight goes round without being given back or
    // cleared.
    std::string TakeSpentChunk();
    const std::string& Name() const { return name_; }
    // The system's reason for the first operation that failed; "" when none
    // did. Read it after Open or Close.
    const std::string& Error() const { return error_; }

private:
    void StartWriter();
    void StopWriter();
    void WriterLoop();
    // Notes a failure and the system's reason `number` (an errno).
    void Fail(int number);

    std::FILE* file_ = nullptr;              // standard output or a device: written directly
    std::optional<ReplacingFile> replacing_; // a regular file
    std::string name_ = "standard output";
    bool failed_ = false; // a write failed; error_ says why
    std::string error_;

    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<std::string()>> pending_;
    std::vector<std::string> spent_; // written chunks, for TakeSpentChunk
    bool closing_ = false;
};

} // namespace ardune::decode
