// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

namespace ardune {

// The status line Text4: a read-only line that shows a message too long for
// it by its start and its end, the middle left out, and holds the whole in
// its tool tip. It takes no focus, so no cursor or selection shows in it.
class StatusLine : public QLineEdit {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The text as it is drawn: whole when it fits, else elided in the middle.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};

} // namespace ardune
