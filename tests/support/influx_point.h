// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace ardune::testing {

// The blanks of an InfluxDB point outside backslash escapes: a well-formed
// point has exactly two, between its tags, its fields and its time.
inline int UnescapedBlanks(std::string_view point)
{
    int blanks = 0;
    for (std::size_t i = 0; i < point.size(); ++i) {
        if (point[i] == '\\')
            ++i;
        else if (point[i] == ' ')
            ++blanks;
    }
    return blanks;
}

} // namespace ardune::testing
