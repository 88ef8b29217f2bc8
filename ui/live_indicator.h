// SPDX-License-Identifier: MIT
#pragma once

#include "live/kiss_client.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

namespace ardune {

// The connection state in a place of its own, at the right end of the menu
// bar: a coloured dot, always drawn whole, and a short text beside it (cut
// with an ellipsis only when even that is too long); the whole text, with
// the recording's full path, is the tool tip, kept up to date also while
// it shows.
class LiveIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LiveIndicator(QWidget* parent = nullptr);
    // Shows the phase's dot and `shortText` (else `text`); `text` is the
    // status text, `toolTip` (else `text`) the tool tip.
    void Show(live::KissClient::Phase phase, const QString& text, bool recordingTrouble,
              const QString& toolTip = QString(), const QString& shortText = QString());
    const QString& statusText() const { return text_; }
    // The text as drawn beside the dot.
    QString shownText() const;
    // The dot's colour, for tests.
    QColor dotColour() const { return colour_; }
    // Shows `alert` (a red limit event) in dark red in place of the text for
    // `duration`, then the connection's text again.
    void ShowAlert(const QString& alert, std::chrono::milliseconds duration);
    bool alerting() const { return alertTimer_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int dotSize() const;

    QString text_;
    QString shortText_;
    QColor colour_;
    QString alert_;
    QTimer alertTimer_;
};

} // namespace ardune
