// SPDX-License-Identifier: MIT
// Writes the texts of byte_channel_texts.cpp at build time: for every
// channel made from one byte and each of its 256 values, the general number
// text with a '.' (replaced by the separator when copied), its length and
// where its '.' is.
#include "output/byte_channel_texts.h"

#include <cstdio>
#include <string>

int main()
{
    std::printf("// Made by make_byte_channel_texts; one line per channel value.\n");
    for (int ch = 0; ch < ardune::kChannelCount; ++ch) {
        const ardune::ByteChannelMapping& mapping = ardune::kByteChannelMappings[static_cast<std::size_t>(ch)];
        if (mapping.firstEntry < 0)
            continue;
        for (int slot = 0; slot < 256; ++slot) {
            const double value = (slot - mapping.offset) * mapping.step;
            char buffer[ardune::kMaxGeneralTextLength];
            const std::string text(
                buffer, ardune::WriteGeneralNumberText(buffer, value, '.',
                                                       ardune::kChannelShapes[static_cast<std::size_t>(ch)]));
            if (text.size() >= sizeof ardune::ByteChannelText::text) {
                std::printf("{\"\", 0, 0}, // channel %d: %s\n", ch, text.c_str());
                continue;
            }
            const std::size_t point = text.find('.');
            std::printf("{\"%s\", %zu, %zu}, // channel %d\n", text.c_str(), text.size(),
                        point == std::string::npos ? 0 : point, ch);
        }
    }
    return 0;
}
