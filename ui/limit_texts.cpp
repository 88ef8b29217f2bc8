// SPDX-License-Identifier: MIT
#include "ui/limit_texts.h"

#include "text/number_text.h"
#include "ui/latin1.h"

#include <QFile>
#include <QStringList>

#include <charconv>
#include <system_error>

namespace ardune {
namespace {

// How `list` shows the value of `channel`: its display format and unit.
struct SlotLook {
    // The defaults are what LookOf returns for a slot the list has not: the general format and no
    // unit.
    DisplayFormat format = DisplayFormat::General;
    QString unit;
};

SlotLook LookOf(const ChannelList& list, int channel)
{
    const ListedChannel* listed = list.ByIndex(channel);
    if (!listed)
        return {};
    return {listed->format, QString::fromStdString(listed->unit)};
}

// The limit a state crossed, and the word that goes with it.
std::pair<std::optional<double>, const char*> CrossedLimit(const limits::ChannelLimits& l, limits::State state)
{
    using limits::State;
    // A yellow state names its yellow limit when that side has one, else the red limit of the same
    // side; nominal gives no limit and an empty word.
    switch (state) {
    case State::YellowLow:
        return {l.yellowLow ? l.yellowLow : l.redLow, "below"};
    case State::YellowHigh:
        return {l.yellowHigh ? l.yellowHigh : l.redHigh, "above"};
    case State::RedLow:
        return {l.redLow, "below"};
    case State::RedHigh:
        return {l.redHigh, "above"};
    case State::Nominal:
        break;
    }
    return {std::nullopt, ""};
}

QString WithUnit(const SlotLook& look, const std::string& number)
{
    // The unit is added after one space only when there is one, so "3.62" with "V" gives "3.62 V",
    // and with no unit just "3.62".
    return Latin1(number) + (look.unit.isEmpty() ? QString() : QLatin1Char(' ') + look.unit);
}

} // namespace

std::string LimitText(int channel, double limit, char separator, const ChannelList& list)
{
    return LimitText(LookOf(list, channel).format, limit, separator);
}

std::string LimitText(DisplayFormat format, double limit, char separator)
{
    // The displayed text is read back and kept only when it gives the limit exactly; with a format
    // of two decimals a limit of 3.605 shows as "3.61", which reads back unequal, so the general
    // number text is used instead.
    std::string text = DisplayText(format, limit, separator);
    std::string dotted = text;
    for (char& c : dotted) {
        if (c == separator)
            c = '.';
    }
    // Read back whatever the C locale's decimal point (Qt sets it from LANG).
    double shown = 0;
    // from_chars reads only '.' whatever the locale, hence the dotted copy; text left over after
    // the number or a parse error also falls back to the general text.
    const auto [end, error] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), shown);
    if (error != std::errc() || end != dotted.data() + dotted.size() || shown != limit)
        text = GeneralNumberText(limit, separator);
    return text;
}

QString LimitToolTip(const limits::LimitTable& table, int channel, double value, char separator,
                     const ChannelList& list)
{
    const SlotLook look = LookOf(list, channel);
    const limits::State state = table.StateOf(channel, value);
    // Only a non-nominal state reaches the lookup of table.channels for this channel below.
    if (state == limits::State::Nominal)
        return {};
    const auto [limit, word] = CrossedLimit(*table.channels[static_cast<std::size_t>(channel)], state);
    // The value keeps the channel's display format, while the limit goes through LimitText, so a
    // limit that format would round is shown in full.
    QString tip = Latin1(limits::StateCaption(state)) + QStringLiteral(": ") +
                  WithUnit(look, DisplayText(look.format, value, separator));
    // The ", above"/", below" part is added only when the crossed limit is set.
    if (limit)
        tip += QStringLiteral(", %1 ").arg(QLatin1String(word)) +
               WithUnit(look, LimitText(channel, *limit, separator, list));
    return tip;
}

QString OutOfLimitsText(const limits::OutOfLimits& out)
{
    if (out.count() == 0)
        return QStringLiteral("all channels within limits");
    const auto n = static_cast<qsizetype>(out.count());
    // One channel gives "1 channel out of limits"; the red count is appended only when some
    // channel is red.
    QString text = QStringLiteral("%1 %2 out of limits").arg(n).arg(n == 1 ? "channel" : "channels");
    if (!out.red.empty())
        text += QStringLiteral(" (%1 red)").arg(static_cast<qsizetype>(out.red.size()));
    return text;
}

