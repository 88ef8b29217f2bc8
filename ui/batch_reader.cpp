// SPDX-License-Identifier: MIT
#include "ui/batch_reader.h"

#include "core/input_decoder.h"
#include "ui/batch_loader.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QWidget>

namespace ardune {

// The window becomes the reader's parent, so it is deleted with the window. Drops must be turned
// on for the window to receive drag events at all, and the filter then sees them before the window
// does.
BatchReader::BatchReader(DecoderState& state, WindowHooks& hooks, QWidget* dropTarget)
    : QObject(dropTarget), state_(state), hooks_(hooks)
{
    dropTarget->setAcceptDrops(true);
    dropTarget->installEventFilter(this);
}

std::optional<LoadSummary> BatchReader::Read(const QStringList& batch)
{
    reading_ = true;
    LoadSummary summary;
    for (const QString& path : batch) { // the count is taken once
        state_.InputPath = QFile::encodeName(path).toStdString();
        emit fileStarted(path);
        // Lets the window repaint and handle input before each file. A Stop() made by those events
        // is caught on the next line; a second load that they start sees reading() still true.
        QCoreApplication::processEvents();
        if (stopped_)
            break; // "Exit", or the last window closed, while the events ran: end now
        summary.AddFile(state_.InputPath, DecodeInputFile(state_, hooks_, state_.InputPath));
        emit fileRead();
    }
    reading_ = false;
    // The record count is taken from the store once, after every file has been read.
    if (stopped_ || batch.isEmpty())
        return std::nullopt;
    summary.records = static_cast<std::uint64_t>(state_.Count());
    return summary;
}

bool BatchReader::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Only a drag that carries local files, while no batch is being read, is accepted.
        // Returning true hides every drag-enter from the window, accepted or not.
        if (!reading_ && !DroppedFiles(enter->mimeData()).isEmpty())
            enter->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = DroppedFiles(drop->mimeData());
        if (!reading_ && !files.isEmpty()) {
            drop->acceptProposedAction();
            // The queued call emits filesDropped after the drop event has returned. The file list
            // is captured by value, so the slot gets its own copy.
            QMetaObject::invokeMethod(
                this, [this, files] { emit filesDropped(files); }, Qt::QueuedConnection);
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ardune
