// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <sys/mount.h>

namespace ardune::testing {

// A small tmpfs of the test's own at `path` (mounting needs root: without it,
// mounted() is false and the tests that need one skip).
class Tmpfs {
public:
    Tmpfs(const std::string& path, const char* options) : path_(path)
    {
        std::filesystem::create_directories(path);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~Tmpfs()
    {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace ardune::testing
