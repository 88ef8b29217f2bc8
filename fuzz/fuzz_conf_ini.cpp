// SPDX-License-Identifier: MIT
// Arbitrary bytes as conf.ini.
#include "ui/conf_ini.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ardune::StartupSettings settings = ardune::ParseConfIni(text);
    if (settings.imagePath) {
        const std::string& path = *settings.imagePath;
        // A value never spans a line end and never keeps its outer blanks.
        if (path.find_first_of("\r\n") != std::string::npos || path.size() > size ||
            (!path.empty() && (path.front() == ' ' || path.back() == ' ')))
            __builtin_trap();
    }
    return 0;
}
