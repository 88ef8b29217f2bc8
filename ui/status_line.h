// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

class QFontMetrics;

namespace ardune {

// `text` shortened to `width` pixels of `metrics` without cutting a count:
// the text's parts (between "; ", ", " and ": ") that hold no count (a
// number standing as a word, "1000 records") are shortened in their middle,
// the widest first, down to "…" where needed. Only when the counts alone are
// too wide do whole parts go from the end, "…" in their place.
QString ElideKeepingCounts(const QString& text, const QFontMetrics& metrics, int width);

// The status line Text4: a read-only line that shows a message too long for
// it with its least important parts shortened (ElideKeepingCounts), and
// holds the whole in its tool tip. It takes no focus, so no cursor or
// selection shows in it.
class StatusLine : public QLineEdit {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The text as it is drawn: whole when it fits, else ElideKeepingCounts.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};

} // namespace ardune
