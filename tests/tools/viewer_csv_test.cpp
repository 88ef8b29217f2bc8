// SPDX-License-Identifier: MIT
// ardune-decode writes the CSV the viewer writes for the same batch under the
// same regional settings: the viewer's CSV builder over the batch loaded the
// viewer's way, with the decimal separator the viewer takes from the locale.
#include "common/regional_settings.h"
#include "tests/support/builder_csv.h"
#include "tests/support/capture_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ardune::testing::BuilderCsv;
using ardune::testing::ProgramResult;

// Sets the regional-setting variables for the programs a test starts, and
// puts back what was there.
class RegionalVariables {
public:
    RegionalVariables(const char* all, const char* numeric, const char* lang)
    {
        for (const auto& [name, value] : {std::pair{"LC_ALL", all}, {"LC_NUMERIC", numeric}, {"LANG", lang}}) {
            const char* old = std::getenv(name);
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
    RegionalVariables(const RegionalVariables&) = delete;
    RegionalVariables& operator=(const RegionalVariables&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Runs the tests' programs from `folder`, and returns to where it was.
class InFolder {
public:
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

// Whether the C library has the locale, as on a machine where people use it.
bool LocaleInstalled(const char* name)
{
    const locale_t locale = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return false;
    ::freelocale(locale);
    return true;
}

struct Regional {
    const char* label; // the test's name
    const char* all;
    const char* numeric;
    const char* lang;
    const char* inForce; // the one the numbers follow
    char separator;
};

void PrintTo(const Regional& regional, std::ostream* out)
{
    *out << regional.label;
}

class ViewersCsv : public ::testing::TestWithParam<Regional> {};

TEST_P(ViewersCsv, ForASampleNamedBareOrFromTheCurrentFolder)
{
    const Regional& r = GetParam();
    for (const char* name : {r.all, r.numeric, r.lang}) {
        if (name && *name && !LocaleInstalled(name))
            GTEST_SKIP() << "the locale " << name << " is not installed";
    }
    const char separator = ardune::DecimalSeparatorOf(QLocale(QString::fromLatin1(r.inForce)));
    ASSERT_EQ(separator, r.separator) << "the viewer's separator for " << r.inForce;
    const std::string expected = BuilderCsv({ARDUNE_SAMPLES "/pass1.kss"}, separator);

    const ardune::testing::TempDir scratch;
    const RegionalVariables variables(r.all, r.numeric, r.lang);
    const InFolder in(ARDUNE_SAMPLES);
    for (const char* file : {"pass1.kss", "./pass1.kss"}) {
        SCOPED_TRACE(file);
        const ProgramResult run = ardune::testing::RunProgram(ARDUNE_DECODE, {file}, scratch.path().string());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ViewersCsv,
    ::testing::Values(Regional{"Unset", nullptr, nullptr, nullptr, "C", '.'},
                      Regional{"SerbianLatin", nullptr, nullptr, "sr_Latn_RS.UTF-8", "sr_Latn_RS.UTF-8", ','},
                      Regional{"German", nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8", ','},
                      // LC_ALL, else LC_NUMERIC, else LANG
                      Regional{"AllBeforeLang", "C.UTF-8", nullptr, "de_DE.UTF-8", "C", '.'},
                      Regional{"NumericBeforeLang", nullptr, "de_DE.UTF-8", "C.UTF-8", "de_DE.UTF-8", ','}),
    [](const ::testing::TestParamInfo<Regional>& param) { return std::string(param.param.label); });

// A capture of three telemetry records numbered from `first`, with fractions
// in the CSV.
void WriteCapture(const std::string& path, int first)
{
    ardune::capture::CaptureWriter capture;
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 3; ++i) {
        fields.raw[54] = first + i;
        fields.raw[0] = 5 + i;
        capture.Timestamp("2026-03-01 14:05:1" + std::to_string(i)).Telemetry(fields);
    }
    capture.Save(path);
}

TEST(ViewersBatchOrder, WhateverTheNamesLookLike)
{
    const ardune::testing::TempDir dir;
    const ardune::testing::TempDir scratch;
    std::filesystem::create_directory(dir.path() / "sub");
    const std::pair<const char*, int> captures[] = {
        {"B.kss", 100}, {"a.kss", 200}, {"c.kss", 300}, {"\xc3\xa4.kss", 400}};
    for (const auto& [name, first] : captures)
        WriteCapture(dir.File(name), first);
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{"c.kss", "B.kss", "a.kss"}, {"a.kss", "B.kss", "c.kss"}},               // letter case ignored
        {{"c.kss", "sub/../B.kss", "./a.kss"}, {"a.kss", "B.kss", "c.kss"}},      // by the full path
        {{"c.kss", "\xc3\xa4.kss", "B.kss"}, {"B.kss", "c.kss", "\xc3\xa4.kss"}}, // beyond ASCII
    };
    const RegionalVariables variables(nullptr, nullptr, "C.UTF-8");
    const InFolder in(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files[1]);
        std::vector<std::string> ordered;
        for (const std::string& name : c.order)
            ordered.push_back(dir.File(name));
        const ProgramResult run = ardune::testing::RunProgram(ARDUNE_DECODE, c.files, scratch.path().string());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, BuilderCsv(ordered, '.'));
    }
}

} // namespace
