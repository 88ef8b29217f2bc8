// SPDX-License-Identifier: MIT
// ardune-decode's exports of tests/data/golden/golden.kss against the files a
// separate implementation made from the same description of the formats.
#include "tests/support/golden_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ardune::testing::GoldenPath;
using ardune::testing::ReadFile;
using ardune::testing::WithoutAttribution;

TEST(Golden, DecoderExportsMatchTheIndependentFiles)
{
    ardune::testing::TempDir scratch;
    // Every run of the decoder gets the same scratch folder's path, so the runs below differ only
    // in their arguments.
    const auto run = [&](std::vector<std::string> args) {
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    };
    for (const bool all : {false, true}) {
        // The separator is fixed to a point, so the output can be compared with the golden files
        // whatever regional variables the machine running the test has.
        std::vector<std::string> args{"--decimal-separator", ".", GoldenPath("golden.kss")};
        // Both passes are compared with the same golden.csv, so `--all` must not change the CSV
        // for this capture.
        if (all)
            args.insert(args.begin(), "--all");
        const auto csv = run(args);
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        EXPECT_TRUE(csv.out == ReadFile(GoldenPath("golden.csv"))) << "golden.csv differs, --all " << all;
    }
    for (const int record : {1, 30, 60}) {
        const auto tlm = run({"--decimal-separator", ".", "--tlm", std::to_string(record), GoldenPath("golden.kss")});
        ASSERT_EQ(tlm.exitCode, 0) << tlm.err;
        const std::string expected = "record" + std::to_string(record) + ".tlm";
        // The attribution is removed from both sides first, so only the rest of each TLM export
        // has to agree byte for byte.
        EXPECT_EQ(WithoutAttribution(tlm.out), WithoutAttribution(ReadFile(GoldenPath(expected)))) << expected;
    }
}

} // namespace
