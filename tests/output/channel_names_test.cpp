// SPDX-License-Identifier: MIT
#include "core/channel_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

// The published names, written out by hand from the captions: never change
// one of them.
constexpr const char* kPublishedNames[100] = {
    "cpu_current",
    "cpu_voltage",
    "cpu_power",
    "payload_3v3_temp",
    "payload_3v3_volt",
    "payload_3v3_curr",
    "payload_3v3_power",
    "payload_5v0_volt",
    "payload_5v0_curr",
    "payload_5v0_power",
    "daughter_a_temp",
    "rf_amp_voltage",
    "rf_amp_current",
    "rf_amp_power",
    "rf_amp_temp",
    "bus_3v3_voltage",
    "bus_3v3_current",
    "bus_3v3_power",
    "daughter_b_temp",
    "daughter_b_voltage",
    "daughter_b_current",
    "daughter_b_power",
    "panel_3v3_voltage",
    "panel_3v3_current",
    "panel_3v3_power",
    "panel_5v0_voltage",
    "panel_5v0_current",
    "panel_5v0_power",
    "neg_x_temp",
    "neg_x_sol_c1_voltage",
    "neg_x_sol_c1_current",
    "neg_x_sol_c1_power",
    "pos_x_temp",
    "pos_x_sol_c1_voltage",
    "pos_x_sol_c1_current",
    "pos_x_sol_c1_power",
    "neg_y_temp",
    "neg_y_sol_c1_voltage",
    "neg_y_sol_c1_current",
    "neg_y_sol_c1_power",
    "pos_y_temp",
    "pos_y_sol_c1_voltage",
    "pos_y_sol_c1_current",
    "pos_y_sol_c1_power",
    "neg_z_temp",
    "fuel_gauge_1_volt",
    "fuel_gauge_1_curr",
    "fuel_gauge_1_power",
    "fuel_gauge_1_curracc",
    "fuel_gauge_2_volt",
    "fuel_gauge_2_curr",
    "fuel_gauge_2_power",
    "fuel_gauge_2_curracc",
    "fuel_gauge_power",
    "long_duration_counter",
    "user_cpu_time",
    "nice_cpu_time",
    "sys_cpu_time",
    "idle_cpu_time",
    "processes",
    "procs_running",
    "procs_blocked",
    "memory_free",
    "memory_buffered",
    "memory_cached",
    "vmalloc_total",
    "vmalloc_used",
    "data_free",
    "sdcard_free",
    "lo_packets",
    "lo_bytes",
    "nand_erasures",
    "beacon_count",
    "rtc",
    "boot_time",
    "load_1_min",
    "load_5_min",
    "load_15_min",
    "rx_packets",
    "rx_bytes",
    "tx_packets",
    "tx_bytes",
    "digipeats_hour",
    "digipeats_remaining",
    "last_rx_0",
    "last_rx_1",
    "last_rx_2",
    "pic_pwr_curr",
    "pic_pwr_volt",
    "leds",
    "flags",
    "accel_x",
    "accel_y",
    "accel_z",
    "gyro_x",
    "gyro_y",
    "gyro_z",
    "magn_x",
    "magn_y",
    "magn_z",
};

// Compares the 100 ChannelNames entries with the hand-written list, position by position, so a
// reordering fails as well as a renaming.
TEST(ChannelNames, AreThePublishedNames)
{
    for (std::size_t ch = 0; ch < 100; ++ch)
        EXPECT_EQ(ardune::ChannelNames()[ch], kPublishedNames[ch]) << "channel " << ch;
}

TEST(ChannelNames, AreUniqueIdentifiers)
{
    std::set<std::string> seen;
    for (const std::string& name : ardune::ChannelNames()) {
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
        // ASSERT ends the test on an empty name, before name[0] and name.back() are read; back()
        // on an empty string is undefined.
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(name[0] >= 'a' && name[0] <= 'z') << name;
        for (const char c : name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') << name;
        EXPECT_EQ(name.find("__"), std::string::npos) << name;
        EXPECT_NE(name.back(), '_') << name;
    }
}

// A file that cannot be opened is reported as a failure, and an empty list is returned. Every
// later comparison then fails channel by channel instead of the test crashing.
std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ChannelNames, ListedInTheManualAndTheKaitaiDescription)
{
    // The manual's table: "channel<TAB>name<TAB>caption".
    std::vector<std::string> manual(100);
    for (const std::string& line : FileLines(ARDUNE_SOURCE_DIR "/tools/ardune-decode/ardune-decode.1")) {
        const std::size_t tab = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab + 1);
        // Keeps only lines whose first tab sits at index 1 or 2, meaning a one- or two-digit
        // channel number, and that have a second tab. For example, "7\tcpu_power\tCPU Power" gives
        // tab=1.
        if (tab == std::string::npos || tab == 0 || tab > 2 || tab2 == std::string::npos)
            continue;
        const std::string number = line.substr(0, tab);
        // The all-digits check keeps stoul from throwing on text. A number of 100 or more makes
        // manual.at throw, which gtest reports as a failure.
        if (number.find_first_not_of("0123456789") == std::string::npos)
            manual.at(std::stoul(number)) = line.substr(tab + 1, tab2 - tab - 1);
    }
    // The description's doc block: ":field name: ax25_frame.ax25_info.telemetry.name".
    std::set<std::string> described;
    const std::string field = "  :field ";
    for (const std::string& line : FileLines(ARDUNE_SOURCE_DIR "/docs/ardune.ksy")) {
        const std::size_t colon = line.find(": ");
        // The name is the text between the two-space ":field " prefix and the first ": ".
        if (!line.starts_with(field) || colon == std::string::npos)
            continue;
        const std::string name = line.substr(field.size(), colon - field.size());
        // For example, "  :field rtc: ax25_frame.ax25_info.telemetry.rtc" adds "rtc". A line whose
        // path names some other field adds nothing.
        if (line.substr(colon + 2) == "ax25_frame.ax25_info.telemetry." + name)
            described.insert(name);
    }
    for (std::size_t ch = 0; ch < 100; ++ch) {
        EXPECT_EQ(manual[ch], kPublishedNames[ch]) << "channel " << ch << " in the manual";
        // described is a set, so only presence in the description is checked, not its order.
        EXPECT_TRUE(described.contains(kPublishedNames[ch])) << kPublishedNames[ch] << " in docs/ardune.ksy";
    }
}

TEST(ChannelNames, RuleOnOtherCaptions)
{
    struct Case {
        const char* caption;
        const char* name;
    };
    // The captions show the naming rule. Sign letters "+" and "-" become pos and neg, and letters
    // are lowercased without splitting CamelCase. Runs of other characters collapse to one
    // underscore, with none left at the ends. A leading number moves behind the words, so "3 Axis
    // Rate" becomes "rate_3_axis". The byte 0xB0 is dropped. Its literal is split because "C" is a
    // hex digit and would otherwise be absorbed into the \xB0 escape.
    const Case cases[] = {
        {"+Z Sol C2 Power ", "pos_z_sol_c2_power"},
        {"-Z Temp", "neg_z_temp"},
        {"  Spaced   Out  ", "spaced_out"},
        {"3 Axis Rate", "rate_3_axis"},
        {"Volts/Amp (avg)", "volts_amp_avg"},
        {"CamelCase", "camelcase"},
        {"\xB0"
         "C Temp",
         "c_temp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ardune::ChannelNameOf(c.caption), c.name) << c.caption;
}

} // namespace
