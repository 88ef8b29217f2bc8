// SPDX-License-Identifier: MIT
#include "ui/status_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>

#include <vector>

namespace ardune {
namespace {

// The room QLineEdit leaves between its contents and its text.
constexpr int kTextMargin = 2;

const QChar kEllipsis(0x2026);

// One piece of the message with its following separator kept apart, so Joined rebuilds the exact
// text.
struct TextPart {
    QString text;
    QString separator; // what follows it: "; ", ", ", ": " or nothing at the end
    // True when the part holds a number standing as a word; such parts are never shortened.
    bool count = false;
};

// For example, "3 files saved; folder: /tmp/x" gives "3 files saved" + "; " (a count), "folder" +
// ": ", and "/tmp/x" + nothing.
std::vector<TextPart> SplitParts(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("; |, |: "));
    // A number between blanks or the part's ends: "3 files", "43000 beyond".
    static const QRegularExpression countWord(QStringLiteral("(^|\\s)\\d[\\d.,\\x{202f}\\x{a0}]*(\\s|$)"));
    std::vector<TextPart> parts;
    qsizetype start = 0;
    for (auto it = separators.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        parts.push_back({text.mid(start, match.capturedStart() - start), match.captured(), false});
        start = match.capturedEnd();
    }
    // The tail after the last separator is always added, so there is at least one part, even for
    // empty text.
    parts.push_back({text.mid(start), QString(), false});
    for (TextPart& part : parts)
        part.count = countWord.match(part.text).hasMatch();
    return parts;
}

QString Joined(const std::vector<TextPart>& parts)
{
    QString text;
    for (const TextPart& part : parts)
        text += part.text + part.separator;
    return text;
}

} // namespace

QString ElideKeepingCounts(const QString& text, const QFontMetrics& metrics, int width)
{
    // A message that fits is returned untouched, without splitting.
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    std::vector<TextPart> parts = SplitParts(text);
    std::vector<bool> done(parts.size(), false);
    for (;;) {
        // The excess is measured again each round, since elidedText fits only the one part and the
        // whole may still be too wide.
        const int excess = metrics.horizontalAdvance(Joined(parts)) - width;
        if (excess <= 0)
            return Joined(parts);
        // The widest part without a count that can still give room.
        std::size_t widest = parts.size();
        int widestWidth = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const int w = metrics.horizontalAdvance(parts[i].text);
            // Parts already reduced to "…" are marked done and skipped, so every part can be
            // chosen only until it reaches "…".
            if (!parts[i].count && !done[i] && w > widestWidth) {
                widest = i;
                widestWidth = w;
            }
        }
        // No part is left to shorten: only counts and ellipses remain.
        if (widest == parts.size())
            break;
        // Aims at the part's width minus the excess. For example, a 120 px part with 30 px too
        // much is elided to fit 90 px.
        QString shorter = metrics.elidedText(parts[widest].text, Qt::ElideMiddle, widestWidth - excess);
        // An empty, one-character or unchanged result becomes "…". Each round therefore either
        // shrinks the part or finishes it, and the loop ends.
        if (shorter.isEmpty() || shorter.size() <= 1 || shorter == parts[widest].text)
            shorter = kEllipsis;
        done[widest] = shorter == kEllipsis;
        parts[widest].text = shorter;
    }
    // The counts alone are too wide: whole parts from the end give way.
    while (parts.size() > 1) {
        // The new last part loses its separator, and " …" stands for everything dropped after it.
        parts.pop_back();
        parts.back().separator = QString();
        const QString shown = Joined(parts) + QStringLiteral(" ") + kEllipsis;
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    // Even the first part with " …" is too wide: the whole original text is simply cut at the
    // right.
    return metrics.elidedText(text, Qt::ElideRight, width);
}

StatusLine::StatusLine(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    // The tool tip follows every change, so the full message stays readable however it is drawn.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QRect StatusLine::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The same contents rectangle the style gives QLineEdit, narrowed by the line edit's margins
    // and its own text margin on each side.
    return contents.marginsRemoved(textMargins()).adjusted(kTextMargin, 0, -kTextMargin, 0);
}

QString StatusLine::shownText() const
{
    return ElideKeepingCounts(text(), fontMetrics(), textRect().width());
}

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    // Replaces QLineEdit's painting: only the panel and the shortened text are drawn, with
    // vertical centring added to the set alignment.
    painter.drawText(textRect(), static_cast<int>(alignment() | Qt::AlignVCenter), shownText());
}

} // namespace ardune
