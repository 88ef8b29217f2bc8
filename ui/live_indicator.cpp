// SPDX-License-Identifier: MIT
#include "ui/live_indicator.h"

#include "ui/status_line.h"

#include <QCursor>
#include <QPainter>
#include <QToolTip>

namespace ardune {
namespace {

// A fixed width, so that the menu bar's layout stays as it is whatever the
// text; it leaves the menus their room in the fixed-size window.
constexpr int kWidth = 420;
// Between the dot and the text, and at the right end.
constexpr int kGap = 5;
constexpr int kRightMargin = 6;

QColor PhaseColour(live::KissClient::Phase phase, bool recordingTrouble)
{
    using Phase = live::KissClient::Phase;
    switch (phase) {
    case Phase::Connected:
        return recordingTrouble ? QColor(230, 140, 0) : QColor(0, 160, 0);
    case Phase::Connecting:
    case Phase::Waiting:
        return QColor(230, 140, 0);
    case Phase::Disconnected:
        break;
    }
    return QColor(150, 150, 150);
}

} // namespace

LiveIndicator::LiveIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LiveIndicator"));
    setFixedWidth(kWidth);
    alertTimer_.setSingleShot(true);
    connect(&alertTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    Show(live::KissClient::Phase::Disconnected, QStringLiteral("disconnected"), false);
}

void LiveIndicator::Show(live::KissClient::Phase phase, const QString& text, bool recordingTrouble,
                         const QString& toolTip, const QString& shortText)
{
    text_ = text;
    shortText_ = shortText.isEmpty() ? text : shortText;
    colour_ = PhaseColour(phase, recordingTrouble);
    const QString tip = toolTip.isEmpty() ? text : toolTip;
    // A tool tip on show keeps the text it opened with unless told again.
    const bool tipShown = QToolTip::isVisible() && QToolTip::text() == this->toolTip();
    setToolTip(tip);
    if (tipShown && QToolTip::text() != tip)
        QToolTip::showText(QCursor::pos(), tip, this);
    update();
}

void LiveIndicator::ShowAlert(const QString& alert, std::chrono::milliseconds duration)
{
    alert_ = alert;
    alertTimer_.start(duration);
    update();
}

int LiveIndicator::dotSize() const
{
    return fontMetrics().ascent() * 3 / 4;
}

QString LiveIndicator::shownText() const
{
    const int room = width() - kRightMargin - dotSize() - 2 * kGap;
    // The counts stay whole; the server's name gives way first.
    return ElideKeepingCounts(alerting() ? alert_ : shortText_, fontMetrics(), room);
}

QSize LiveIndicator::sizeHint() const
{
    return {kWidth, fontMetrics().height() + 4};
}

void LiveIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString shown = shownText();
    const int textWidth = fontMetrics().horizontalAdvance(shown);
    const QRect textRect(width() - kRightMargin - textWidth, 0, textWidth, height());
    painter.setPen(alerting() ? QColor(190, 0, 0) : palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
    const int size = dotSize();
    const QRect dot(textRect.left() - kGap - size, (height() - size) / 2, size, size);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(dot);
}

} // namespace ardune
