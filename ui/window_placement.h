// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <functional>

class QWidget;

namespace ardune {

// Keeps a top-level window, title bar and border included, wholly inside the
// available area of its screen when it first shows. The window manager
// reports the frame only some time after mapping, and may place the window
// itself after our move; so the placement is checked again on the first
// exposure, on every move and every 100 ms for a few seconds, and the window
// is moved back when its frame changed or any part of it is off the screen,
// a bounded number of times. Later moves by the user are left alone.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    // Told the room the window may take inside its frame before each
    // placement; the window then fits its contents (and size) to it.
    using FitToRoom = std::function<void(const QSize& room)>;

    // Watches `window` (a top-level widget, not owned) from its first show on.
    WindowPlacement(QWidget* window, FitToRoom fit);

    // How often the window has been placed so far.
    int placements() const { return placements_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void check();
    void place();
    QMargins frameMargins() const;
    QRect frameRect(const QMargins& frame) const;

    QWidget* window_;
    FitToRoom fit_;
    QTimer settleTimer_;
    int checks_ = 0;
    int placements_ = 0;
    bool started_ = false;
    bool placing_ = false;
    QMargins placedWith_; // the frame the window was last placed with
};

} // namespace ardune
