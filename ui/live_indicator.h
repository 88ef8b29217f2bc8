// SPDX-License-Identifier: MIT
#pragma once

#include "live/kiss_client.h"

#include <QLabel>

namespace ardune {

// The connection state in a place of its own, at the right end of the menu
// bar: a coloured dot and the status text (cut with an ellipsis when long;
// the whole text, with the recording's full path, is the tool tip).
class LiveIndicator : public QLabel {
    Q_OBJECT
public:
    explicit LiveIndicator(QWidget* parent = nullptr);
    // Shows `shortText` (else `text`) beside the phase's dot; `text` is the
    // status text, `toolTip` (else `text`) the tool tip.
    void Show(live::KissClient::Phase phase, const QString& text, bool recordingTrouble,
              const QString& toolTip = QString(), const QString& shortText = QString());
    const QString& statusText() const { return text_; }
    // The dot's colour, for tests.
    QColor dotColour() const { return colour_; }

private:
    QString text_;
    QColor colour_;
};

} // namespace ardune
