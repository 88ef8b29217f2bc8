// SPDX-License-Identifier: MIT
#include "ui/key_state.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ardune {

KeyState::KeyState(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool KeyState::TakeFreshPress()
{
    const bool shift = shiftDown_ && shiftWentDown_;
    const bool right = rightDown_ && rightWentDown_;
    shiftWentDown_ = false;
    rightWentDown_ = false;
    return shift || right;
}

bool KeyState::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift && !key->isAutoRepeat()) {
            const bool down = event->type() == QEvent::KeyPress;
            // Each event reaches the filter once per widget it is sent to;
            // only a change of state is a press.
            if (down && !shiftDown_)
                shiftWentDown_ = true;
            shiftDown_ = down;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A mouse event knows the modifiers held now; a Shift released
        // while another program had the keyboard is forgotten here.
        if (!(mouse->modifiers() & Qt::ShiftModifier))
            shiftDown_ = false;
        if (mouse->button() == Qt::RightButton) {
            const bool down = event->type() != QEvent::MouseButtonRelease;
            if (down && !rightDown_)
                rightWentDown_ = true;
            rightDown_ = down;
        }
        break;
    }
    case QEvent::ApplicationDeactivate: // releases elsewhere are not seen
        shiftDown_ = false;
        rightDown_ = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ardune
