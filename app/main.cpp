// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardune Telemetry Decoder"));
    ardune::MainWindow window;
    window.show();
    return QApplication::exec();
}
