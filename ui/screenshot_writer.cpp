// SPDX-License-Identifier: MIT
#include "ui/screenshot_writer.h"

#include "output/export_files.h"
#include "output/file_places.h"
#include "ui/install_layout.h"
#include "ui/screenshot_converter.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ardune {
namespace {

// Turns file-system bytes back into a QString with QFile::decodeName, the reverse of the
// encodeName in setProgramFolder.
QString Shown(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Saves the bitmap, replacing a file of that name; on failure `reason` says
// why, in the system's words where it gives them. A failed write leaves no
// partial bitmap for the converter.
bool SaveBitmap(const QPixmap& picture, const std::string& path, QString& reason)
{
    // The BMP is encoded in memory first, so nothing on disk is touched when encoding fails.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) {
        reason = QStringLiteral("the bitmap could not be made");
        return false;
    }
    std::string error;
    if (ReplaceFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error))
        return true;
    // ReplaceFile's error text is taken as local 8-bit text.
    reason = QString::fromLocal8Bit(error);
    return false;
}

} // namespace

ScreenshotWriter::ScreenshotWriter(QWidget* client, QObject* parent) : QObject(parent), client_(client)
{
    // The picture is sized now, before any resize event arrives. The event filter then keeps it in
    // step with the client.
    fitToClient();
    client_->installEventFilter(this);
}

bool ScreenshotWriter::eventFilter(QObject* watched, QEvent* event)
{
    // Show as well as Resize, so the size is refreshed when the client first appears. The event is
    // always passed on unchanged.
    if (watched == client_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitToClient();
    return QObject::eventFilter(watched, event);
}

void ScreenshotWriter::setProgramFolder(const QString& programFolder)
{
    programFolder_ = programFolder;
    const InstallLayout install(programFolder);
    folder_ = QFile::encodeName(install.screenshotFolder()).toStdString();
    // Set only for an installed layout and empty otherwise, so Take creates the folder only in
    // that case.
    picturesFolder_ = install.installed() ? folder_ : std::string();
}

void ScreenshotWriter::fitToClient()
{
    // The pixmap is replaced only when the size differs; its old contents are dropped with it.
    if (picture_.size() != client_->size())
        picture_ = QPixmap(client_->size());
}

void ScreenshotWriter::Take(const std::string& inputPath, const FilesInUse& files,
                            std::initializer_list<QWidget*> leftOut)
{
    if (inputPath.empty()) {
        emit status(kNoInputFile, true);
        return;
    }
    const std::string bitmap = folder_ + BitmapName(inputPath);
    // Both the bitmap and the PNG it will become are checked before anything is hidden or written.
    // The first one in use stops the command.
    for (const std::string& path : {bitmap, PngPathFor(bitmap)}) {
        if (const QString inUse = InUseBy(path, files); !inUse.isEmpty()) {
            emit status(Shown(path) + QLatin1Char(' ') + inUse + QStringLiteral(" and was not overwritten"), true);
            return;
        }
    }
    // A hidden control with the focus would hand it to the next one, the
    // status line, which selects its text for it: the focus goes nowhere
    // while the picture is taken, and comes back afterwards.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    // One entry per control, in the order of `leftOut`, so a control that was already hidden stays
    // hidden when the states are restored below.
    std::vector<bool> hidden;
    for (QWidget* w : leftOut) {
        hidden.push_back(w->isHidden());
        if (w == focused)
            w->clearFocus();
        w->hide();
    }
    // Lets the hides take effect before grab, so the left-out controls are absent from the
    // picture.
    QCoreApplication::processEvents();
    picture_ = client_->grab(QRect(QPoint(0, 0), picture_.size())); // whole, scrolled or not
    // Only the install's default folder is created. A folder set through setFolder that no longer
    // equals it is left as it is, and the save then fails with the system's reason.
    if (!picturesFolder_.empty() && folder_ == picturesFolder_)     // a new user may have none yet
        QDir().mkpath(Shown(picturesFolder_));
    QString reason;
    const bool saved = SaveBitmap(picture_, bitmap, reason);
    emit status(Shown(bitmap) + (saved ? QStringLiteral(" saved") : QStringLiteral(" could not be saved: ") + reason),
                !saved);
    auto wasHidden = hidden.begin();
    for (QWidget* w : leftOut)
        w->setHidden(*wasHidden++);
    // The QPointer becomes null if the widget was destroyed meanwhile. Focus is given back only to
    // a widget that still exists and has not regained it.
    if (focused && !focused->hasFocus())
        focused->setFocus(Qt::OtherFocusReason);
    // The converter runs only on a bitmap that was saved; the failure has already been reported
    // otherwise.
    if (saved)
        startConverter(bitmap);
}

void ScreenshotWriter::startConverter(const std::string& bitmapPath)
{
    // The converter is looked up afresh on each call, from the folder last given to
    // setProgramFolder.
    const QString program = InstallLayout(programFolder_).converter();
    if (program.isEmpty()) {
        emit converterMissing();
        return;
    }
    const QString bitmap = Shown(bitmapPath);
    // The writer is the parent; the converter deletes itself after emitting one of its signals.
    auto* converter = new ScreenshotConverter(program, bitmap, Shown(PngPathFor(bitmapPath)), this);
    connect(converter, &ScreenshotConverter::converted, this,
            [this](const QString& path) { emit status(path + QStringLiteral(" converted and saved"), false); });
    connect(converter, &ScreenshotConverter::conversionFailed, this,
            [this, bitmap](const QString&, const QString& reason) {
                emit status(QStringLiteral("the conversion of ") + bitmap + QStringLiteral(" to PNG failed: ") + reason,
                            true);
            });
    // A program that exists but fails to start is reported the same way as a missing one.
    connect(converter, &ScreenshotConverter::notStarted, this, &ScreenshotWriter::converterMissing);
    converter->Start();
}

} // namespace ardune
