// SPDX-License-Identifier: MIT
#include "ui/connect_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ardune {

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
