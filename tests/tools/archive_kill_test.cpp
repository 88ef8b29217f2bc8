// SPDX-License-Identifier: MIT
// The archive survives an import killed at any moment: imports killed with
// SIGKILL, each followed by the same import in full, leave the archive that
// one clean import makes, and a sound database.
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using ardune::testing::ProgramResult;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 20;
// The capture is made so that an import takes about this long, whatever the
// build (sanitizers make it slower): short enough that the rounds stay
// quick; the import commits after each of its files.
constexpr double kImportSeconds = 0.35;
constexpr int kProbeFrames = 4000;

// Captures of `frames` telemetry frames in all, each after its timestamp,
// with varied values so that every frame is a frame of its own, in kParts
// files: an import commits at least after each file.
constexpr int kParts = 4;
std::vector<std::string> WriteCaptures(const std::string& folder, int frames)
{
    std::vector<std::string> paths;
    ardune::capture::TelemetryFields fields;
    std::mt19937 rng(7);
    for (int part = 0, n = 0; part < kParts; ++part) {
        ardune::capture::CaptureWriter capture;
        for (; n < frames * (part + 1) / kParts; ++n) {
            const int t = n * 10;
            char text[32];
            std::snprintf(text, sizeof text, "2026-03-%02d %02d:%02d:%02d", 1 + t / 86400, t / 3600 % 24, t / 60 % 60,
                          t % 60);
            fields.raw[54] = n;
            fields.raw[0] = static_cast<std::int64_t>(rng() % 256);
            fields.raw[12] = static_cast<std::int64_t>(rng() % 65536);
            capture.Timestamp(text).Telemetry(fields);
        }
        paths.push_back(folder + "/part" + std::to_string(part) + ".kss");
        capture.Save(paths.back());
    }
    return paths;
}

// Starts ardune-decode importing `inputs` into `archive`, output discarded.
pid_t StartImport(const std::string& archive, const std::vector<std::string>& inputs)
{
    std::vector<std::string> args{ARDUNE_DECODE, "--archive", archive};
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(ARDUNE_DECODE, argv.data());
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
        std::vector<std::string> args{"--archive", archive};
        args.insert(args.end(), captures.begin(), captures.end());
        const ProgramResult r = Run(ARDUNE_DECODE, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    std::chrono::microseconds TimeImport(const std::string& archive)
    {
        const auto start = Clock::now();
        Import(archive);
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    }
    // Starts an import into `archive` and kills it after `moment`; whether
    // the kill ended it (it had not finished yet).
    bool KillImportAt(const std::string& archive, std::chrono::microseconds moment)
    {
        const pid_t pid = StartImport(archive, captures);
        EXPECT_GT(pid, 0);
        std::this_thread::sleep_for(moment);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status);
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
    std::vector<std::string> captures;
};

TEST_F(ArchiveKill, KilledImportsThenAFullOneGiveTheArchiveOfOneCleanImport)
{
    captures = WriteCaptures(dir.path().string(), kProbeFrames);
    const double probe = std::chrono::duration<double>(TimeImport(dir.File("probe.sqlite"))).count();
    const int frames = std::clamp(static_cast<int>(kProbeFrames * kImportSeconds / probe), 2000, 40000);
    captures = WriteCaptures(dir.path().string(), frames);
    const std::string clean = dir.File("clean.sqlite");
    const auto importTime = TimeImport(clean);
    RecordProperty("frames", frames);
    RecordProperty("import_ms", static_cast<int>(importTime.count() / 1000));
    const std::string expected = Dump(clean);
    ASSERT_NE(expected.find("INSERT"), std::string::npos);

    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a clean import of " + std::to_string(frames) + " frames takes " +
                 std::to_string(importTime.count() / 1000) + " ms");
    std::mt19937 rng(seed);
    int killed = 0; // imports that SIGKILL ended (not those that had finished)
    // Rounds go on until kKills imports have been ended by the kill: an
    // import that meets what a killed one left may finish before its kill.
    for (int round = 0; killed < kKills; ++round) {
        ASSERT_LT(round, 3 * kKills) << "only " << killed << " imports were ended by the kill";
        // Each round starts from nothing, so that the import killed is one
        // that writes (killed within the first four fifths of a clean
        // import's time); every other round kills the import after it too,
        // which then meets the log the first one left.
        const std::string archive = dir.File("killed" + std::to_string(round) + ".sqlite");
        for (int kill = 0; kill <= round % 2; ++kill)
            killed +=
                KillImportAt(archive, std::chrono::microseconds(rng() % (importTime.count() * 4 / 5 + 1))) ? 1 : 0;
        Import(archive);
        ASSERT_EQ(Dump(archive), expected) << "after round " << round + 1;
        std::filesystem::remove(archive);
    }
}

} // namespace
