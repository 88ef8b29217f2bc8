// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QLineEdit>

namespace ardune {

// A channel's value box Text1(i): 49 pixels wide, as in the original layout,
// read-only, a one-pixel border instead of the style's frame. Its text always
// shows whole: a text too wide for the box's font (an eleven-character
// magnetometer reading) is drawn in a smaller font, in this box only, so the
// box keeps its size and the text never scrolls its minus sign out of view.
class ValueBox : public QLineEdit {
public:
    explicit ValueBox(QWidget* parent = nullptr);

    // The font of every text that fits; smaller ones are made from it.
    void setBaseFont(const QFont& font);
    // Pixels the text may take: the box less QLineEdit's own inner margins.
    int textRoom() const;
    // Whether `text` in `font` shows whole in `room` pixels, without scrolling.
    static bool Fits(const QFont& font, const QString& text, int room);
    // A 2-pixel border of `colour` in place of the frame (a value out of
    // limits); an invalid colour gives the frame back. The text keeps its room.
    void setBorderColour(const QColor& colour);
    const QColor& borderColour() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    QFont base_;
    QColor border_;
};

} // namespace ardune
