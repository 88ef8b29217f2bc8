// SPDX-License-Identifier: MIT
// The one channel list: the 100 of the channel table, then the derived
// channels, found as the limits file names them.
#include "core/channel_list.h"

#include "core/channel_names.h"
#include "core/channel_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ardune {
namespace {

TEST(ChannelList, DefaultIsTheHundredOfTheTable)
{
    const ChannelList list;
    // With no derived channels added, the list holds exactly the table's channels, so its size
    // equals the table count.
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kChannelCount));
    EXPECT_FALSE(list.HasDerived());
    EXPECT_TRUE(list.Derived().empty());
    for (int ch = 0; ch < kChannelCount; ++ch) {
        // Each listed channel is checked against the table entry of the same position, so the list
        // keeps the table's order.
        const ListedChannel& c = list[static_cast<std::size_t>(ch)];
        const ChannelDef& def = ChannelTable[static_cast<std::size_t>(ch)];
        SCOPED_TRACE(ch);
        EXPECT_EQ(c.index, ch);
        // A table channel's id is the decimal text of its index, with no prefix, unlike the "d"
        // ids of derived channels.
        EXPECT_EQ(c.id, std::to_string(ch));
        EXPECT_EQ(c.derivedId, 0);
        EXPECT_FALSE(c.IsDerived());
        EXPECT_EQ(c.captionLatin1, def.caption); // the CSV header's bytes
        EXPECT_EQ(c.format, def.format);
        EXPECT_EQ(c.jsonName, ChannelNames()[static_cast<std::size_t>(ch)]);
        // ByIndex returns the address of the element the subscript gives, not a copy of it.
        EXPECT_EQ(list.ByIndex(ch), &c);
    }
    EXPECT_EQ(&ChannelList::Telemetry()[5], &ChannelList::Telemetry()[5]); // made once
    // The shared list matches a default-built one in size, so it likewise holds no derived
    // channels.
    EXPECT_EQ(ChannelList::Telemetry().size(), list.size());
}

// Rows written out by hand: the ISO 8859-1 units of the table become UTF-8.
TEST(ChannelList, CaptionsAndUnitsAsShownInUtf8)
{
    struct Row {
        int channel;
        const char* caption;
        const char* unit;
        DisplayFormat format;
        bool xyzTooltip;
        const char* jsonName;
    };
    // The literal is split after each escape because a hex escape goes on taking hex digits, and
    // "\xB0C" would read the C as part of it; the trailing space in the channel 3 caption is kept
    // and compared exactly.
    const Row rows[] = {
        {0, "CPU Current", "A", DisplayFormat::Fixed2, false, "cpu_current"},
        {3, "Payload 3v3 Temp ",
         "\xC2\xB0"
         "C",
         DisplayFormat::Fixed2, false, "payload_3v3_temp"},
        {62, "Memory Free", "kB", DisplayFormat::General, false, "memory_free"},
        {90, "Flags", "", DisplayFormat::General, false, "flags"},
        {91, "Accel X", "m/s\xC2\xB2", DisplayFormat::Fixed3, true, "accel_x"},
        {94, "Gyro X", "\xC2\xB0/s", DisplayFormat::Fixed3, true, "gyro_x"},
        {99, "Magn Z", "nT", DisplayFormat::General, true, "magn_z"},
    };
    const ChannelList& list = ChannelList::Telemetry();
    for (const Row& row : rows) {
        const ListedChannel& c = list[static_cast<std::size_t>(row.channel)];
        SCOPED_TRACE(row.channel);
        EXPECT_EQ(c.caption, row.caption);
        EXPECT_EQ(c.unit, row.unit);
        EXPECT_EQ(c.format, row.format);
        // Only channels 91, 94 and 99 here expect the fixed XYZ tooltip; every other row expects
        // an empty one.
        EXPECT_EQ(c.tooltip, row.xyzTooltip ? "If you press Shift and Click you can see XYZ-Graphs" : "");
        EXPECT_EQ(c.jsonName, row.jsonName);
    }
}

