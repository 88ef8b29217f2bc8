// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

namespace ardune {

// Watches, application-wide, Shift and the right mouse button: whether each
// is down now and whether it went down since the previous test.
class KeyState : public QObject {
    Q_OBJECT
public:
    explicit KeyState(QObject* parent = nullptr);

    // The key test of a channel selection: Shift, then the right button; a
    // key counts when it is down now and went down since the previous test.
    // Both marks are cleared every time.
    bool TakeFreshPress();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shiftDown_ = false;
    bool shiftWentDown_ = false;
    bool rightDown_ = false;
    bool rightWentDown_ = false;
};

} // namespace ardune
