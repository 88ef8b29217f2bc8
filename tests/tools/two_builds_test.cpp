// SPDX-License-Identifier: MIT
// ardune-decode without Qt and ardune-decode-qt: the first settles the
// regional separator and the batch order itself where it can be certain to
// do it as the viewer does, and hands everything else to the second.
#include "common/batch_order.h"
#include "common/regional_settings.h"
#include "core/kiss_reader.h"
#include "output/text_exports.h"
#include "tests/support/builder_csv.h"
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/ardune-decode/locale_separators.h"
#include "tools/ardune-decode/plain_batch_order.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ardune::testing::BuilderCsv;
using ardune::testing::ProgramResult;

// Sets the regional-setting variables for the programs a test starts, and
// puts back what was there.
class RegionalVariables {
public:
    // A null value unsets the variable and any other value sets it. The programs a test starts
    // inherit these settings from this process.
    RegionalVariables(const char* all, const char* numeric, const char* lang)
    {
        for (const auto& [name, value] : {std::pair{"LC_ALL", all}, {"LC_NUMERIC", numeric}, {"LANG", lang}}) {
            const char* old = std::getenv(name);
            // An unset variable is kept as nullopt, not as an empty string, so the destructor can
            // tell an unset variable from one set to "" and put back either.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        }
    }
    ~RegionalVariables()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Copying is deleted so that only one object puts the saved values back.
    RegionalVariables(const RegionalVariables&) = delete;
    RegionalVariables& operator=(const RegionalVariables&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Runs the tests' programs from `folder`, and returns to where it was.
class InFolder {
public:
    // The current folder is saved before the change, because `current_path` is shared by the whole
    // process and has to be put back afterwards.
    explicit InFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(old_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path old_;
};

TEST(PlainSurroundings, SeparatorOfLocaleNameAgreesWithQt)
{
    struct Case {
        const char* name;
        std::optional<char> separator; // nullopt: left to the Qt build
    };
    const Case cases[] = {
        {"C", '.'},
        {"POSIX", '.'},
        {"C.UTF-8", '.'},
        {"de_DE.UTF-8", ','},
        {"de_DE", ','},
        {"de_DE@euro", ','},
        {"de_CH.UTF-8", '.'}, // Swiss German writes a point
        {"fr_CH.UTF-8", ','},
        {"en_US.UTF-8", '.'},
        {"en_ZA.UTF-8", ','},
        {"es_419.UTF-8", '.'},
        {"fil_PH.UTF-8", '.'},
        {"de", ','},
        {"en", '.'},
        {"sr_Latn_RS", std::nullopt},  // a script
        {"de_de.UTF-8", std::nullopt}, // another spelling
        {"DE_DE", std::nullopt},
        {"xx_YY", std::nullopt}, // unknown
        {"de.UTF-8", std::nullopt},
        {"de-DE", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<char> plain = ardune::decode::SeparatorOfLocaleName(c.name);
        EXPECT_EQ(plain, c.separator);
        // Only names the plain build answers are checked against Qt. For a nullopt name the Qt
        // build decides, so there is nothing to compare.
        if (plain) {
            EXPECT_EQ(*plain, ardune::DecimalSeparatorOf(QLocale(QString::fromLatin1(c.name))));
        }
    }
}

// The first variable that is set and not empty decides. In the last case LC_ALL is empty and is
// skipped, and LC_NUMERIC holds a name the plain build cannot settle, so the result is nullopt
// even though LANG would give a point.
TEST(PlainSurroundings, SeparatorVariablesInTheViewersOrder)
{
    struct Case {
        const char* all;
        const char* numeric;
        const char* lang;
        std::optional<char> separator;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, '.'},
        {nullptr, nullptr, "de_DE.UTF-8", ','},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", ','},
        {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", '.'},
        {"", "", "de_DE.UTF-8", ','}, // empty counts as unset
        {"", "sr_Latn_RS", "en_US.UTF-8", std::nullopt},
    };
    for (const Case& c : cases) {
        // The variables are put back at the end of each iteration, so one case cannot leak into
        // the next.
        const RegionalVariables variables(c.all, c.numeric, c.lang);
        EXPECT_EQ(ardune::decode::RegionalSeparatorFromEnvironment(), c.separator)
            << (c.all ? c.all : "-") << " " << (c.numeric ? c.numeric : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// The plain order must either be exactly the viewer's order or be declined. Paths with "./", "..",
// "//", a trailing slash or non-ASCII bytes are declined.
TEST(PlainSurroundings, ReadingOrderAgreesWithTheViewer)
{
    struct Case {
        std::vector<std::string> files;
        bool plain; // false: left to the Qt build
    };
    const Case cases[] = {
        {{"b.kss", "A.kss", "a.kss", "C.kss"}, true},
        {{"pass10.kss", "pass9.kss", "Pass1.kss"}, true},
        {{"/tmp/z.kss", "b/a.kss", "-", "a_b.kss", "a-b.kss", "A[1].kss"}, true},
        {{"only.kss"}, true},
        {{"b.kss", "./a.kss"}, false},
        {{"b.kss", "x/../a.kss"}, false},
        {{"b.kss", "x//a.kss"}, false},
        {{"b.kss", "x/"}, false},
        {{"b.kss", "\xc3\xa4.kss"}, false}, // not ASCII
    };
    // Relative names are resolved against the same folder that QFileInfo uses below.
    const std::string current = QDir::currentPath().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        const auto plain = ardune::decode::PlainReadingOrder(c.files, current);
        ASSERT_EQ(plain.has_value(), c.plain);
        if (!plain)
            continue;
        QStringList full;
        std::map<QString, std::string> given;
        for (const std::string& file : c.files) {
            const QString name = QString::fromStdString(file);
            // The viewer sorts absolute paths but leaves "-" as it is. `given` maps each absolute
            // path back to the name as typed, so both orders can be compared in the caller's
            // spelling.
            full << (file == "-" ? name : QFileInfo(name).absoluteFilePath());
            given[full.back()] = file;
        }
        std::vector<std::string> viewer;
        for (const QString& path : ardune::SortedBatch(full))
            viewer.push_back(given[path]);
        EXPECT_EQ(*plain, viewer);
    }
}

class TwoBuilds : public ::testing::Test {
protected:
    // Each file gets numbers first, first+1 and first+2 in raw[54], at 14:05:10, 11 and 12. Giving
    // each file a different `first` shows which file's rows come first in the CSV.
    std::string Capture(const std::string& name, int first)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < 3; ++i) {
            fields.raw[54] = first + i;
            fields.raw[0] = 5 + i; // fractions in the CSV
            capture.Timestamp("2026-03-01 14:05:1" + std::to_string(i)).Telemetry(fields);
        }
        capture.Save(dir.File(name));
        return dir.File(name);
    }
    ProgramResult Run(const std::string& program, std::vector<std::string> args)
    {
        return ardune::testing::RunProgram(program, args, scratch.path().string());
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
};

// Each case must give the same bytes from both builds, and those bytes must match the CSV builder
// over the expected order. The cases marked "handed over" are ones the plain build passes on to
// the Qt build.
TEST_F(TwoBuilds, SameBytesWhoeverSettles)
{
    Capture("B.kss", 100);
    Capture("a.kss", 200);
    Capture("c.kss", 300);
    // "sub" has to exist so that "sub/../B.kss" names a real path.
    std::filesystem::create_directory(dir.path() / "sub");
    // The name with the non-ASCII byte sorts after the ASCII names, so the fr_FR case comes out as
    // B, c, then that file.
    Capture("\xc3\xa4.kss", 400);
    struct Case {
        const char* lang;
        std::vector<std::string> files;
        char separator;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", {"c.kss", "B.kss", "a.kss"}, ',', {"a.kss", "B.kss", "c.kss"}},
        {"C.UTF-8", {"c.kss", "B.kss", "a.kss"}, '.', {"a.kss", "B.kss", "c.kss"}},
        {"sr_Latn_RS.UTF-8", {"c.kss", "a.kss"}, ',', {"a.kss", "c.kss"}},                       // handed over
        {"de_CH.UTF-8", {"c.kss", "sub/../B.kss", "./a.kss"}, '.', {"a.kss", "B.kss", "c.kss"}}, // handed over
        {"fr_FR.UTF-8", {"c.kss", "\xc3\xa4.kss", "B.kss"}, ',', {"B.kss", "c.kss", "\xc3\xa4.kss"}},
    };
    // The folder is changed once for the whole loop, so the relative names in every case resolve
    // inside `dir`.
    const InFolder in(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // LC_ALL and LC_NUMERIC are unset, so LANG alone decides the separator.
        const RegionalVariables variables(nullptr, nullptr, c.lang);
        const ProgramResult plain = Run(ARDUNE_DECODE, c.files);
        const ProgramResult qt = Run(ARDUNE_DECODE_QT, c.files);
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_EQ(plain.out, qt.out);
        std::vector<std::string> ordered;
        for (const std::string& name : c.order)
            ordered.push_back(dir.File(name));
        EXPECT_EQ(plain.out, BuilderCsv(ordered, c.separator));
    }
}

TEST_F(TwoBuilds, PlainBuildAloneDoesTheUsualAndSaysWhatItLacks)
{
    const std::string a = Capture("a.kss", 1);
    const std::string b = Capture("b.kss", 10);
    const std::filesystem::path alone = dir.path() / "bin" / "ardune-decode";
    std::filesystem::create_directory(alone.parent_path());
    // The copy sits in a folder of its own, so ardune-decode-qt is not beside the program that
    // runs.
    std::filesystem::copy_file(ARDUNE_DECODE, alone);

    const RegionalVariables german(nullptr, nullptr, "de_DE.UTF-8");
    // The files are given as b, a and come out as a (numbers 1 to 3) then b (10 to 12), with the
    // comma that de_DE takes. The plain build settles both the order and the separator here,
    // without help.
    const ProgramResult usual = Run(alone.string(), {b, a});
    EXPECT_EQ(usual.exitCode, 0) << usual.err;
    EXPECT_EQ(usual.out, BuilderCsv({a, b}, ','));

    // Both argument lists need the Qt build: a connection, and a "./" path that the plain reading
    // order declines.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--connect", "localhost:1", "--for", "1"},
                                                 std::vector<std::string>{"./a.kss", "b.kss"}}) {
        const ProgramResult lacking = Run(alone.string(), args);
        EXPECT_EQ(lacking.exitCode, 1);
        EXPECT_NE(lacking.err.find("cannot find ardune-decode-qt"), std::string::npos) << lacking.err;
        // The failing runs must write no partial CSV to standard output.
        EXPECT_EQ(lacking.out, "");
    }
}

} // namespace
