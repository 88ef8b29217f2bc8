// SPDX-License-Identifier: MIT
#include "ui/value_box.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ardune {
namespace {

// QLineEdit keeps two pixels free at either side of its text.
constexpr int kLineEditMargins = 4;
// Steps by which a font is made smaller, and the smallest size it gets.
constexpr double kShrinkStep = 0.25;
constexpr double kSmallestPointSize = 4.0;
// The border of a value out of limits.
constexpr int kBorderWidth = 2;

} // namespace

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setReadOnly(true);
    base_ = font();
    connect(this, &QLineEdit::textChanged, this, [this] { fitText(); });
}

void ValueBox::setBaseFont(const QFont& font)
{
    base_ = font;
    fitText();
}

int ValueBox::textRoom() const
{
    return width() - kLineEditMargins;
}

bool ValueBox::Fits(const QFont& font, const QString& text, int room)
{
    // QLineEdit's own rule: the rounded text width and one pixel for the
    // cursor; a wider text is scrolled to its end.
    return qRound(QFontMetricsF(font).horizontalAdvance(text)) + 1 <= room;
}

void ValueBox::fitText()
{
    QFont fitting = base_;
    const QString shown = text();
    while (!Fits(fitting, shown, textRoom()) && fitting.pointSizeF() - kShrinkStep >= kSmallestPointSize)
        fitting.setPointSizeF(fitting.pointSizeF() - kShrinkStep);
    if (fitting != font())
        setFont(fitting);
}

void ValueBox::setBorderColour(const QColor& colour)
{
    if (colour == border_)
        return;
    border_ = colour;
    update();
}

void ValueBox::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    if (!border_.isValid()) {
        painter.setPen(QColor(160, 160, 160));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    // Drawn over the two outer pixels, inside QLineEdit's own margins, so
    // the text keeps its room.
    painter.setPen(QPen(border_, kBorderWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void ValueBox::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    fitText();
}

} // namespace ardune
