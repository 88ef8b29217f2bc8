// SPDX-License-Identifier: MIT
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace ardune::testing {

// A small file system of its own at `path` for as long as the object lives
// (`options` as mount's, "size=4m"); mounted() is false where mounting is not
// permitted (not root): the test then skips.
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
    // Mounts it again with `options` ("size=16m"), read-only or writable;
    // false when refused.
    bool Remount(const char* options, bool readOnly = false)
    {
        return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options) == 0;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace ardune::testing