TEST(ChannelList, DerivedChannelsFollowInIdOrder)
{
    ChannelList list;
    // The ids are added out of order to show the list sorts derived channels itself.
    list.AddDerived(7, "Wärme Δ", "°C", DisplayFormat::Fixed3, "heat");
    // Called without a tooltip, so the tooltip is empty and the JSON name comes from the caption,
    // as the checks on d2 below show.
    list.AddDerived(2, "Bus Power", "", DisplayFormat::General);
    list.AddDerived(50, "Délai", "s", DisplayFormat::Fixed2);
    // 100 table channels plus the three derived ones give 103.
    ASSERT_EQ(list.size(), 103u);
    EXPECT_TRUE(list.HasDerived());
    std::vector<std::string> ids;
    for (const ListedChannel& c : list.Derived())
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"d2", "d7", "d50"}));
    EXPECT_EQ(list[99].id, "99"); // the 100 stay first

    const ListedChannel& warm = *list.Find("d7");
    // A derived channel of id n sits at index 99 + n whether or not lower ids exist: d7 gives 106,
    // d1 would be 100, and d50 is the last index.
    EXPECT_EQ(warm.index, 106);
    EXPECT_EQ(warm.derivedId, 7);
    EXPECT_TRUE(warm.IsDerived());
    EXPECT_EQ(warm.caption, "Wärme Δ");
    EXPECT_EQ(warm.captionLatin1, ""); // Δ has no ISO 8859-1 form
    EXPECT_EQ(warm.unit, "°C");
    EXPECT_EQ(warm.format, DisplayFormat::Fixed3);
    EXPECT_EQ(warm.tooltip, "heat");
    EXPECT_EQ(warm.jsonName, ChannelNameOf("Wärme Δ"));

    // The é has a single ISO 8859-1 byte, so captionLatin1 keeps the caption in that form, unlike
    // the Δ caption above.
    EXPECT_EQ(list.Find("d50")->captionLatin1, "D\xE9lai");
    EXPECT_EQ(list.Find("d50")->index, kAllChannelCount - 1);
    EXPECT_EQ(list.Find("d2")->jsonName, "bus_power");
    EXPECT_EQ(list.Find("d2")->captionLatin1, "Bus Power");

    EXPECT_EQ(list.ByIndex(101), list.Find("d2"));
    // Index 100 belongs to d1, which was never added, so the slot stays empty and yields nullptr.
    EXPECT_EQ(list.ByIndex(100), nullptr); // d1 is not defined
    EXPECT_EQ(list.ByIndex(-1), nullptr);
    EXPECT_EQ(list.ByIndex(kAllChannelCount), nullptr);

    // A duplicate id, id 0 and id 51 all throw, and the failed adds leave the size at 103.
    EXPECT_THROW(list.AddDerived(7, "Again", "", DisplayFormat::General), std::invalid_argument);
    EXPECT_THROW(list.AddDerived(0, "Zero", "", DisplayFormat::General), std::invalid_argument);
    EXPECT_THROW(list.AddDerived(51, "Beyond", "", DisplayFormat::General), std::invalid_argument);
    EXPECT_EQ(list.size(), 103u);
}

// Two channels of one JSON name would make two members of one name: the
// list refuses the second, as it refuses names the outputs cannot carry.
TEST(ChannelList, NamesOfDerivedChannels)
{
    ChannelList list;
    // d1 takes the JSON name bus_power, so a later name that folds to it must clash.
    list.AddDerived(1, "Bus Power", "", DisplayFormat::General);
    struct Case {
        std::string name;
        const char* problem; // "" for a good name
    };
    // Length counts characters rather than bytes; clashes are judged on the folded JSON name, so
    // "CPU  current!" and "+X Temp" collide with table channels 0 and 32 though their captions
    // differ.
    const Case cases[] = {
        {"Heat Flow", ""},
        {"x", ""},
        {std::string(32, 'a'), ""},
        {"\xCE\x94" + std::string(31, 'a'), ""}, // 32 characters, 33 bytes
        {"", "name of 0 characters (1 to 32)"},
        {std::string(33, 'a'), "name of 33 characters (1 to 32)"},
        {"W\xE4rme", "name not UTF-8"}, // ISO 8859-1
        {"\xCE\x94 \xCE\xA3", "name without a letter or digit from A to Z and 0 to 9 for its JSON name"},
        {"bus power", "JSON name bus_power is that of channel d1"},
        {"CPU  current!", "JSON name cpu_current is that of channel 0"},
        {"+X Temp", "JSON name pos_x_temp is that of channel 32"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.NameProblem(c.name), c.problem) << c.name;
        // Each case adds to a fresh copy, so a good name added in one case cannot clash with the
        // next.
        ChannelList copy = list;
        // An empty problem text marks a good name, which AddDerived must then accept.
        if (*c.problem == '\0')
            EXPECT_NO_THROW(copy.AddDerived(2, c.name, "", DisplayFormat::General)) << c.name;
        else
            EXPECT_THROW(copy.AddDerived(2, c.name, "", DisplayFormat::General), std::invalid_argument) << c.name;
    }
}

TEST(ChannelList, FindTakesTheLimitsFileNumbering)
{
    ChannelList list;
    list.AddDerived(1, "One", "", DisplayFormat::General);
    list.AddDerived(12, "Twelve", "", DisplayFormat::General);
    struct Case {
        const char* id;
        int index; // -1: none
    };
    // Plain ids allow leading zeros only, with no sign, space or dot, and only up to 99; "d" ids
    // must be lowercase "d" and digits of a defined id, so d01 finds d1 at 100 and d12 is at 111.
    const Case cases[] = {
        {"0", 0},     {"15", 15},   {"99", 99},  {"007", 7},  {"0099", 99}, {"100", -1}, {"-1", -1},
        {"+5", -1},   {"1.5", -1},  {"x", -1},   {"", -1},    {" 1", -1},   {"1 ", -1},  {"d1", 100},
        {"d01", 100}, {"d12", 111}, {"d2", -1},  {"d0", -1},  {"d51", -1},  {"d", -1},   {"D1", -1},
        {"d1x", -1},  {"d-1", -1},  {"dd1", -1}, {"d+1", -1},
    };
    for (const Case& c : cases) {
        const ListedChannel* found = list.Find(c.id);
        EXPECT_EQ(found ? found->index : -1, c.index) << '"' << c.id << '"';
    }
    // A list without derived channels finds no "d" id at all.
    EXPECT_EQ(ChannelList().Find("d1"), nullptr); // not in the list of the 100
}

} // namespace
} // namespace ardune
