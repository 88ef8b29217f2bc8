// SPDX-License-Identifier: MIT
#pragma once

#include "core/disk_budget.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ardune::decode {

// Where live reception writes its records (the CSV, or the lines of
// --format): each record's text is written at once, so that a reader of the
// file or the pipe sees every record whole. An output that cannot be written
// does not end the reception: the failure is said once on standard error,
// with the system's reason; the record is lost and the next one tries again
// (opening the file again when it could not be opened). A file keeps only
// whole lines. When writing works again, that is said once too. A file stops
// for good before its disk's free space would fall below the margin
// (DiskBudget): "could not write FILE: disk nearly full (N MB free)".
class LiveOutput {
public:
    // Opens `path` (standard output when unset or "-"), emptying it, and
    // writes `header` first.
    LiveOutput(const std::optional<std::string>& path, std::string header);
    ~LiveOutput();
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;

    // Writes the text of one record (nothing for an empty one).
    void Write(std::string_view record);
    // Closes the file; false when any record or the header was not written.
    bool Close();

private:
    bool Open();
    bool WriteAll(std::string_view text);
    void Failed(int error);

    std::string path_; // empty: standard output
    std::string name_;
    std::string header_;
    std::string pending_; // the header while it is not written, then the record
    int fd_ = -1;
    bool headerWritten_ = false;
    bool closed_ = false;
    off_t whole_ = 0; // bytes of whole lines in a regular file
    bool regular_ = false;
    bool failing_ = false;
    bool everFailed_ = false;
    long long lost_ = 0; // records not written since writing failed
    DiskBudget budget_;
};

} // namespace ardune::decode
