// SPDX-License-Identifier: MIT
#include "ui/batch_loader.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardune Telemetry Decoder"));
    // Our settings live in ~/.config/ardune (ui/viewer_settings.h), beside conf.ini.
    QApplication::setOrganizationName(QStringLiteral("ardune"));
    ardune::MainWindow window;
    window.show();
    // Files on the command line (a file manager's "Open with") load as one
    // batch once the window is up.
    const QStringList files = ardune::CommandLineFiles(QApplication::arguments());
    QTimer::singleShot(0, &window, [&window, files] { window.OpenFiles(files); });
    return QApplication::exec();
}
