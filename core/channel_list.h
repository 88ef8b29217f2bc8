// SPDX-License-Identifier: MIT
// The one list of channels that every feature reads: the 100 telemetry
// channels of the channel table, then the derived channels d1..d50 a team
// defines. Boxes, charts, limits and the machine-readable outputs follow the
// list, so a derived channel needs no case of its own anywhere.
#pragma once

#include "core/channel_table.h"
#include "core/decoder_state.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ardune {

struct ListedChannel {
    int index = 0;             // the channel's slot in TelemetryRecord::Value
    std::string id;            // "0".."99" for the 100, "d1".."d50" for the derived ones
    int derivedId = 0;         // K of dK; 0 for the 100
    std::string caption;       // UTF-8, as shown (trailing blanks of the table kept)
    std::string captionLatin1; // as the CSV header writes it: the table's bytes; a derived channel's
                               // name in ISO 8859-1, empty when the name has a character beyond it
    std::string unit;          // UTF-8; empty when the channel has none
    DisplayFormat format = DisplayFormat::General;
    std::string tooltip;  // UTF-8
    std::string jsonName; // its member in JSON Lines and its field in influx (core/channel_names.h)

    bool IsDerived() const { return derivedId != 0; }
};

// The channels in list order: the 100 in channel order, then the derived
// ones in the order of their ids (d1 before d2, whatever order they were
// added in), so every output and every user of the list sees one order.
class ChannelList {
public:
    // The 100 telemetry channels.
    ChannelList();
    // The 100 made once, for callers that only read them.
    static const ChannelList& Telemetry();

    // Longest name of a derived channel, in characters.
    static constexpr std::size_t kMaxDerivedNameLength = 32;

    // What is wrong with `name` as the name of a new derived channel of this
    // list ("" when nothing): not UTF-8, not 1 to kMaxDerivedNameLength
    // characters, or its JSON name (ChannelNameOf) empty or that of a channel
    // already in the list, which would give two members of one name.
    std::string NameProblem(std::string_view name) const;
    // Adds dK (K = `id`, 1..kMaxDerivedChannels) with its name (UTF-8, as
    // shown), unit (UTF-8, "" for none) and format; its JSON name is
    // ChannelNameOf(name). std::invalid_argument for an id out of range or
    // already in the list, or a name with a NameProblem.
    void AddDerived(int id, std::string_view name, std::string_view unit, DisplayFormat format,
                    std::string_view tooltip = {});

    std::size_t size() const { return channels_.size(); }
    const ListedChannel& operator[](std::size_t position) const { return channels_[position]; }
    std::vector<ListedChannel>::const_iterator begin() const { return channels_.begin(); }
    std::vector<ListedChannel>::const_iterator end() const { return channels_.end(); }

    // The derived channels, in id order.
    std::span<const ListedChannel> Derived() const;
    bool HasDerived() const { return channels_.size() > static_cast<std::size_t>(kChannelCount); }

    // The channel named `id` as the limits file names channels: a channel
    // number (decimal digits, leading zeros allowed: "7", "07") or "dK"
    // (K likewise) for a derived channel in the list; nullptr otherwise.
    const ListedChannel* Find(std::string_view id) const;
    // The channel at slot `index` of Value; nullptr for a slot the list does
    // not have (a derived id not defined, or out of 0..kAllChannelCount-1).
    const ListedChannel* ByIndex(int index) const;

private:
    std::vector<ListedChannel> channels_;
    std::array<std::int16_t, kAllChannelCount> positionOf_{}; // -1: not in the list
};

} // namespace ardune
