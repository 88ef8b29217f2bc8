// SPDX-License-Identifier: MIT
#include "output/export_files.h"
#include "output/file_places.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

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
    EXPECT_EQ(csv().toStdString(), dir.File("blocked.csv") + " could not be written: " + std::strerror(EISDIR));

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

// The live recording is never replaced: not by a name the user chose, and
// not by a default name, which steps aside.
TEST_F(ExportCommands, TheLiveRecordingIsNeverReplaced)
{
    const std::string recording = dir.File("live.kss");
    Write(recording, "recorded frames");
    const ardune::FilesInUse inUse({}, QString::fromStdString(recording));
    state->InputPath = recording;
    for (const std::string& chosen : {recording, dir.File("./live.kss")}) {
        const ardune::ExportResult result = ardune::RunCsvExport(
            *state, memory, captions, '.', inUse, ardune::ExportPlace::Ask, [&](const std::string&) { return chosen; });
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.status.toStdString(), chosen + " is the live recording and was not overwritten");
        const ardune::ExportResult tlm = ardune::RunTlmExport(*state, memory, channels, inUse, ardune::ExportPlace::Ask,
                                                              [&](const std::string&) { return chosen; });
        EXPECT_FALSE(tlm.written);
    }
    EXPECT_EQ(Read(recording), "recorded frames");

    // A recording whose name is the default export's: "-decoded" is added.
    Write(dir.File("pass.csv"), "recorded frames");
    state->InputPath = dir.File("pass.csv.kss");
    const ardune::ExportResult result =
        ardune::RunCsvExport(*state, memory, captions, '.', {{}, QString::fromStdString(dir.File("pass.csv"))});
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.status.toStdString(),
              dir.File("pass-decoded.csv") + " has been written (\"-decoded\" added: pass.csv is being recorded)");
    EXPECT_EQ(Read(dir.File("pass.csv")), "recorded frames");
}

// An export replaces a link planted at its name; the link's target keeps
// its bytes.
TEST_F(ExportCommands, APlantedLinkIsReplacedNotFollowed)
{
    Write(dir.File("victim"), "another user's bytes");
    std::filesystem::create_symlink(dir.File("victim"), dir.File("pass1.csv"));
    state->InputPath = dir.File("pass1.kss");
    EXPECT_EQ(csv().toStdString(), dir.File("pass1.csv") + " has been written");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("pass1.csv")));
    EXPECT_TRUE(Read(dir.File("pass1.csv")).starts_with("time;"));
    EXPECT_EQ(Read(dir.File("victim")), "another user's bytes");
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

int FilesIn(const TempDir& dir)
{
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

// One file however it is named; two files, a folder or a device never are.
// A new account has no Documents folder: an export that goes there (the
// archive's records are named in it, the dialog proposes it) makes it; no
// other missing folder is made.
TEST_F(ExportCommands, AMissingDocumentsFolderIsMade)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray xdgDocuments = qgetenv("XDG_DOCUMENTS_DIR");
    qputenv("HOME", QByteArray::fromStdString(dir.File("home")));
    qunsetenv("XDG_DOCUMENTS_DIR");
    std::filesystem::create_directories(dir.File("home"));
    const std::string documents = dir.File("home/Documents");
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(), documents);

    state->InputPath = dir.File("gone/pass1.kss");
    EXPECT_EQ(csv().toStdString().substr(0, dir.File("gone/pass1.csv could not").size()),
              dir.File("gone/pass1.csv could not"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));

    state->InputPath = documents + "/archive_20010301_140000_20010301_140010";
    EXPECT_EQ(csv().toStdString(), documents + "/archive_20010301_140000_20010301_140010.csv has been written");
    std::filesystem::remove_all(documents);
    EXPECT_EQ(ardune::DocumentsPathFor("/x/pass1.csv"), documents + "/pass1.csv");
    EXPECT_TRUE(std::filesystem::is_directory(documents));
    qputenv("HOME", home);
    if (!xdgDocuments.isNull())
        qputenv("XDG_DOCUMENTS_DIR", xdgDocuments);
}

