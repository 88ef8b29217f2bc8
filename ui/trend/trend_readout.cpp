// SPDX-License-Identifier: MIT
#include "ui/trend/trend_readout.h"

#include "ui/latin1.h"
#include "ui/trend/trend_plot.h"

#include <cmath>

namespace ardune {

TrendReadout::TrendReadout(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("readout"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps room for three lines even while the text is empty or shorter.
    setMinimumHeight(fontMetrics().lineSpacing() * 3);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long text wraps, whole, rather than widen the window (or narrow
    // the chart under the pointer): the chart grows shorter instead.
    setWordWrap(true);
    // Horizontally Ignored, so the label's own width hint never widens the layout;
    // height-for-width lets the layout give it the height its wrapped text needs at the width it
    // gets.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TrendReadout::ShowAt(const TrendResult& shown, double key, double reach, char separator, const ChannelList& list)
{
    // The key in seconds becomes milliseconds, rounded: 12.3456 s asks for the item nearest 12346
    // ms.
    const auto at = static_cast<qint64>(std::llround(key * 1000.0));
    QStringList lines;
    // The frame of the first record named, over all channels; stays -1 when only bands, or
    // nothing, are named.
    qint64 frame = -1;
    for (const TrendChannelAnswer& a : shown.answers) {
        const int item = NearestTrendItem(a.answer, at);
        if (item < 0)
            continue;
        if (a.answer.eachRecord) {
            const archive::TrendRecord& record = a.answer.records[static_cast<std::size_t>(item)];
            // The nearest record is still left out when it lies more than `reach` seconds from the
            // pointer.
            if (std::abs(record.utcMs / 1000.0 - key) > reach)
                continue;
            // Each channel's text is put on one line, its own lines joined by three spaces.
            lines << Latin1(TrendRecordText(a.channel, record, separator, list))
                         .replace(QLatin1Char('\n'), QStringLiteral("   "));
            if (frame < 0)
                frame = record.frameId;
        } else {
            const archive::TrendBand& band = a.answer.bands[static_cast<std::size_t>(item)];
            // A band counts while the key lies within its span widened by `reach` on both sides.
            if (key < band.fromMs / 1000.0 - reach || key > band.toMs / 1000.0 + reach)
                continue;
            lines << Latin1(TrendBandText(a.channel, band, separator, list))
                         .replace(QLatin1Char('\n'), QStringLiteral("   "));
        }
    }
    text_ = lines.join(QLatin1Char('\n'));
    setText(text_);
    // A new frame clears the stations of the old one and asks for its own, which come back through
    // StationsFound; for the same frame the stations already found are added without asking again.
    if (frame >= 0 && frame != frame_) {
        frame_ = frame;
        stations_.clear();
        emit stationsWanted(frame);
    } else if (frame >= 0 && frame == frame_ && !stations_.isEmpty()) {
        setText(text_ + QStringLiteral("   ") + stations_);
    }
    // With no record named, the frame is forgotten, so pointing at the same frame again asks anew.
    if (frame < 0)
        frame_ = -1;
}

void TrendReadout::StationsFound(qint64 frameId, const QString& stations)
{
    // Stations for a frame no longer named arrive too late and are dropped.
    if (frameId != frame_)
        return;
    stations_ = stations;
    if (!text_.isEmpty() && !stations.isEmpty())
        setText(text_ + QStringLiteral("   ") + stations);
}

} // namespace ardune
