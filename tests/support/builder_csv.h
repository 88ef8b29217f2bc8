// SPDX-License-Identifier: MIT
// What the viewer's CSV builder makes of capture files read in a given
// order: the reference the headless decoder's output is compared with.
#pragma once

#include "core/kiss_reader.h"
#include "output/text_exports.h"

#include <memory>
#include <string>
#include <vector>

namespace ardune::testing {

inline std::string BuilderCsv(const std::vector<std::string>& files, char separator)
{
    auto state = std::make_unique<DecoderState>();
    NullWindowHooks hooks;
    state->ClearRecords();
    for (const std::string& file : files)
        DecodeKissFile(*state, hooks, file);
    return BuildCsv(*state, ChannelCaptions(), separator);
}

} // namespace ardune::testing
