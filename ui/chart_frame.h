// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>

class QCheckBox;
class QCustomPlot;

namespace ardune {

// The chart frame Frame1: its caption names the selected channel; it holds
// the chart MSChart1 and, in front of the chart's lower right corner, the
// bar/line check box Check1 ("B").
class ChartFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit ChartFrame(QWidget* parent = nullptr);

    QCustomPlot* plot() const { return plot_; }
    QCheckBox* barCheck() const { return barCheck_; }

private:
    QCustomPlot* plot_ = nullptr;
    QCheckBox* barCheck_ = nullptr;
};

} // namespace ardune
