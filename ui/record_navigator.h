// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"

#include <QObject>
#include <QString>

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QMainWindow;
class QScrollBar;
class QWidget;

namespace ardune {

class ChartViewport;

// Widens the record counter to the left, into `left` (the status line), as
// far as its widest text "#1000 / 1000" needs in its font; a counter that
// has the room keeps its place.
void FitRecordCounter(QLineEdit* counter, QWidget* left);

// Moving through the records from the keyboard: Left/Right one record, Page
// Up/Page Down ten, Home/End the first and the last, anywhere in the window
// except in `keepKeys` (the debug page's text); "Go to Record…" (Ctrl+G) in a
// menu of its own, enabled while the store holds records; and, while the
// scroll bar's thumb is dragged, a tip with the record under it. Every move
// sets the scroll bar, whose change shows the record; a move from the keys
// or "Go to Record" also pans a zoomed chart (`chart`) to the record.
class RecordNavigator : public QObject {
    Q_OBJECT
public:
    RecordNavigator(QMainWindow* window, QScrollBar* scrollBar, const DecoderState& state, QWidget* keepKeys,
                    ChartViewport* chart);

    QAction* goToAction() const { return goTo_; }
    QLabel* thumbTip() const { return tip_; }

    // Moves the scroll bar by `delta` records, within its range.
    void Step(int delta);
    // "Go to Record…": opens its dialog (window-modal, without waiting). An
    // entry that names no record keeps it open with the reason under the
    // field; one that does moves there, says so in the status line and
    // closes it.
    void GoToRecord();
    // The store changed: "Go to Record" is enabled while it holds records.
    void RecordsChanged();

signals:
    // What "Go to Record" found, for the status line.
    void message(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(int key);
    void addMenu();
    void buildGoToDialog();
    void acceptGoToEntry();
    void moveTo(int record);
    void bringIntoView(int record);
    void showThumbTip(int position);

    QMainWindow* window_;
    QScrollBar* scrollBar_;
    const DecoderState& state_;
    QWidget* keepKeys_;
    ChartViewport* chart_;
    QAction* goTo_ = nullptr;
    QLabel* tip_ = nullptr;
    QDialog* goToDialog_ = nullptr;
    QLabel* goToPrompt_ = nullptr;
    QLineEdit* goToField_ = nullptr;
    QLabel* goToError_ = nullptr;
};

} // namespace ardune
