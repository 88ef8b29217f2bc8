// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardune Telemetry Decoder"));
    QApplication::setOrganizationName(QStringLiteral("Ardune")); // where QSettings keeps the KISS server
    ardune::MainWindow window;
    window.show();
    return QApplication::exec();
}
