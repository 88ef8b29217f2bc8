// SPDX-License-Identifier: MIT
// Limits of channels and the states of values against them: the limits file,
// the state of one value, and the events of a sequence of records.
#pragma once

#include "core/channel_list.h"
#include "core/channel_table.h"
#include "core/decoder_state.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardune::limits {

// Ordered by severity within a side: Nominal < Yellow* < Red*.
enum class State : unsigned char { Nominal, YellowLow, YellowHigh, RedLow, RedHigh };

// "nominal", "yellow_low", "yellow_high", "red_low", "red_high".
std::string_view StateName(State state);
// "Nominal", "Yellow low", "Yellow high", "Red low", "Red high" (for tooltips, the events list).
std::string_view StateCaption(State state);
// How far out of limits a state is; ordered, so Red > Yellow > Nominal.
enum class Severity : unsigned char { Nominal, Yellow, Red };
Severity SeverityOf(State state);

// One channel's limits in its engineering unit; an empty side has no limit.
struct ChannelLimits {
    std::optional<double> redLow, yellowLow, yellowHigh, redHigh;
    int persist = 1; // records in a row in a new state before it is an event
};

// The state of `value` against `limits`: a value equal to a yellow limit is
// nominal, equal to a red limit yellow (nominal where that side has no yellow
// limit); beyond a red limit red whatever the yellow limits say. NaN: nominal.
State Classify(const ChannelLimits& limits, double value);

// A line of the limits file that was skipped (or a warning: a channel listed
// again, the later line wins), with its 1-based line number.
struct LineProblem {
    int line = 0;
    std::string text; // e.g. "line 7: red limit 3.1 inside yellow limit 3.15"
    bool warning = false;
};

struct LimitTable {
    // By slot of TelemetryRecord::Value: the 100 channels, then d1..d50.
    std::array<std::optional<ChannelLimits>, kAllChannelCount> channels{};
    std::vector<LineProblem> problems;
    std::string error; // the whole file could not be read ("" = read); the table is then empty
    std::string path;  // the file it came from ("" when parsed from text)

    bool Empty() const; // no channel has a limit
    // Classify(*channels[slot], value), Nominal for a slot without limits.
    State StateOf(int slot, double value) const;
};

// Parses the text of a limits file ("# ardune limits 1" header optional,
// '#' starts a comment, '.' the decimal separator in every locale, '-' = no
// limit, "persist=N" optional). nan, inf, 1e400 and the like are bad lines.
// A line names its channel as `list` finds it (ChannelList::Find): a channel
// number, or "dK" for a derived channel in `list`; any other name, a dK not
// in the list among them, is an unknown channel.
LimitTable ParseLimits(std::string_view text, const ChannelList& list = ChannelList::Telemetry());
// Reads and parses FILE: a folder, an unreadable or binary file sets `error`
// (naming the file and the reason); reading stops after 1 MB with a problem
// that says so (the lines before it apply).
LimitTable ReadLimitsFile(const std::string& path, const ChannelList& list = ChannelList::Telemetry());

// A state change of a channel that lasted `persist` records in a row.
struct Event {
    std::size_t record = 0; // position of the record that started the new state (0-based in the sequence fed)
    int channel = 0;        // its slot in TelemetryRecord::Value (the channel number for the 100)
    double value = 0;       // that record's value
    State from = State::Nominal;
    State to = State::Nominal;
};

// The channels out of limits at the end of a sequence of records: those
// whose last confirmed event left them yellow or red (persist applies, so a
// last record out of limits for fewer records than persist does not count).
// The viewer's status line and ardune-decode's check both say this.
struct OutOfLimits {
    std::vector<int> red;    // slots, in slot order
    std::vector<int> yellow; // slots, in slot order
    std::size_t count() const { return red.size() + yellow.size(); }
    // Red first, then yellow.
    std::vector<int> channels() const;
    bool operator==(const OutOfLimits&) const = default;
};

// Follows the records of a sequence (a batch in its order, across files, or
// a live stream) and reports the events. Every channel starts nominal. A
// record without a value for a channel (NaN: a derived channel not computed)
// changes nothing for it: the confirmed state and the streak towards a new
// one stay as they were.
class EventTracker {
public:
    explicit EventTracker(const LimitTable* table = nullptr);
    void Reset(const LimitTable* table); // forget everything, start over with `table`
    // Feeds the next record (position = number of records fed before it);
    // appends its events to `events`, by slot.
    void Feed(const TelemetryRecord& record, std::vector<Event>& events);
    State Confirmed(int slot) const; // the state of the channel's last event (Nominal before any)
    OutOfLimits outOfLimits() const; // the channels Confirmed yellow or red
    std::size_t Fed() const;

private:
    struct Streak {
        State candidate = State::Nominal;
        int length = 0;        // records with a value in the candidate state
        std::size_t first = 0; // position of its first record
        double value = 0;      // that record's value
    };
    const LimitTable* table_ = nullptr;
    std::array<State, kAllChannelCount> confirmed_{};
    std::array<Streak, kAllChannelCount> streak_{};
    std::size_t fed_ = 0;
};

// The events of `records` in order (a whole batch).
std::vector<Event> EventsOf(const LimitTable& table, const std::vector<const TelemetryRecord*>& records);

} // namespace ardune::limits
