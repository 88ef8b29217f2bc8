// SPDX-License-Identifier: MIT
#include "byte_channel_texts.h"

#include "channel_table.h"
#include "number_text.h"

#include <cstring>
#include <limits>

namespace ardune {

ByteChannelTexts::ByteChannelTexts(char separator) : separator_(separator)
{
    int entries = 0;
    for (std::size_t ch = 0; ch < mappings_.size(); ++ch) {
        const ChannelDef& def = ChannelTable[ch];
        const bool oneByte = def.type == FieldType::U8 || def.type == FieldType::S8;
        const double offset = def.type == FieldType::S8 ? 128 : 0;
        if (oneByte && def.rule == Rule::Divide && kChannelShapes[ch] == NumberShape::BinaryFraction)
            mappings_[ch] = {def.factor, offset, entries};
        else if (oneByte && def.rule == Rule::Temperature)
            mappings_[ch] = {2, 150 + offset, entries};
        else
            continue;
        entries += 256;
    }
    entries_.assign(static_cast<std::size_t>(entries), Entry{std::numeric_limits<double>::quiet_NaN(), {}, 0});
}

char* ByteChannelTexts::Write(char* out, int channel, double value)
{
    const Mapping& mapping = mappings_[static_cast<std::size_t>(channel)];
    const NumberShape shape = kChannelShapes[static_cast<std::size_t>(channel)];
    if (mapping.firstEntry < 0)
        return WriteGeneralNumberText(out, value, separator_, shape);
    const double slot = value * mapping.scale + mapping.offset;
    if (!(slot >= 0 && slot < 256)) // false for NaN too
        return WriteGeneralNumberText(out, value, separator_, shape);
    Entry& entry = entries_[static_cast<std::size_t>(mapping.firstEntry + static_cast<int>(slot))];
    if (entry.value == value) { // -0 and 0 share the text "0"
        std::memcpy(out, entry.text, sizeof entry.text);
        return out + entry.length;
    }
    char* const end = WriteGeneralNumberText(out, value, separator_, shape);
    const auto length = static_cast<std::size_t>(end - out);
    if (length <= sizeof entry.text) {
        entry.value = value;
        std::memcpy(entry.text, out, length);
        entry.length = static_cast<std::uint8_t>(length);
    }
    return end;
}

} // namespace ardune
