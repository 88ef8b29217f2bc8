// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <gtest/gtest.h>

namespace {

using ardune::DisplayFormat;

// One table row: the format and value given to DisplayText, the decimal separator to use, and the
// exact text expected, or nullptr when only the length is checked.
struct TextCase {
    DisplayFormat format;
    double value;
    char separator;
    const char* text;
};

TEST(NumberText, DisplayFormats)
{
    // The General rows show integers printed without a fraction and 0.1 + 0.2 printed as 0.3. A
    // 15-digit integer prints in full, while a 16-digit one switches to exponent form with 15
    // significant digits. Negative zero loses its sign in General and Fixed2, yet -1/1048576 keeps
    // it in Fixed3 as "-0.000".
    const TextCase cases[] = {
        {DisplayFormat::General, 3.3125, '.', "3.3125"},
        {DisplayFormat::General, 3.3125, ',', "3,3125"},
        {DisplayFormat::General, -62.5, '.', "-62.5"},
        {DisplayFormat::General, 12, '.', "12"},
        {DisplayFormat::General, 250, ',', "250"},
        {DisplayFormat::General, -7, '.', "-7"},
        {DisplayFormat::General, 4294967295.0, '.', "4294967295"},
        {DisplayFormat::General, 1e15, '.', "1E+15"},
        {DisplayFormat::General, 1.5e-5, ',', "1,5E-05"},
        {DisplayFormat::General, 0.1 + 0.2, '.', "0.3"},
        {DisplayFormat::General, 123456789012345.0, '.', "123456789012345"},
        {DisplayFormat::General, 1234567890123456.0, '.', "1.23456789012346E+15"},
        {DisplayFormat::General, 1.0 / 2048, '.', "0.00048828125"},
        {DisplayFormat::General, -0.0, '.', "0"},
        {DisplayFormat::Fixed2, 0.256, '.', "0.26"},
        {DisplayFormat::Fixed2, -62.5, '.', "-62.50"},
        {DisplayFormat::Fixed2, 12, ',', "12,00"},
        {DisplayFormat::Fixed2, 0.004, '.', "0.00"},
        {DisplayFormat::Fixed2, -0.0, '.', "0.00"},
        {DisplayFormat::Fixed2, 65535 / 0.154098381137177, '.', "425280.26"},
        {DisplayFormat::Fixed3, 0.5, '.', "0.500"},
        {DisplayFormat::Fixed3, -1.0 / 1048576, '.', "-0.000"},
        {DisplayFormat::Fixed3, 9.80661, ',', "9,807"},
        {DisplayFormat::Fixed3, 1e300, '.', nullptr}, // long text, checked below
    };
    // Each row is checked on its own value, and a failing row prints that value.
    for (const TextCase& c : cases) {
        const std::string text = ardune::DisplayText(c.format, c.value, c.separator);
        if (c.text)
            EXPECT_EQ(text, c.text) << c.value;
        else
            EXPECT_EQ(text.size(), 301u + 4u);
    }
}

TEST(NumberText, AppendKeepsWhatIsThere)
{
    std::string line = "x;";
    // The number is appended after the existing "x;" and nothing in front of it is replaced.
    ardune::AppendGeneralNumberText(line, 2.5, ',');
    EXPECT_EQ(line, "x;2,5");
}

} // namespace
