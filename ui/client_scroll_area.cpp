// SPDX-License-Identifier: MIT
#include "ui/client_scroll_area.h"

#include <QScrollBar>

namespace ardune {

// The room starts unbounded, so until setRoom is called the hint is just the client area plus any
// bars it needs.
ClientScrollArea::ClientScrollArea(QWidget* parent) : QScrollArea(parent), room_(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ClientScrollArea::setRoom(const QSize& room)
{
    // An unchanged room skips updateGeometry and the relayout it triggers.
    if (room == room_)
        return;
    room_ = room;
    updateGeometry();
}

QSize ClientScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QSize client = widget()->size();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    // One bar can force the other. If a vertical bar is needed, its width may push the client past
    // the room's width and add a horizontal bar; that bar's height is then rechecked against the
    // height.
    bool vertical = client.height() > room_.height();
    const bool horizontal = client.width() + (vertical ? barWidth : 0) > room_.width();
    vertical = vertical || client.height() + (horizontal ? barHeight : 0) > room_.height();
    const QSize wanted(client.width() + (vertical ? barWidth : 0), client.height() + (horizontal ? barHeight : 0));
    // The hint never exceeds the room.
    return wanted.boundedTo(room_);
}

} // namespace ardune
