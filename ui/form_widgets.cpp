// SPDX-License-Identifier: MIT
#include "ui/form_widgets.h"

#include "ui/channel_pages.h"

#include <QLabel>
#include <QLineEdit>

namespace ardune {

QLabel* BoldLabel(QWidget* parent, const layout::Placement& place)
{
    QLabel* label = Place(new QLabel(parent), place);
    // Point size 8.25, bold; the plain text format makes the label show any '<' or '&' as written
    // instead of reading it as markup.
    label->setFont(WindowFont(8.25, true));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* StatusBox(QWidget* parent, const layout::Placement& place, const QColor& text)
{
    QLineEdit* box = Place(new QLineEdit(parent), place);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFont(WindowFont());
    QPalette pal = box->palette();
    // Base is the box's background; Text is the colour given by the caller.
    pal.setColor(QPalette::Base, kFormGrey);
    pal.setColor(QPalette::Text, text);
    box->setPalette(pal);
    return box;
}

void SetStatusText(QLineEdit* box, const QString& text, bool failure)
{
    QPalette pal = box->palette();
    // Only the text colour changes; the grey background set by StatusBox stays.
    pal.setColor(QPalette::Text, failure ? QColor(139, 0, 0) : QColor(128, 128, 128));
    box->setPalette(pal);
    box->setText(text);
}

} // namespace ardune
