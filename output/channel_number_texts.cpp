// SPDX-License-Identifier: MIT
#include "output/channel_number_texts.h"

#include "output/channel_field_texts.h"

namespace ardune {

char* WriteChannelNumber(char* out, int channel, double value)
{
    // Built once at the first call (a function-local static, whose initialisation C++ makes
    // thread-safe), with an empty prefix for every channel.
    static const ChannelFieldTexts texts(std::array<std::string, kChannelCount>{});
    return texts.WriteValue(out, channel, value);
}

} // namespace ardune
