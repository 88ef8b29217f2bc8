// SPDX-License-Identifier: MIT
#include "ui/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

namespace ardune {
namespace {

// A 1U cube seen from above one corner, with solar cells on its faces and
// four whip antennas, centred on `centre` with edge length `edge`.
void DrawCubeSat(QPainter& p, QPointF centre, double edge)
{
    // h is half the edge and scales the antennas: with edge 20, h is 10 and a direction of (-0.9,
    // -1.3) gives an antenna of (-14.4, -20.8).
    const double h = edge * 0.5;
    // top, right, mid and left are the top face's corners as seen; down moves a corner one edge
    // lower to give the side faces' bottom corners.
    const QPointF top(centre.x(), centre.y() - edge * 0.55);
    const QPointF left(centre.x() - edge * 0.87, centre.y() - edge * 0.05);
    const QPointF right(centre.x() + edge * 0.87, centre.y() - edge * 0.05);
    const QPointF mid(centre.x(), centre.y() + edge * 0.45);
    const QPointF down(0, edge);

    p.setPen(QPen(QColor(230, 230, 235), edge * 0.03));
    const QPointF antennaRoots[4] = {top, left, right, mid};
    // The antennas are drawn before the faces so that the cube covers their roots.
    const QPointF antennaDirs[4] = {{-0.9, -1.3}, {-1.5, 0.2}, {1.5, 0.1}, {0.6, 1.4}};
    for (int i = 0; i < 4; ++i)
        p.drawLine(antennaRoots[i], antennaRoots[i] + antennaDirs[i] * h * 1.6);

    // Fills the face in the frame colour, then lays a 2 x 2 grid of cells in the parallelogram
    // spanned from poly[0] towards poly[1] and poly[3]. Cells start at 0.08 and 0.54 with side
    // 0.38, leaving a 0.08 margin on every side (0.54 + 0.38 = 0.92).
    const auto face = [&](const QPolygonF& poly, const QColor& cell, const QColor& frame) {
        p.setPen(QPen(frame, edge * 0.025));
        p.setBrush(frame);
        p.drawPolygon(poly);
        // four solar cells per face
        const QPointF a = poly[0], b = poly[1], d = poly[3];
        p.setPen(Qt::NoPen);
        p.setBrush(cell);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const auto at = [&](double u, double v) { return a + (b - a) * u + (d - a) * v; };
                const double u0 = 0.08 + i * 0.46, v0 = 0.08 + j * 0.46;
                p.drawPolygon(QPolygonF{at(u0, v0), at(u0 + 0.38, v0), at(u0 + 0.38, v0 + 0.38), at(u0, v0 + 0.38)});
            }
        }
    };
    // The top face is lightest and the right face darkest, which gives the cube its shading.
    face(QPolygonF{top, right, mid, left}, QColor(40, 70, 160), QColor(200, 200, 205));
    face(QPolygonF{left, mid, mid + down, left + down}, QColor(30, 55, 130), QColor(160, 160, 168));
    face(QPolygonF{mid, right, right + down, mid + down}, QColor(22, 42, 105), QColor(125, 125, 135));
}

} // namespace

QImage SatellitePicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(5, 8, 25));
    sky.setColorAt(1, QColor(15, 25, 60));
    p.fillRect(image.rect(), sky);

    // A fixed seed gives the same 90 stars on every call, all in the upper three quarters, one in
    // three of them larger.
    QRandomGenerator stars(2018);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 90; ++i) {
        const int shade = 150 + stars.bounded(105);
        p.setBrush(QColor(shade, shade, 255));
        const double r = stars.bounded(3) == 0 ? 1.1 : 0.6;
        p.drawEllipse(QPointF(stars.bounded(w), stars.bounded(h * 0.75)), r, r);
    }

    // The Earth's limb with its thin blue atmosphere.
    const QPointF earth(w * 0.35, h * 1.9);
    const double radius = h * 1.15;
    QRadialGradient glow(earth, radius * 1.05);
    // The glow is transparent up to 0.93 of its radius and fades out at its edge, leaving a thin
    // ring just outside the ground disc.
    glow.setColorAt(0.93, QColor(70, 150, 255, 200));
    glow.setColorAt(1.0, QColor(70, 150, 255, 0));
    p.setBrush(glow);
    p.drawEllipse(earth, radius * 1.05, radius * 1.05);
    QRadialGradient ground(earth + QPointF(0, -radius * 0.6), radius);
    ground.setColorAt(0, QColor(40, 110, 60));
    ground.setColorAt(0.7, QColor(20, 70, 130));
    ground.setColorAt(1, QColor(10, 40, 100));
    p.setBrush(ground);
    p.drawEllipse(earth, radius, radius);

    // The orbit, dashed, passing behind the satellite.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 200, 80, 170), 1.4, Qt::DashLine));
    p.drawEllipse(QPointF(w * 0.5, h * 0.55), w * 0.47, h * 0.16);

    // The cube's edge is 22% of the picture's width and it sits over the orbit's upper half.
    DrawCubeSat(p, QPointF(w * 0.52, h * 0.38), w * 0.22);
    return image;
}

QIcon AppIcon()
{
    // A transparent background, so the icon shows only the cube; the painter is ended before the
    // image is converted.
    QImage image(64, 62, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawCubeSat(p, QPointF(32, 30), 20);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

void PaintDesktopIcon(QPainter& p, double size)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size / 2, size / 2);
    QPainterPath disc;
    disc.addEllipse(centre, size * 0.48, size * 0.48);
    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0, QColor(5, 8, 25));
    sky.setColorAt(1, QColor(20, 35, 85));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawPath(disc);

    // The limb as a shape of its own (no clipping), so that vector output keeps it.
    QPainterPath earth;
    earth.addEllipse(QPointF(size * 0.5, size * 1.62), size * 0.8, size * 0.8);
    QLinearGradient ground(0, size * 0.8, 0, size);
    ground.setColorAt(0, QColor(40, 120, 200));
    ground.setColorAt(1, QColor(20, 70, 60));
    p.setBrush(ground);
    // The ground is cut to the sky disc, so the limb never spills outside the round patch.
    p.drawPath(disc.intersected(earth));

    // Sized so that the antennas end inside the disc.
    DrawCubeSat(p, QPointF(size * 0.5, size * 0.45), size * 0.22);
}

} // namespace ardune
