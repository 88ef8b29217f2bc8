// SPDX-License-Identifier: MIT
#include "ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ardune {
namespace {

// The frame of a window the window manager has not decorated yet: at least
// as tall as the usual title bars, so that the title bar shows when the
// window is placed by this guess.
const QMargins kFrameGuess(4, 40, 4, 4);
constexpr int kCheckIntervalMs = 100;
constexpr int kSettleChecks = 30; // the window manager has settled after 3 s
constexpr int kMaxPlacements = 12;

} // namespace

WindowPlacement::WindowPlacement(QWidget* window, FitToRoom fit)
    : QObject(window), window_(window), fit_(std::move(fit))
{
    settleTimer_.setInterval(kCheckIntervalMs);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        if (++checks_ >= kSettleChecks)
            settleTimer_.stop();
        check();
    });
    window_->installEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Show && !started_)
        start();
    else if (settleTimer_.isActive() && (event->type() == QEvent::Move || event->type() == QEvent::Expose))
        check(); // the window manager mapped or moved the window
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::start()
{
    started_ = true;
    if (QWindow* handle = window_->windowHandle())
        handle->installEventFilter(this); // its exposure: the window is mapped
    place();
    settleTimer_.start();
}

QMargins WindowPlacement::frameMargins() const
{
    const QWindow* handle = window_->windowHandle();
    const QMargins known = handle ? handle->frameMargins() : QMargins();
    if (!known.isNull() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return known;
    return kFrameGuess; // not decorated yet: a usual title bar and border
}

QRect WindowPlacement::frameRect(const QMargins& frame) const
{
    const QWindow* handle = window_->windowHandle();
    return (handle ? handle->geometry() : window_->geometry()).marginsAdded(frame);
}

void WindowPlacement::check()
{
    const QScreen* screen = window_->screen();
    if (placing_ || !screen || placements_ >= kMaxPlacements)
        return;
    const QMargins frame = frameMargins();
    if (frame != placedWith_ || !screen->availableGeometry().contains(frameRect(frame)))
        place();
}

void WindowPlacement::place()
{
    const QScreen* screen = window_->screen();
    if (!screen)
        return;
    placing_ = true;
    ++placements_;
    const QMargins frame = frameMargins();
    placedWith_ = frame;
    const QRect avail = screen->availableGeometry();
    fit_(avail.size().shrunkBy(frame));
    const QSize outer = window_->size().grownBy(frame);
    const QPoint frameTopLeft(avail.x() + std::max(0, (avail.width() - outer.width()) / 2),
                              avail.y() + std::max(0, (avail.height() - outer.height()) / 2));
    // Placed by the client area's corner, below the frame as known or
    // guessed: before the window manager has drawn the frame, a position
    // that includes it would be taken for the client area's.
    if (QWindow* handle = window_->windowHandle())
        handle->setPosition(frameTopLeft + QPoint(frame.left(), frame.top()));
    else
        window_->move(frameTopLeft);
    placing_ = false;
}

} // namespace ardune
