// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace ardune {

// The about window "Info": title, version line, disclaimer and a picture.
// Top-level, without owner, not modal; it deletes itself when closed.
class InfoWindow : public QWidget {
    Q_OBJECT
public:
    InfoWindow();

    static QString VersionLine();
};

} // namespace ardune
