// SPDX-License-Identifier: MIT
#include "chart_frame.h"

#include "channel_pages.h"
#include "form_layout.h"

#include <QCheckBox>
#include <qcustomplot.h>

namespace ardune {

ChartFrame::ChartFrame(QWidget* parent) : QGroupBox(parent)
{
    setObjectName(QLatin1String(layout::Frame1.name));
    setFont(WindowFont(9.75, true));

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QLatin1String(layout::MSChart1.name));
    plot_->setGeometry(layout::PxRect(layout::MSChart1));
    plot_->setToolTip(QStringLiteral("graphical value"));
    plot_->setBackground(QColor(240, 240, 240));
    plot_->setFont(WindowFont());

    barCheck_ = new QCheckBox(QStringLiteral("B"), this);
    barCheck_->setObjectName(QLatin1String(layout::Check1.name));
    barCheck_->setGeometry(layout::PxRect(layout::Check1));
    barCheck_->setFont(WindowFont());
    barCheck_->setChecked(true);
    // The box is only 25 pixels wide: keep the "B" beside the indicator.
    barCheck_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    barCheck_->raise();
}

} // namespace ardune
