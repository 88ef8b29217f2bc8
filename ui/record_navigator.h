// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class QScrollBar;
class QWidget;

namespace ardune {

// Asks for a record number or a time; a null text cancels.
using GoToDialog = std::function<QString(QWidget* parent, const QString& prompt)>;
QString RunGoToDialog(QWidget* parent, const QString& prompt);

// Moving through the records from the keyboard: Left/Right one record, Page
// Up/Page Down ten, Home/End the first and the last, anywhere in the window
// except in `keepKeys` (the debug page's text); "Go to Record…" (Ctrl+G) in a
// menu of its own; and, while the scroll bar's thumb is dragged, a tip with
// the record under it. Every move sets the scroll bar, whose change shows the
// record.
class RecordNavigator : public QObject {
    Q_OBJECT
public:
    RecordNavigator(QMainWindow* window, QScrollBar* scrollBar, const DecoderState& state, QWidget* keepKeys);

    QAction* goToAction() const { return goTo_; }
    QLabel* thumbTip() const { return tip_; }
    void setGoToDialog(GoToDialog dialog) { goToDialog_ = std::move(dialog); }

    // Moves the scroll bar by `delta` records, within its range.
    void Step(int delta);
    // "Go to Record…": asks, then moves the scroll bar to the record found.
    void GoToRecord();
    // Moves to the record `text` names; false (with a message) when none.
    bool GoTo(const QString& text);

signals:
    // Why "Go to Record" found nothing, for the status line.
    void message(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(int key);
    void addMenu();
    void showThumbTip(int position);

    QMainWindow* window_;
    QScrollBar* scrollBar_;
    const DecoderState& state_;
    QWidget* keepKeys_;
    QAction* goTo_ = nullptr;
    QLabel* tip_ = nullptr;
    GoToDialog goToDialog_;
};

} // namespace ardune
