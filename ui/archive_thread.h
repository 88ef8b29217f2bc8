// SPDX-License-Identifier: MIT
#pragma once

// The one way the viewer's archive clients (the archive keeper, the trend
// worker) work beside the window: a std::thread of their own, below the
// window's priority, with a connection of their own; everything between it
// and the window's thread crosses in a mailbox under one lock, and a
// condition variable wakes the thread. The thread tells the window by a
// queued call to one of the window's objects, posted while it holds the
// mailbox's lock: Qt's event queue is not built with ThreadSanitizer, so the
// lock is what orders every handover, Qt's events included.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>
#include <utility>

namespace ardune {

// Starts `body` on a thread below the window's priority when the processors
// are busy: the thread's work waits, the window does not.
std::thread StartBelowWindow(std::function<void()> body);

// Calls `call` on `receiver`'s thread, once its event loop gets to it; never
// when `receiver` is gone by then. Called with the mailbox's lock held.
inline void PostTo(QObject* receiver, std::function<void()> call)
{
    if (receiver)
        QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
}

} // namespace ardune
