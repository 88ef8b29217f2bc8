// SPDX-License-Identifier: MIT
#include "core/channel_list.h"

#include "core/channel_names.h"
#include "core/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace ardune {
namespace {

// Decimal digits (leading zeros allowed) within [low, high], as the limits
// file has always read channel numbers.
std::optional<int> ChannelNumber(std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must parse: end must reach its end, so "7x" is refused rather than read as 7,
    // and from_chars reports a number too large for int as an error. Leading zeros just parse:
    // "007" gives 7.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

ChannelList::ChannelList()
{
    // Every slot starts at -1, so the 50 derived slots read as absent until AddDerived fills them;
    // each telemetry channel then gets the position equal to its own index.
    positionOf_.fill(-1);
    channels_.reserve(kChannelCount);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelDef& def = ChannelTable[static_cast<std::size_t>(ch)];
        ListedChannel channel;
        channel.index = ch;
        channel.id = std::to_string(ch);
        // The table's captions, units and tooltips are ISO 8859-1 bytes, turned into UTF-8 for
        // display, while captionLatin1 keeps the table's raw bytes.
        channel.caption = Latin1ToUtf8(def.caption);
        channel.captionLatin1 = std::string(def.caption);
        channel.unit = Latin1ToUtf8(def.unit);
        channel.format = def.format;
        channel.tooltip = Latin1ToUtf8(def.tooltip);
        channel.jsonName = ChannelNames()[static_cast<std::size_t>(ch)];
        positionOf_[static_cast<std::size_t>(ch)] = static_cast<std::int16_t>(ch);
        channels_.push_back(std::move(channel));
    }
}

const ChannelList& ChannelList::Telemetry()
{
    // Built on the first call; C++ runs the initialization of a function-local static once, even
    // across threads.
    static const ChannelList list;
    return list;
}

std::string ChannelList::NameProblem(std::string_view name) const
{
    if (!IsUtf8(name))
        return "name not UTF-8";
    std::size_t characters = 0;
    // IsUtf8 was checked first, so each step lands on the start of the next sequence: "Temp °C" is
    // 8 bytes but counts 7 characters.
    for (std::size_t i = 0; i < name.size(); i += Utf8SequenceLength(name, i))
        ++characters;
    if (characters == 0 || characters > kMaxDerivedNameLength)
        return "name of " + std::to_string(characters) + " characters (1 to " + std::to_string(kMaxDerivedNameLength) +
               ")";
    const std::string jsonName = ChannelNameOf(name);
    if (jsonName.empty())
        return "name without a letter or digit from A to Z and 0 to 9 for its JSON name";
    // Compared with every listed channel, derived ones included: "CPU Current!" gives cpu_current,
    // the JSON name of channel 0, and is refused.
    for (const ListedChannel& channel : channels_)
        if (channel.jsonName == jsonName)
            return "JSON name " + jsonName + " is that of channel " + channel.id;
    return {};
}

void ChannelList::AddDerived(int id, std::string_view name, std::string_view unit, DisplayFormat format,
                             std::string_view tooltip)
{
    if (id < 1 || id > kMaxDerivedChannels)
        throw std::invalid_argument("derived channel id out of range: " + std::to_string(id));
    // Slot of dK in Value: d1 is 100, d50 is 149.
    const int index = kChannelCount + id - 1;
    // A repeated id is refused before its name is checked.
    if (positionOf_[static_cast<std::size_t>(index)] >= 0)
        throw std::invalid_argument("derived channel d" + std::to_string(id) + " added twice");
    if (const std::string problem = NameProblem(name); !problem.empty())
        throw std::invalid_argument("derived channel d" + std::to_string(id) + ": " + problem);
    ListedChannel channel;
    channel.index = index;
    channel.id = "d" + std::to_string(id);
    channel.derivedId = id;
    channel.caption = std::string(name);
    channel.captionLatin1 = Utf8ToLatin1(name);
    channel.unit = std::string(unit);
    channel.format = format;
    channel.tooltip = std::string(tooltip);
    channel.jsonName = ChannelNameOf(name);
    // Inserted before the first derived channel with a larger id, so with d1 and d5 present, d3
    // lands between them whatever the order of adding.
    const auto at = std::find_if(channels_.begin() + kChannelCount, channels_.end(),
                                 [id](const ListedChannel& c) { return c.derivedId > id; });
    channels_.insert(at, std::move(channel));
    // Insertion moves every later derived channel one position on, so all derived positions are
    // rewritten; the 100 keep theirs, since nothing is inserted before position kChannelCount.
    for (std::size_t p = kChannelCount; p < channels_.size(); ++p)
        positionOf_[static_cast<std::size_t>(channels_[p].index)] = static_cast<std::int16_t>(p);
}

std::span<const ListedChannel> ChannelList::Derived() const
{
    return std::span(channels_).subspan(kChannelCount);
}

const ListedChannel* ChannelList::Find(std::string_view id) const
{
    if (id.starts_with('d')) {
        // K must be 1 to kMaxDerivedChannels: "d07" looks up slot 106, "d0" and "d51" give
        // nullptr; ByIndex then gives nullptr when dK was never added.
        const std::optional<int> k = ChannelNumber(id.substr(1), 1, kMaxDerivedChannels);
        return k ? ByIndex(kChannelCount + *k - 1) : nullptr;
    }
    const std::optional<int> number = ChannelNumber(id, 0, kChannelCount - 1);
    return number ? ByIndex(*number) : nullptr;
}

const ListedChannel* ChannelList::ByIndex(int index) const
{
    if (index < 0 || index >= kAllChannelCount)
        return nullptr;
    const int position = positionOf_[static_cast<std::size_t>(index)];
    return position < 0 ? nullptr : &channels_[static_cast<std::size_t>(position)];
}

} // namespace ardune
