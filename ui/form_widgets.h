// SPDX-License-Identifier: MIT
#pragma once

#include "ui/form_layout.h"

#include <QColor>

class QLabel;
class QLineEdit;
class QWidget;

namespace ardune {

// The form's grey: the window, its buttons and the status boxes.
inline const QColor kFormGrey(240, 240, 240);

// Gives `widget` the control's name and place; returns it.
template <typename W> W* Place(W* widget, const layout::Placement& place)
{
    widget->setObjectName(QLatin1String(place.name));
    widget->setGeometry(layout::PxRect(place));
    return widget;
}

// A bold label of plain text (times and calls from captures are never markup).
QLabel* BoldLabel(QWidget* parent, const layout::Placement& place);

// A read-only, frameless box on the form's grey with `text` coloured text.
QLineEdit* StatusBox(QWidget* parent, const layout::Placement& place, const QColor& text);

// Shows `text` in a status box: grey as the form sets it, dark red when
// something failed.
void SetStatusText(QLineEdit* box, const QString& text, bool failure);

} // namespace ardune
