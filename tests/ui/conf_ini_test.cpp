// SPDX-License-Identifier: MIT
#include "ui/conf_ini.h"

#include <gtest/gtest.h>

namespace {

using ardune::ParseConfIni;

// One row of the Lines table: a conf.ini text and the two settings ParseConfIni should make of it,
// where nullopt means no line set that key.
struct ConfCase {
    const char* name;
    const char* text;
    // Expected imagePath, which is "" rather than nullopt when the line is IMAGE_PATH= with
    // nothing after the sign.
    std::optional<std::string> imagePath;
    // Expected showScreenshotButton: only YES in any case gives true, while NO, an empty value or
    // "YES # on" all give false.
    std::optional<bool> showButton;
};

TEST(ConfIni, Lines)
{
    using std::nullopt;
    // The cases pin the parser's rules. Keys match in any case, and blanks around key and value
    // are dropped. A tab inside a key makes the key unknown, while a tab in a value is kept. "#"
    // starts a comment only in the first column. CR, LF or CRLF each end a line. A later line
    // overrides an earlier one, and bytes above 127 pass through unchanged.
    const ConfCase cases[] = {
        {"Empty", "", nullopt, nullopt},
        {"KeyCaseAndBlanks", "image_path = /home/op/Shots/ \r\n", "/home/op/Shots/", nullopt},
        {"EmptyValue", "IMAGE_PATH=", "", nullopt},
        {"ValueHoldsEquals", "IMAGE_PATH=/a=b/", "/a=b/", nullopt},
        {"ScreenshotYesAnyCase", "screenshot=yes", nullopt, true},
        {"ScreenshotNo", "SCREENSHOT=NO", nullopt, false},
        {"ScreenshotEmpty", "SCREENSHOT=", nullopt, false},
        {"NoEndOfLineComments", "SCREENSHOT=YES # on", nullopt, false},
        {"WordWithoutEquals", "SCREENSHOT", nullopt, nullopt},
        {"Comment", "#SCREENSHOT=NO", nullopt, nullopt},
        {"BlankBeforeHashIsNoCommentButUnknownKey", " #SCREENSHOT=NO", nullopt, nullopt},
        {"LastLineWins", "SCREENSHOT=NO\r\nSCREENSHOT=YES\r\n", nullopt, true},
        {"TabInKeyNotRecognised", "SCREENSHOT\t=NO", nullopt, nullopt},
        {"TabInValueStays", "IMAGE_PATH=\t/x/", "\t/x/", nullopt},
        {"UnknownKey", "FOO=BAR\r\n=x", nullopt, nullopt},
        {"LoneCrEndsLine", "SCREENSHOT=NO\rIMAGE_PATH=/p/", "/p/", false},
        {"LoneLfEndsLine", "SCREENSHOT=NO\nIMAGE_PATH=/p/\n", "/p/", false},
        {"LastLineWithoutEnd", "\r\n\r\nIMAGE_PATH=/last/", "/last/", nullopt},
        {"Latin1BytesKept", "IMAGE_PATH=/bilder/\xe4\xf6/", "/bilder/\xe4\xf6/", nullopt},
    };
    // Each text is parsed on its own, so no setting carries over from one case to the next.
    for (const ConfCase& c : cases) {
        const ardune::StartupSettings s = ParseConfIni(c.text);
        // The case's name tags a failure, since the rows share one loop.
        EXPECT_EQ(s.imagePath, c.imagePath) << c.name;
        EXPECT_EQ(s.showScreenshotButton, c.showButton) << c.name;
    }
}

TEST(ConfIni, LiveKeysKeepTheirCase)
{
    // Besides IMAGE_PATH, these keys keep their value's letter case and inner spaces, and only the
    // outer blanks go: " 7.5 " becomes "7.5", and "45, d2" keeps its comma and space.
    const ardune::StartupSettings s =
        ParseConfIni("kiss_server = GroundStation.Local:8100 \r\nRecord_Path=/home/Op/Passes/\r\nIMAGE_PATH=/Shots/"
                     "\r\nlimits_path = /home/Op/Limits/Sat A.conf \r\nDerived_Path=/home/Op/Sat A/derived.conf"
                     "\r\npass_gap_min = 7.5 \r\nReport_Path = /home/Op/Pass Reports \r\nreport_channels= 45, d2\r\n");
    EXPECT_EQ(s.kissServer, "GroundStation.Local:8100");
    EXPECT_EQ(s.recordPath, "/home/Op/Passes/");
    EXPECT_EQ(s.imagePath, "/Shots/");
    EXPECT_EQ(s.limitsPath, "/home/Op/Limits/Sat A.conf");
    EXPECT_EQ(s.derivedPath, "/home/Op/Sat A/derived.conf");
    EXPECT_EQ(s.passGapMinutes, "7.5"); // the viewer reads the number, and names a bad one
    EXPECT_EQ(s.reportPath, "/home/Op/Pass Reports");
    EXPECT_EQ(s.reportChannels, "45, d2"); // read as the reports' charts are drawn
    // A text without these keys leaves each of them nullopt, not an empty string.
    const ardune::StartupSettings none = ParseConfIni("SCREENSHOT=YES");
    EXPECT_EQ(none.kissServer, std::nullopt);
    EXPECT_EQ(none.recordPath, std::nullopt);
    EXPECT_EQ(none.limitsPath, std::nullopt);
    EXPECT_EQ(none.derivedPath, std::nullopt);
    EXPECT_EQ(none.passGapMinutes, std::nullopt);
    EXPECT_EQ(none.reportPath, std::nullopt);
    EXPECT_EQ(none.reportChannels, std::nullopt);
}

TEST(ConfIni, ArchiveKeys)
{
    struct ArchiveCase {
        const char* text;
        std::optional<std::string> path;
        std::optional<bool> keep;
    };
    // ARCHIVE reads the other way from SCREENSHOT: an empty value gives true, and only NO in any
    // case gives false.
    const ArchiveCase cases[] = {
        {"", std::nullopt, std::nullopt},
        {"archive_path = /home/Op/Mission.sqlite \r\n", "/home/Op/Mission.sqlite", std::nullopt},
        {"ARCHIVE=NO", std::nullopt, false},
        {"Archive = no", std::nullopt, false},
        {"ARCHIVE=YES", std::nullopt, true},
        {"ARCHIVE=", std::nullopt, true},
        {"ARCHIVE=NO\nARCHIVE=YES", std::nullopt, true},
    };
    for (const ArchiveCase& c : cases) {
        const ardune::StartupSettings s = ParseConfIni(c.text);
        // The text itself tags a failure, since these rows carry no name.
        EXPECT_EQ(s.archivePath, c.path) << c.text;
        EXPECT_EQ(s.keepArchive, c.keep) << c.text;
    }
}

} // namespace
