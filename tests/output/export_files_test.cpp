// SPDX-License-Identifier: MIT
#include "output/export_files.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sys/resource.h>

namespace {

using ardune::testing::TempDir;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ExportNames, CutTheFileNameAtItsFirstDot)
{
    struct Case {
        const char* input;
        const char* csv;
        const char* bitmap;
    };
    const Case cases[] = {
        {"/passes/pass1.kss", "/passes/pass1.csv", "pass1.bmp"},
        {"/passes/pass.1.kss", "/passes/pass.csv", "pass.1.bmp"},
        {"/data.old/pass1.kss", "/data.old/pass1.csv", "pass1.bmp"},
        {"/home/op/.captures/pass1.kss", "/home/op/.captures/pass1.csv", "pass1.bmp"},
        {"/passes/pass1", "/passes/pass1.csv", "pass1.bmp"},
        {"pass1.kss", "pass1.csv", "pass1.bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ardune::ExportPath(c.input, ".csv"), c.csv) << c.input;
        EXPECT_EQ(ardune::BitmapName(c.input), c.bitmap) << c.input;
    }
    EXPECT_EQ(ardune::ExportPath("/passes/pass1.kss", ".tlm"), "/passes/pass1.tlm");
    EXPECT_EQ(ardune::PngPathFor("/bmp/shots.bmp/pass1.bmp"), "/bmp/shots.bmp/pass1.png");
}

class ExportCommands : public ::testing::Test {
protected:
    ExportCommands()
    {
        state->ClearRecords();
        state->Records[static_cast<std::size_t>(*state->AddRecord())].RxTime = "2026-03-01 14:05:09";
    }
    QString csv() { return ardune::RunCsvExport(*state, memory, captions, '.', batch).status; }
    QString tlm() { return ardune::RunTlmExport(*state, memory, channels, batch).status; }

    TempDir dir;
    std::unique_ptr<ardune::DecoderState> state = std::make_unique<ardune::DecoderState>();
    ardune::ExportMemory memory;
    ardune::ChannelTexts captions{};
    ardune::TlmChannels channels{};
    QStringList batch;
};

TEST_F(ExportCommands, NoInputFile)
{
    EXPECT_EQ(csv(), "no input file");
    EXPECT_EQ(tlm(), "no input file");
    EXPECT_EQ(memory.csvPath, "");
    EXPECT_EQ(memory.tlmPath, "");
}

TEST_F(ExportCommands, WritesBesideTheInputAndReplaces)
{
    state->InputPath = dir.File("pass2.kss");
    EXPECT_EQ(csv().toStdString(), dir.File("pass2.csv") + " has been written");
    EXPECT_EQ(memory.csvPath, dir.File("pass2.csv"));
    const std::string first = Read(dir.File("pass2.csv"));
    EXPECT_TRUE(first.starts_with("time;"));
    state->Records[static_cast<std::size_t>(*state->AddRecord())].RxTime = "later";
    csv();
    const std::string second = Read(dir.File("pass2.csv"));
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 3); // replaced: header and two records
    EXPECT_NE(second.find("\r\nlater;0;"), std::string::npos);
    EXPECT_EQ(tlm().toStdString(), dir.File("pass2.tlm") + " has been written");
    EXPECT_EQ(memory.tlmPath, dir.File("pass2.tlm"));
}

TEST_F(ExportCommands, NeverOverwritesACaptureOfTheBatch)
{
    // Both the export's name and its "-decoded" form are loaded files.
    Write(dir.File("pass1.csv"), "capture bytes");
    Write(dir.File("pass1-decoded.csv"), "more capture bytes");
    batch = {QString::fromStdString(dir.File("pass1.csv")), QString::fromStdString(dir.File("pass1-decoded.csv"))};
    state->InputPath = dir.File("pass1.csv");
    const ardune::ExportResult result = ardune::RunCsvExport(*state, memory, captions, '.', batch);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.status.contains(QString::fromStdString(dir.File("pass1-decoded.csv"))))
        << result.status.toStdString();
    EXPECT_FALSE(result.status.contains("has been written"));
    EXPECT_EQ(Read(dir.File("pass1.csv")), "capture bytes");
    EXPECT_EQ(Read(dir.File("pass1-decoded.csv")), "more capture bytes");
}

