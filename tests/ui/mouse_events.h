// SPDX-License-Identifier: MIT
#pragma once

// Mouse events on a chart as a hand makes them, for the chart tests: a
// button pressed, moved with it held, released; the wheel; a drag.

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace ardune::testing {

inline void Send(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A move changes no button; every event but a release has it held.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), changed, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

// `notches` of the wheel, away from the user when positive.
inline void Wheel(QWidget* widget, QPoint pos, int notches)
{
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// A drag with the left button, through the middle.
inline void Drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    Send(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
    Send(widget, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    Send(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
}

} // namespace ardune::testing
