// SPDX-License-Identifier: MIT
// The texts the window shows for the limits of channels: pure
// functions of the limit table and the records.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"
#include "ui/limit_event_log.h"
#include "ui/limit_events_window.h"
#include "ui/limit_palette.h"
#include "ui/red_limit_alerts.h"

#include <QColor>
#include <QString>

#include <span>
#include <vector>

namespace ardune {

// A limit as the channel's value box would show it (its display format),
// or in the general number text where that format would round it.
// `list` gives the channel's format and unit (the derived channels among
// them); a slot it has not is shown in the general number text, no unit.
std::string LimitText(int channel, double limit, char separator, const ChannelList& list = ChannelList::Telemetry());
// The same in display format `format`.
std::string LimitText(DisplayFormat format, double limit, char separator);

// The tool tip of a value out of limits: the state, the value with its unit
// and the limit it crossed, "Red high: 3.62 V, above 3.60 V", "Yellow low:
// 6.30 V, below 6.40 V". Empty for a nominal value or a channel without limits.
QString LimitToolTip(const limits::LimitTable& table, int channel, double value, char separator,
                     const ChannelList& list = ChannelList::Telemetry());

// "3 channels out of limits (1 red)" for the channels out of limits ("(1
// red)" only when one is red); "all channels within limits" when none is.
QString OutOfLimitsText(const limits::OutOfLimits& out);
// The channels out of limits by name, red first, each with its state:
// "Out of limits: RF Amp Temp (Red high), Payload 3v3 Temp (Yellow high)";
// empty when none is. `captions` (by slot, as far as the channels out of
// limits go) are trimmed.
QString OutOfLimitsNames(const limits::OutOfLimits& out, const LimitEventLog& log, std::span<const QString> captions);

// The store's records 1..Count() in order.
std::vector<const TelemetryRecord*> StoreRecords(const DecoderState& state);

// The Limits window's rows of the events of `log` (those of the store's
// records): record number, reception time, caption (trailing blanks
// dropped), value with unit; still out of limits where it is its channel's
// last event and not nominal; acknowledged as `alerts` says.
QVector<LimitEventRow> LimitEventRows(const LimitEventLog& log, const DecoderState& state,
                                      std::span<const QString> captions, const RedLimitAlerts& alerts, char separator,
                                      const ChannelList& list = ChannelList::Telemetry());

// What reading the limits file gave, for the status line: "limits of 4
// channels from PATH", with the skipped lines ("; line 7: ...") or the
// reason the file could not be read; whether that is a failure.
struct LimitsReadText {
    QString text;
    bool failure = false;
};
LimitsReadText ReadOutcomeText(const limits::LimitTable& table);

} // namespace ardune
