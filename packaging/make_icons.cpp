// SPDX-License-Identifier: MIT
// Build step: draws the desktop icon from the program's own artwork into an
// icon theme folder, as PNG pictures of the usual sizes and as an SVG.
//   make_icons <hicolor folder> <icon name>
#include "ui/artwork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

bool WritePng(const QString& theme, const QString& name, int size)
{
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    ardune::PaintDesktopIcon(p, size);
    p.end();
    return QDir().mkpath(folder) && image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

bool WriteSvg(const QString& theme, const QString& name)
{
    const QString folder = theme + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(folder))
        return false;
    constexpr int kSize = 256;
    QSvgGenerator svg;
    svg.setFileName(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
    svg.setSize(QSize(kSize, kSize));
    svg.setViewBox(QRect(0, 0, kSize, kSize));
    svg.setTitle(QStringLiteral("Ardune Telemetry Viewer"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    ardune::PaintDesktopIcon(p, kSize);
    return p.end();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make_icons <hicolor folder> <icon name>\n", stderr);
        return 2;
    }
    const QString theme = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool ok = WriteSvg(theme, name);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ok = WritePng(theme, name, size) && ok;
    if (!ok)
        std::fprintf(stderr, "make_icons: could not write the icons into %s\n", argv[1]);
    return ok ? 0 : 1;
}
