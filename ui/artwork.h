// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

class QPainter;

namespace ardune {

// The picture of the Info window: the satellite over the Earth's limb, drawn
// at the given size.
QImage SatellitePicture(QSize size = QSize(234, 242));

// The windows' icon: the satellite alone, 64 x 62 pixels.
QIcon AppIcon();

// The program's icon for desktops: the satellite on a round patch of night
// sky over the Earth's limb, filling a square of `size` units from 0, 0.
void PaintDesktopIcon(QPainter& p, double size);

} // namespace ardune
