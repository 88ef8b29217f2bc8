// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace ardune {

// The picture of the Info window: the satellite over the Earth's limb, drawn
// at the given size.
QImage SatellitePicture(QSize size = QSize(234, 242));

// The windows' icon: the satellite alone, 64 x 62 pixels.
QIcon AppIcon();

} // namespace ardune