// An input name without "." takes "<input>.tlm" only while no such file
// exists, so a capture named "pass" never writes over the export of
// "pass.kss"; a re-export from the same input replaces its own file.
TEST_F(ExportCommands, NameWithoutDotNeverReplacesAnotherExport)
{
    struct Step {
        std::string input;
        std::string tlm; // the file written
    };
    const Step steps[] = {
        {"pass.kss", "pass.tlm"}, // the first export
        {"pass", "pass-2.tlm"},   // pass.tlm exists
        {"pass", "pass-2.tlm"},   // the re-export replaces its own file
        {"pass.kss", "pass.tlm"}, // names with "." keep their rule
        {"other", "other.tlm"},   // nothing in the way
        {"pass", "pass-3.tlm"},   // the previous export came from "other": both names are taken
    };
    for (const Step& step : steps) {
        state->InputPath = dir.File(step.input);
        channels[0].value = step.input; // tells the files apart
        EXPECT_EQ(tlm().toStdString(), dir.File(step.tlm) + " has been written") << step.input;
        EXPECT_EQ(memory.tlmPath, dir.File(step.tlm));
        EXPECT_NE(Read(dir.File(step.tlm)).find(step.input), std::string::npos) << step.tlm;
    }
    EXPECT_NE(Read(dir.File("pass.tlm")).find("pass.kss"), std::string::npos); // never replaced by "pass"
    EXPECT_FALSE(std::filesystem::exists(dir.File("pass-4.tlm")));

    // The name of the previous export is not taken for another input, even
    // when that file is gone.
    state->InputPath = dir.File("late.kss");
    csv();
    std::filesystem::remove(dir.File("late.csv"));
    state->InputPath = dir.File("late");
    EXPECT_EQ(csv().toStdString(), dir.File("late-2.csv") + " has been written");
}

// The export's name is a file of the loaded batch (a CSV export read back
// in): "-decoded" goes before the extension, and the status line says why.
TEST_F(ExportCommands, NameOfALoadedFileGetsDecoded)
{
    Write(dir.File("pass-all.csv"), "a loaded input");
    batch = {QString::fromStdString(dir.File("pass-all.csv"))};
    state->InputPath = dir.File("pass-all.csv");
    const ardune::ExportResult result = ardune::RunCsvExport(*state, memory, captions, '.', batch);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.status.toStdString(),
              dir.File("pass-all-decoded.csv") + " has been written (\"-decoded\" added: pass-all.csv is loaded)");
    EXPECT_EQ(memory.csvPath, dir.File("pass-all-decoded.csv"));
    EXPECT_TRUE(Read(dir.File("pass-all-decoded.csv")).starts_with("time;"));
    EXPECT_EQ(Read(dir.File("pass-all.csv")), "a loaded input");
    // Once the input is no longer loaded, the plain name holds again.
    batch.clear();
    EXPECT_EQ(csv().toStdString(), dir.File("pass-all.csv") + " has been written");
}

TEST_F(ExportCommands, FailedWriteKeepsTheEarlierFile)
{
    // A folder where the file should be: the rename into place fails.
    std::filesystem::create_directory(dir.File("blocked.csv"));
    state->InputPath = dir.File("blocked.kss");
    EXPECT_EQ(csv().toStdString(), dir.File("blocked.csv") + " could not be written: Filename refers to a directory");

    // A folder that is really a file: nothing can be created in it.
    Write(dir.File("notafolder"), "x");
    state->InputPath = dir.File("notafolder/pass1.kss");
    EXPECT_EQ(tlm().toStdString(), dir.File("notafolder/pass1.tlm") + " could not be written: Not a directory");

    // Writing to a file under /proc fails; an earlier file elsewhere is not touched.
    Write(dir.File("keep.csv"), "earlier");
    state->InputPath = "/proc/ardune-no-such-dir/keep.kss";
    EXPECT_EQ(csv().toStdString(), "/proc/ardune-no-such-dir/keep.csv could not be written: No such file or directory");
    EXPECT_EQ(Read(dir.File("keep.csv")), "earlier");
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        leftovers += entry.path().filename().string().find(".csv.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(leftovers, 0); // no temporary file is left behind
}

// A disk that fills up mid-write: the file-size limit makes writes past a
// few bytes fail, as a full disk would, even for root.
TEST_F(ExportCommands, FullDiskLeavesTheEarlierFileWhole)
{
    while (state->AddRecord()) {
    }
    state->InputPath = dir.File("pass1.kss");
    Write(dir.File("pass1.csv"), "earlier export");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString status = csv();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status.toStdString(), dir.File("pass1.csv") + " could not be written: File too large");
    EXPECT_EQ(Read(dir.File("pass1.csv")), "earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary file left
}

} // namespace
