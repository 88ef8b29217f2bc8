// SPDX-License-Identifier: MIT
// ardune-decode's exports of tests/data/golden/golden.kss against the files a
// separate implementation made from the same description of the formats.
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Golden(const std::string& name)
{
    return std::string(ARDUNE_TEST_DATA) + "/golden/" + name;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line 1 is compared up to the title and its three spaces.
std::string WithoutAttribution(const std::string& tlm)
{
    const std::string title = "Ardune Telemetry Decoder   ";
    if (!tlm.starts_with(title))
        return "no title: " + tlm;
    return title + tlm.substr(tlm.find("\r\n"));
}

TEST(Golden, DecoderExportsMatchTheIndependentFiles)
{
    ardune::testing::TempDir scratch;
    const auto run = [&](std::vector<std::string> args) {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    };
    for (const bool all : {false, true}) {
        std::vector<std::string> args{"--decimal-separator", ".", Golden("golden.kss")};
        if (all)
            args.insert(args.begin(), "--all");
        const auto csv = run(args);
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        EXPECT_TRUE(csv.out == Read(Golden("golden.csv"))) << "golden.csv differs, --all " << all;
    }
    for (const int record : {1, 30, 60}) {
        const auto tlm = run({"--decimal-separator", ".", "--tlm", std::to_string(record), Golden("golden.kss")});
        ASSERT_EQ(tlm.exitCode, 0) << tlm.err;
        const std::string expected = "record" + std::to_string(record) + ".tlm";
        EXPECT_EQ(WithoutAttribution(tlm.out), WithoutAttribution(Read(Golden(expected)))) << expected;
    }
}

} // namespace