TEST(SameFile, AnyNameOfOneFileAndNothingElse)
{
    const TempDir dir;
    Write(dir.File("in.kss"), "frames");
    Write(dir.File("other.kss"), "frames");
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_symlink(dir.File("in.kss"), dir.File("link.kss"));
    std::filesystem::create_hard_link(dir.File("in.kss"), dir.File("hard.kss"));
    const struct {
        std::string written;
        std::string other;
        bool same;
    } cases[] = {
        {dir.File("in.kss"), dir.File("in.kss"), true},
        {dir.File("sub/../in.kss"), dir.File("in.kss"), true},
        {dir.File("link.kss"), dir.File("in.kss"), true},
        {dir.File("hard.kss"), dir.File("in.kss"), true},
        {dir.File("new.csv"), dir.File("sub/../new.csv"), true}, // neither there yet
        {dir.File("other.kss"), dir.File("in.kss"), false},
        {dir.File("new.csv"), dir.File("in.kss"), false},
        {dir.File("sub"), dir.File("sub"), false}, // a folder is never written over
        {"/dev/null", "/dev/null", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ardune::SameFile(c.written, c.other), c.same) << c.written << " / " << c.other;

    // A relative name and an absolute one of a file not made yet.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_TRUE(ardune::SameFile("a.csv", "./a.csv"));
    EXPECT_TRUE(ardune::SameFile("a.csv", dir.File("a.csv")));
    std::filesystem::current_path(before);

    // A descriptor (standard output sent to the file) is compared as the file.
    const int fd = ::open(dir.File("in.kss").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ardune::SameFile(ardune::FileRef{{}, fd}, ardune::FileRef{dir.File("link.kss")}));
    EXPECT_FALSE(ardune::SameFile(ardune::FileRef{{}, fd}, ardune::FileRef{dir.File("other.kss")}));
    ::close(fd);
}

// A link planted at an output's name, to a file of someone else's or to
// nowhere, is replaced by the output; its target keeps its bytes.
TEST(ReplacingFile, ReplacesAPlantedLinkInsteadOfFollowingIt)
{
    const TempDir dir;
    Write(dir.File("victim"), "another user's bytes");
    for (const char* target : {"victim", "nowhere"}) {
        const std::string out = dir.File(std::string("out-") + target + ".csv");
        std::filesystem::create_symlink(dir.File(target), out);
        std::string error;
        ASSERT_TRUE(ardune::ReplaceFile(out, "time;\n", error)) << error;
        EXPECT_FALSE(std::filesystem::is_symlink(out)) << target;
        EXPECT_EQ(Read(out), "time;\n");
    }
    EXPECT_EQ(Read(dir.File("victim")), "another user's bytes");
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    // A file replaced keeps the mode its owner gave it.
    std::filesystem::permissions(dir.File("victim"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string error;
    ASSERT_TRUE(ardune::ReplaceFile(dir.File("victim"), "new bytes", error)) << error;
    EXPECT_EQ(std::filesystem::status(dir.File("victim")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(FilesIn(dir), 3); // no temporary file left
}

// Below the disk's margin an output stops: the earlier file stays whole
// and no temporary file is left.
TEST(ReplacingFile, StopsAtTheDiskMargin)
{
    const TempDir dir;
    Write(dir.File("pass1.csv"), "earlier export");
    constexpr std::uint64_t kTotal = 1000ull * 1000 * 1000; // margin: 20 MB
    std::uint64_t freeBytes = 20'000'000 + 1000;
    const ardune::FreeSpaceProbe probe = [&](const std::string&) {
        return std::optional<ardune::DiskSpace>({freeBytes, kTotal});
    };
    ardune::ReplacingFile file(probe);
    ASSERT_TRUE(file.Open(dir.File("pass1.csv")));
    EXPECT_TRUE(file.Write(std::string(600, 'x')));
    freeBytes -= 600;
    EXPECT_FALSE(file.Write(std::string(600, 'x'))); // 400 bytes above the margin left
    EXPECT_EQ(file.error(), "disk nearly full (20 MB free)");
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Read(dir.File("pass1.csv")), "earlier export");
    EXPECT_EQ(FilesIn(dir), 1);

    std::string error;
    EXPECT_FALSE(ardune::ReplaceFile(dir.File("pass1.csv"), std::string(2000, 'x'), error, probe));
    EXPECT_EQ(error, "disk nearly full (20 MB free)");
    EXPECT_EQ(Read(dir.File("pass1.csv")), "earlier export");
}

} // namespace
