// SPDX-License-Identifier: MIT
#include "ui/batch_loader.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

const char* const kHelp = R"(usage: ardune-viewer [FILE...]
       ardune-viewer --help | --version

Shows, charts and exports the housekeeping telemetry of the Ardune CubeSat.
The files given (KISS captures *.kss, SatNOGS DB frame exports, SatNOGS
station frame files; a folder gives the captures in it) load at start as one
batch; without files the window starts empty.

  --help      show this text and exit
  --version   show the version and exit

The menus, the mission archive, limits and conf.ini: man ardune-viewer.
)";

// The answer to --help or --version, given before Qt looks for a display, so
// that both work on a terminal without one; nothing when neither is asked for.
std::optional<int> AnswerInfoOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ardune-viewer %s\n", ARDUNE_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = AnswerInfoOption(argc, argv))
        return std::fflush(stdout) == 0 ? *status : 1;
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
