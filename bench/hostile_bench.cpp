// SPDX-License-Identifier: MIT
// Large and hostile captures: each is read to its end in a child process,
// which reports its time, frames and records; the parent reports the child's
// peak memory.   hostile_bench [MEGABYTES]   (default 300)
#include "core/kiss_reader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Fill = std::function<void(std::vector<std::uint8_t>& block, std::size_t offset)>;

// One row of the table: the name printed in its first column and the filler that writes each block
// of that capture.
struct Case {
    const char* name;
    Fill fill;
};

// Writes whole 1 MiB blocks until `bytes` is reached, so the file's size is rounded up to a
// multiple of the block. The filler gets each block's offset in the file, so a pattern can run on
// across blocks.
void WriteCapture(const std::string& path, std::size_t bytes, const Fill& fill)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> block(1 << 20);
    for (std::size_t at = 0; at < bytes; at += block.size()) {
        fill(block, at);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    }
}

// Runs in the child. It counts frames through the decoder's callback and records through the
// state. It sends "seconds frames records" as text down the pipe for the parent to parse.
void Decode(const std::string& path, int reportFd)
{
    auto state = std::make_unique<ardune::DecoderState>();
    ardune::NullWindowHooks hooks;
    state->ClearRecords();
    long long frames = 0;
    const auto start = std::chrono::steady_clock::now();
    ardune::KissStreamDecoder decoder(*state, hooks,
                                      [&frames](std::uint64_t, const ardune::DecoderState&) { ++frames; });
    ardune::ReadFileChunks(path, [&decoder](std::span<const std::uint8_t> chunk) { decoder.Feed(chunk); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string report =
        std::to_string(seconds) + " " + std::to_string(frames) + " " + std::to_string(state->Count());
    (void)!::write(reportFd, report.data(), report.size());
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
    // Megabytes to bytes: 300 << 20 is 314,572,800.
    const std::size_t size = megabytes << 20;
    // A fixed seed, so the random capture is the same on every run.
    std::mt19937 rng(1);
    const std::vector<Case> cases = {
        {"no FEND", [](auto& b, std::size_t) { std::fill(b.begin(), b.end(), 0x41); }},
        {"only FEND", [](auto& b, std::size_t) { std::fill(b.begin(), b.end(), ardune::FEND); }},
        {"only FESC", [](auto& b, std::size_t) { std::fill(b.begin(), b.end(), ardune::FESC); }},
        {"100000-byte frames",
         [](auto& b, std::size_t at) {
             // Uses the position in the whole file, not in the block, so FENDs stay 100001 bytes
             // apart across block boundaries: FEND at 0, 100001, 200002, with 100000 bytes
             // between.
             for (std::size_t i = 0; i < b.size(); ++i)
                 b[i] = (at + i) % 100001 == 0 ? ardune::FEND : 0x55;
         }},
        {"random bytes",
         [&rng](auto& b, std::size_t) {
             for (auto& byte : b)
                 byte = static_cast<std::uint8_t>(rng());
         }},
    };
    // One file, truncated and rewritten for each case.
    const std::string path = (std::filesystem::temp_directory_path() / "ardune-hostile.kss").string();
    std::printf("%-20s %8s %8s %9s %12s %8s %14s\n", "capture", "MB", "s", "MB/s", "frames", "records",
                "peak memory MB");
    for (const Case& c : cases) {
        WriteCapture(path, size, c.fill);
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return 1;
        // A child per case, so that the peak memory wait4 reports covers that case's decode alone.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            Decode(path, pipeFds[1]);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // Zeroed and read to one byte short, so the text stays terminated for sscanf.
        char report[128] = {};
        (void)!::read(pipeFds[0], report, sizeof report - 1);
        ::close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        double seconds = 0;
        long long frames = 0;
        int records = 0;
        // Fields the child didn't report keep their zeros.
        std::sscanf(report, "%lf %lld %d", &seconds, &frames, &records);
        std::printf("%-20s %8zu %8.2f %9.1f %12lld %8d %14.1f\n", c.name, megabytes, seconds,
                    static_cast<double>(megabytes) / seconds, frames, records,
                    static_cast<double>(usage.ru_maxrss) / 1024);
    }
    std::filesystem::remove(path);
    return 0;
}
