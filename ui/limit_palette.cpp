// SPDX-License-Identifier: MIT
#include "ui/limit_palette.h"

#include <QPainter>
#include <QPixmap>

namespace ardune {

QColor SeverityColour(limits::Severity severity)
{
    // Nominal breaks out of the switch to the green after it, as does any value outside these
    // cases.
    switch (severity) {
    case limits::Severity::Nominal:
        break;
    case limits::Severity::Yellow:
        return {255, 176, 0};
    case limits::Severity::Red:
        return {220, 0, 0};
    }
    return {0, 150, 0};
}

QColor LimitColour(limits::State state)
{
    const limits::Severity severity = limits::SeverityOf(state);
    // A default QColor is invalid, which tells callers to keep their own colour for a nominal
    // value.
    return severity == limits::Severity::Nominal ? QColor() : SeverityColour(severity);
}

QColor LimitBandColour(limits::Severity severity)
{
    // Nominal and any value outside these cases fall through to an invalid colour, meaning no band
    // is drawn.
    switch (severity) {
    case limits::Severity::Nominal:
        break;
    case limits::Severity::Yellow:
        return {255, 243, 200};
    case limits::Severity::Red:
        return {255, 218, 218};
    }
    return {};
}

QIcon SeverityMark(limits::Severity severity)
{
    QPixmap pixmap(12, 12);
    // The pixmap is cleared to transparent first so that only the circle shows; the 9-pixel circle
    // inset by 1.5 keeps its 1-pixel outline inside the 12-pixel square.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(SeverityColour(severity));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(pixmap);
}

} // namespace ardune
