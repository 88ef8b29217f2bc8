// SPDX-License-Identifier: MIT
#pragma once

#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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

// Writes the file `path` until its file system has about `leave` bytes
// free: the disk filled by something else.
inline void FillDisk(const std::string& path, std::uint64_t leave)
{
    const std::uint64_t free = std::filesystem::space(std::filesystem::path(path).parent_path()).available;
    std::ofstream filler(path, std::ios::binary);
    const std::string block(4096, 'x');
    for (std::uint64_t written = 0; written + leave < free; written += block.size())
        filler << block;
}

// The largest size a file (that may come and go) was seen at.
class LargestSize {
public:
    explicit LargestSize(std::string path) : path_(std::move(path)) {}
    void Look()
    {
        std::error_code none;
        const std::uintmax_t size = std::filesystem::file_size(path_, none);
        largest_ = std::max(largest_, none ? 0 : size);
    }
    std::uintmax_t bytes() const { return largest_; }

private:
    std::string path_;
    std::uintmax_t largest_ = 0;
};

} // namespace ardune::testing
