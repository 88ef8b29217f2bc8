// SPDX-License-Identifier: MIT
// The archive survives an import killed at any moment: imports killed with
// SIGKILL, each followed by the same import in full, leave the archive that
// one clean import makes, and a sound database.
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using ardune::testing::ProgramResult;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 20;
// Big enough that an import takes about a third of a second.
constexpr int kFrames = 20000;

// A capture of `frames` telemetry frames, each after its timestamp, with
// varied values so that every frame is a frame of its own.
void WriteCapture(const std::string& path, int frames)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    std::mt19937 rng(7);
    for (int n = 0; n < frames; ++n) {
        const int t = n * 10;
        char text[32];
        std::snprintf(text, sizeof text, "2026-03-%02d %02d:%02d:%02d", 1 + t / 86400, t / 3600 % 24, t / 60 % 60,
                      t % 60);
        fields.raw[54] = n;
        fields.raw[0] = static_cast<std::int64_t>(rng() % 256);
        fields.raw[12] = static_cast<std::int64_t>(rng() % 65536);
        capture.Timestamp(text).Telemetry(fields);
    }
    capture.Save(path);
}

// Starts ardune-decode importing `capture` into `archive`, output discarded.
pid_t StartImport(const std::string& archive, const std::string& capture)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(ARDUNE_DECODE, ARDUNE_DECODE, "--archive", archive.c_str(), capture.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

class ArchiveKill : public ::testing::Test {
protected:
    ProgramResult Run(const std::string& program, std::vector<std::string> args)
    {
        return ardune::testing::RunProgram(program, args, scratch.path().string());
    }
    // The archive's content as SQL text, and that the database checks sound.
    std::string Dump(const std::string& archive)
    {
        const ProgramResult check = Run(SQLITE3, {archive, "PRAGMA integrity_check;"});
        EXPECT_EQ(check.out, "ok\n") << check.err;
        const ProgramResult dump = Run(SQLITE3, {archive, ".dump"});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        return dump.out;
    }
    void Import(const std::string& archive)
    {
        const ProgramResult r = Run(ARDUNE_DECODE, {"--archive", archive, capture});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // Starts an import into `archive` and kills it after `moment`; whether
    // the kill ended it (it had not finished yet).
    bool KillImportAt(const std::string& archive, std::chrono::microseconds moment)
    {
        const pid_t pid = StartImport(archive, capture);
        EXPECT_GT(pid, 0);
        std::this_thread::sleep_for(moment);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status);
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
    std::string capture = dir.File("big.kss");
};

TEST_F(ArchiveKill, KilledImportsThenAFullOneGiveTheArchiveOfOneCleanImport)
{
    WriteCapture(capture, kFrames);
    const std::string clean = dir.File("clean.sqlite");
    const auto start = Clock::now();
    Import(clean);
    const auto importTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const std::string expected = Dump(clean);
    ASSERT_NE(expected.find("INSERT"), std::string::npos);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a clean import takes " +
                 std::to_string(importTime.count() / 1000) + " ms");
    std::mt19937 rng(seed);
    int killed = 0; // imports that SIGKILL ended (not those that had finished)
    for (int round = 0; round < kKills; ++round) {
        // Each round starts from nothing, so that the import killed is one
        // that writes; every other round kills the import after it too,
        // which then meets the log the first one left.
        const std::string archive = dir.File("killed" + std::to_string(round) + ".sqlite");
        for (int kill = 0; kill <= round % 2; ++kill)
            killed += KillImportAt(archive, std::chrono::microseconds(rng() % (importTime.count() + 1))) ? 1 : 0;
        Import(archive);
        ASSERT_EQ(Dump(archive), expected) << "after round " << round + 1;
        std::filesystem::remove(archive);
    }
    EXPECT_GE(killed, kKills); // of the 30 started, most ended by the kill
}

} // namespace
