// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollArea>

namespace ardune {

// Holds the main window's client area, which keeps its fixed size and its
// layout. On a screen with room for it the area shows whole and no scroll
// bar appears; where the screen is smaller, the window is given less room and
// the client area scrolls inside it.
class ClientScrollArea : public QScrollArea {
public:
    explicit ClientScrollArea(QWidget* parent = nullptr);

    // The most the area may take; the client area's size plus the scroll
    // bars it then needs, bounded by this, is its size hint.
    void setRoom(const QSize& room);
    QSize sizeHint() const override;

private:
    QSize room_;
};

} // namespace ardune
