// SPDX-License-Identifier: MIT
#pragma once

#include "core/limits.h"

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

class QCheckBox;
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
// newest last, one row each; a filter for the channels still out of limits.
// A tool window, not modal; closing hides it (the owner keeps it and its rows).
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
    bool canAcknowledge(int row) const;
    void fillRow(int row);
    void acknowledgeRow(int row);
    void applyFilter();
    void activateRow(int row);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QCheckBox* stillOutOnly_;
    QStackedWidget* pages_;
    QTableWidget* table_;
    QLabel* emptyText_;
    QVector<LimitEventRow> rows_;
};

} // namespace ardune
