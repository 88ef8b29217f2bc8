// SPDX-License-Identifier: MIT
#pragma once

#include "core/limits.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTableWidget;

namespace ardune {

// One limit event as the Limits window lists it.
struct LimitEventRow {
    int record = 0;        // the record's number as the viewer shows it
    QString time;          // the record's reception time
    int channel = 0;       // channel number 0-99
    QString caption;       // the channel's caption
    QString valueWithUnit; // the value that started the new state, e.g. "3.62 V"
    limits::State from = limits::State::Nominal;
    limits::State to = limits::State::Nominal;
    bool stillOut = false;     // the channel is still in this event's state, out of limits
    bool acknowledged = false; // the operator acknowledged this red channel

    bool operator==(const LimitEventRow&) const = default;
};

// The "Limits" window: the limit events of the loaded or received records,
// newest last, one row each; filters for the channels still out of limits,
// for one channel and for the severity of the change; the count of events
// shown. A click on a column's header sorts by it (the Record column in
// ascending order is the order in time). A tool window, not modal; closing
// (or Escape) hides it (the owner keeps it and its rows).
// Keys: Enter goes to the current row's record, Space acknowledges it.
class LimitEventsWindow : public QWidget {
    Q_OBJECT
public:
    explicit LimitEventsWindow(QWidget* parent = nullptr);

    // Shows `rows` (in time order, newest last) in place of the rows shown;
    // only rows that differ are set again, so appending stays cheap. The view
    // follows the newest row when it showed the end before.
    void setRows(const QVector<LimitEventRow>& rows);
    const QVector<LimitEventRow>& rows() const { return rows_; }

    // "Nominal → Red high".
    static QString ChangeText(limits::State from, limits::State to);

signals:
    // The user double-clicked a row or pressed Enter on it.
    void recordActivated(int record, int channel);
    // The user acknowledged the red channel `channel` (its rows now say so).
    void acknowledged(int channel);

private:
    const LimitEventRow& rowAt(int viewRow) const { return rows_[order_[viewRow]]; }
    bool canAcknowledge(int viewRow) const;
    void fillRow(int viewRow);
    void showAll();
    void sortRows();
    void fillChannelFilter();
    void acknowledgeRow(int viewRow);
    void applyFilter();
    void activateRow(int viewRow);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QCheckBox* stillOutOnly_;
    QComboBox* channelFilter_;
    QComboBox* severityFilter_;
    QLabel* count_;
    QStackedWidget* pages_;
    QTableWidget* table_;
    QLabel* emptyText_;
    QVector<LimitEventRow> rows_;
    QVector<int> order_;           // the index in rows_ of each row of the table, as sorted
    QVector<LimitEventRow> shown_; // what each row of the table shows
    int sortColumn_ = 0;           // the Record column: the order in time
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// Where the Limits window goes beside the main window: on the side with
// more room, never over it, inside `available` (the screen's area for
// windows). Both rectangles are frames (title bar and border included);
// `wanted` is the Limits window's frame size, narrowed to the room there is
// down to `minWidth`. Where the room on either side is narrower than
// `minWidth`, the main window is moved towards the other side, as far as
// it makes the room wanted and the screen allows: `main` is its new frame
// (unchanged otherwise).
struct BesidePlacement {
    QRect main;
    QRect limits;
};
BesidePlacement PlaceBeside(const QRect& main, const QSize& wanted, int minWidth, const QRect& available);

} // namespace ardune
