// SPDX-License-Identifier: MIT
#include "conf_ini.h"

#include <gtest/gtest.h>

namespace {

using ardune::ParseConfIni;

struct ConfCase {
    const char* name;
    const char* text;
    std::optional<std::string> imagePath;
    std::optional<bool> showButton;
};

TEST(ConfIni, Lines)
{
    using std::nullopt;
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
    for (const ConfCase& c : cases) {
        const ardune::StartupSettings s = ParseConfIni(c.text);
        EXPECT_EQ(s.imagePath, c.imagePath) << c.name;
        EXPECT_EQ(s.showScreenshotButton, c.showButton) << c.name;
    }
}

} // namespace
