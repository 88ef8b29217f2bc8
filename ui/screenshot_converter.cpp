// SPDX-License-Identifier: MIT
#include "ui/screenshot_converter.h"

#include <QFileInfo>
#include <QProcess>

namespace ardune {

// The bitmap path is the only part that varies and comes last, after the fixed options;
// QProcess::start receives the list as separate arguments.
QStringList ScreenshotConverter::Arguments(const QString& bitmapPath)
{
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-transpcolor"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("240"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            bitmapPath};
}

ScreenshotConverter::ScreenshotConverter(const QString& program, const QString& bitmapPath, const QString& pngPath,
                                         QObject* parent)
    : QObject(parent), program_(program), bitmapPath_(bitmapPath), pngPath_(pngPath)
{}

void ScreenshotConverter::Start()
{
    // Parented to this converter, so the process is destroyed with it once deleteLater has run.
    auto* process = new QProcess(this);
    // Only FailedToStart is acted on here: for that error QProcess emits no finished(), so without
    // this the converter would never report or delete itself.
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in finished()
        emit notStarted();
        deleteLater();
    });
    connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
        // Success needs all three: a normal exit, status 0 and the PNG actually on disk. A zero
        // exit that wrote no file still counts as a failure.
        if (status == QProcess::NormalExit && exitCode == 0 && QFileInfo::exists(pngPath_)) {
            emit converted(pngPath_);
        } else {
            // Standard error is read only here, after the end. For example, "warning\nerror: bad
            // file\n" gives the reason "error: bad file".
            const QStringList said =
                QString::fromLocal8Bit(process->readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QString reason = said.isEmpty() ? QString() : said.last().trimmed();
            if (reason.isEmpty()) {
                // Checked in this order: a crash first, then a non-zero exit status, then a
                // missing PNG.
                reason = status != QProcess::NormalExit ? QStringLiteral("the converter crashed")
                         : exitCode != 0 ? QStringLiteral("the converter ended with exit status %1").arg(exitCode)
                                         : QStringLiteral("the converter wrote no PNG");
            }
            emit conversionFailed(pngPath_, reason);
        }
        deleteLater();
    });
    // Only standard output is forwarded to this program's own. Standard error stays buffered for
    // readAllStandardError in the finished handler.
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel); // its messages give the reason
    // With input from the null device, the converter meets end of input at once instead of waiting
    // on this program.
    process->setStandardInputFile(QProcess::nullDevice());
    // Starting is asynchronous: Start returns at once, and the outcome arrives later through the
    // signals.
    process->start(program_, Arguments(bitmapPath_));
}

} // namespace ardune
