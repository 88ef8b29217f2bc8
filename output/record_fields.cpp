// SPDX-License-Identifier: MIT
#include "output/record_fields.h"

#include <algorithm>

namespace ardune {
namespace {

// The width of an AX.25 call, padded with blanks.
constexpr std::size_t kCallLength = 6;

} // namespace

std::string_view WithoutTrailingBlanks(std::string_view text)
{
    // An empty or all-blank text gives an empty view.
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view RecordSourceCall(const TelemetryRecord& record)
{
    // substr clamps, so a header shorter than six characters yields what it has.
    return WithoutTrailingBlanks(std::string_view(record.Header).substr(0, kCallLength));
}

HeardStation SplitHeardStation(std::string_view entry)
{
    const std::string_view number = entry.size() > kCallLength + 1 ? entry.substr(kCallLength + 1) : "";
    // Shaped means ':' at index 6 followed by one to three digits, e.g. "DK0TU :12" gives "DK0TU"
    // and "12", while "DK0TU :" or "DK0TU :1234" stays whole as the call.
    const bool shaped = entry.size() > kCallLength + 1 && entry[kCallLength] == ':' && number.size() <= 3 &&
                        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!shaped)
        return {entry, {}};
    return {WithoutTrailingBlanks(entry.substr(0, kCallLength)), number};
}

} // namespace ardune