QString OutOfLimitsNames(const limits::OutOfLimits& out, const LimitEventLog& log, std::span<const QString> captions)
{
    QStringList names;
    // Names follow the order of out.channels(); each caption is looked up by slot, so `captions`
    // must reach the highest channel out of limits.
    for (const int channel : out.channels())
        names << QStringLiteral("%1 (%2)").arg(captions[static_cast<std::size_t>(channel)].trimmed(),
                                               Latin1(limits::StateCaption(log.state(channel))));
    return names.isEmpty() ? QString() : QStringLiteral("Out of limits: ") + names.join(QStringLiteral(", "));
}

std::vector<const TelemetryRecord*> StoreRecords(const DecoderState& state)
{
    std::vector<const TelemetryRecord*> records;
    records.reserve(static_cast<std::size_t>(state.Count()));
    // Records are numbered from 1, so slot 0 of Records is skipped and the vector holds Count()
    // pointers.
    for (int n = 1; n <= state.Count(); ++n)
        records.push_back(&state.Records[static_cast<std::size_t>(n)]);
    return records;
}

QVector<LimitEventRow> LimitEventRows(const LimitEventLog& log, const DecoderState& state,
                                      std::span<const QString> captions, const RedLimitAlerts& alerts, char separator,
                                      const ChannelList& list)
{
    const std::vector<limits::Event>& events = log.events();
    std::array<std::size_t, kAllChannelCount> last{};
    // Each channel starts at events.size(), an index no event has, so a channel with no events
    // never gets a row marked still out; the loop leaves the index of each channel's last event,
    // e.g. events of channel 5 at 0 and 3 give last[5] = 3.
    last.fill(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        last[static_cast<std::size_t>(events[i].channel)] = i;
    QVector<LimitEventRow> rows;
    rows.reserve(static_cast<qsizetype>(events.size()));
    for (std::size_t i = 0; i < events.size(); ++i) {
        const limits::Event& e = events[i];
        const auto ch = static_cast<std::size_t>(e.channel);
        LimitEventRow row;
        // Numbers are relative to the store: with firstInStore() 120, an event of record 125 shows
        // as record 6; a number past Count() gets no time.
        row.record = static_cast<int>(e.record - log.firstInStore()) + 1;
        if (row.record <= state.Count())
            row.time = Latin1(state.Records[static_cast<std::size_t>(row.record)].RxTime);
        row.channel = e.channel;
        row.caption = captions[ch];
        // Only trailing blanks are chopped; leading ones stay.
        while (row.caption.endsWith(QLatin1Char(' ')))
            row.caption.chop(1);
        const SlotLook look = LookOf(list, e.channel);
        row.valueWithUnit = WithUnit(look, DisplayText(look.format, e.value, separator));
        row.from = e.from;
        row.to = e.to;
        // Only the channel's last event can be still out, and only when it left the channel out of
        // limits.
        row.stillOut = last[ch] == i && e.to != limits::State::Nominal;
        // Acknowledgement is per channel, so every row of that channel carries the same flag.
        row.acknowledged = alerts.acknowledged(e.channel);
        rows.push_back(std::move(row));
    }
    return rows;
}

LimitsReadText ReadOutcomeText(const limits::LimitTable& table)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(table.path));
    if (!table.error.empty())
        return {QStringLiteral("limits file not read: ") + QString::fromStdString(table.error), true};
    int channels = 0;
    // Counts the slots that have limits set, e.g. "limits of 1 channel from PATH".
    for (const auto& c : table.channels)
        channels += c ? 1 : 0;
    LimitsReadText out{
        QStringLiteral("limits of %1 %2 from %3").arg(channels).arg(channels == 1 ? "channel" : "channels").arg(path),
        false};
    for (const limits::LineProblem& p : table.problems) {
        out.text += QStringLiteral("; ") + QString::fromStdString(p.text);
        // Each skipped line is appended; the outcome is a failure when any problem is not a
        // warning, and warnings alone leave it false.
        out.failure = out.failure || !p.warning;
    }
    return out;
}

} // namespace ardune
