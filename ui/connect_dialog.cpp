// SPDX-License-Identifier: MIT
#include "ui/connect_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

namespace ardune {
namespace {

// The width a title bar needs for `title`: the text in the bold font title
// bars use, the window icon and three buttons, each about as wide as the bar
// is high, and the frame at either side.
int TitleBarWidth(const QWidget& dialog, const QString& title)
{
    QFont bold = dialog.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int button = metrics.height() + 6;
    const int frame = dialog.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return metrics.horizontalAdvance(title) + 4 * button + 2 * frame + 2 * button / 2;
}

} // namespace

std::optional<live::HostPort> RunConnectDialog(QWidget* parent, const live::HostPort& initial)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ConnectDialog"));
    dialog.setWindowTitle(QStringLiteral("Connect to KISS Server"));
    auto* host = new QLineEdit(initial.host, &dialog);
    host->setObjectName(QStringLiteral("KissHost"));
    auto* port = new QSpinBox(&dialog);
    port->setObjectName(QStringLiteral("KissPort"));
    port->setRange(1, 65535);
    port->setValue(initial.port);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Host:"), host);
    form->addRow(QStringLiteral("Port:"), port);
    form->addRow(buttons);
    dialog.setMinimumWidth(TitleBarWidth(dialog, dialog.windowTitle())); // the whole title shows
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto update = [&] { buttons->button(QDialogButtonBox::Ok)->setEnabled(!host->text().trimmed().isEmpty()); };
    QObject::connect(host, &QLineEdit::textChanged, &dialog, update);
    update();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return live::HostPort{host->text().trimmed(), static_cast<quint16>(port->value())};
}

} // namespace ardune
