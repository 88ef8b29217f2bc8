// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "ui/trend/trend_worker.h"

#include <QLabel>
#include <QString>

namespace ardune {

// The read-out under the trend chart: for each charted channel what lies
// near the pointer, a record (its time and value, then the stations that
// heard it) or a column's band (its records' count, highest, mean and
// lowest value), wrapped to the window's width so that it is always whole.
class TrendReadout : public QLabel {
    Q_OBJECT
public:
    explicit TrendReadout(QWidget* parent = nullptr);

    // What of `shown` lies within `reach` seconds of `key` (UTC seconds).
    void ShowAt(const TrendResult& shown, double key, double reach, char separator,
                const ChannelList& list = ChannelList::Telemetry());
    // The stations that heard a frame, as stationsWanted asked.
    void StationsFound(qint64 frameId, const QString& stations);

signals:
    // The stations that heard this frame are to be named.
    void stationsWanted(qint64 frameId);

private:
    qint64 frame_ = -1;
    QString text_;
    QString stations_;
};

} // namespace ardune
