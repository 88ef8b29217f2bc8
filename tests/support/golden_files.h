// SPDX-License-Identifier: MIT
// The files of tests/data/golden, made by a separate implementation, for the
// tests that compare our exports with them (ARDUNE_TEST_DATA names
// tests/data).
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace ardune::testing {

inline std::string GoldenPath(const std::string& name)
{
    // Appended in place: GCC 12 sees a false out-of-bounds copy in a chain
    // of + on a temporary string.
    std::string path(ARDUNE_TEST_DATA);
    return path.append("/golden/").append(name);
}

// The whole file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line 1 of a TLM file is compared up to the title and its three spaces;
// the attribution notice after them is free.
inline std::string WithoutAttribution(const std::string& tlm)
{
    const std::string title = "Ardune Telemetry Decoder   ";
    if (!tlm.starts_with(title))
        return "no title: " + tlm;
    return title + tlm.substr(tlm.find("\r\n"));
}

} // namespace ardune::testing
