// SPDX-License-Identifier: MIT
#include "ui/live_indicator.h"

namespace ardune {
namespace {

// A fixed width, so that the menu bar's layout stays as it is whatever the
// text; it leaves the menus their room in the fixed-size window.
constexpr int kWidth = 500;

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

LiveIndicator::LiveIndicator(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("LiveIndicator"));
    setTextFormat(Qt::RichText);
    setContentsMargins(4, 0, 6, 0);
    setFixedWidth(kWidth);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Show(live::KissClient::Phase::Disconnected, QStringLiteral("disconnected"), false);
}

void LiveIndicator::Show(live::KissClient::Phase phase, const QString& text, bool recordingTrouble,
                         const QString& toolTip, const QString&)
{
    const QColor colour = PhaseColour(phase, recordingTrouble);
    if (text == text_ && colour == colour_)
        return;
    text_ = text;
    colour_ = colour;
    const int room = kWidth - contentsMargins().left() - contentsMargins().right() -
                     fontMetrics().horizontalAdvance(QStringLiteral("\u25cf ")) - 4;
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, room);
    setText(QStringLiteral("<span style=\"color:%1\">\u25cf</span> %2").arg(colour.name(), shown.toHtmlEscaped()));
    setToolTip(toolTip.isEmpty() ? text : toolTip);
}

} // namespace ardune
