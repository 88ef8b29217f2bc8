// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <cstdio>

namespace ardune {
namespace {

// Adding +0.0 turns -0.0 into +0.0 and leaves every other value alone, so a
// zero product of a negative current never shows as "-0".
double WithoutNegativeZero(double value)
{
    return value + 0.0;
}

void AppendFormatted(std::string& out, const char* format, int precision, double value, char separator)
{
    const double v = WithoutNegativeZero(value);
    char buffer[64];
    // The precision goes in through "*", so one format string serves every number of digits.
    const int n = std::snprintf(buffer, sizeof buffer, format, precision, v);
    // An encoding error or an empty result appends nothing.
    if (n <= 0)
        return;
    const std::size_t start = out.size();
    // snprintf returns the full length even when it cuts the text, so a result of 64 or more means
    // the buffer holds only its start; 1e300 with "%.2f" is over 300 characters.
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(n));
    } else { // huge fixed-point values: print again at full length
        // One byte more for the terminating NUL snprintf writes, dropped again by the resize after
        // it.
        out.resize(start + static_cast<std::size_t>(n) + 1);
        std::snprintf(out.data() + start, static_cast<std::size_t>(n) + 1, format, precision, v);
        out.resize(start + static_cast<std::size_t>(n));
    }
    if (separator != '.') {
        // Only the newly appended text, from `start`, is scanned, so dots already in `out` stay.
        for (std::size_t i = start; i < out.size(); ++i) {
            if (out[i] == '.')
                out[i] = separator;
        }
    }
}

} // namespace

void AppendGeneralNumberText(std::string& out, double value, char separator)
{
    AppendFormatted(out, "%.*G", 15, value, separator);
}

std::string GeneralNumberText(double value, char separator)
{
    std::string text;
    AppendGeneralNumberText(text, value, separator);
    return text;
}

std::string FixedNumberText(double value, int decimals, char separator)
{
    std::string text;
    AppendFormatted(text, "%.*f", decimals, value, separator);
    return text;
}

std::string DisplayText(DisplayFormat format, double value, char separator)
{
    switch (format) {
    // Fixed2 and Fixed3 give 2 and 3 decimals; General and any value not listed fall to the
    // general text.
    case DisplayFormat::Fixed2:
        return FixedNumberText(value, 2, separator);
    case DisplayFormat::Fixed3:
        return FixedNumberText(value, 3, separator);
    case DisplayFormat::General:
        break;
    }
    return GeneralNumberText(value, separator);
}

} // namespace ardune
