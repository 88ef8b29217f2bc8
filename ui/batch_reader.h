// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/load_summary.h"
#include "core/window_hooks.h"

#include <QObject>
#include <QStringList>

#include <optional>

class QWidget;

namespace ardune {

// Reads a batch of input files into the store one after another, any kind
// of input recognised per file, letting the window's events run before each
// file; and takes the files dropped on the window as a batch of their own.
class BatchReader : public QObject {
    Q_OBJECT
public:
    // `dropTarget`: the window that accepts dropped files; also the parent.
    BatchReader(DecoderState& state, WindowHooks& hooks, QWidget* dropTarget);

    // A batch is being read (a second load from inside its events waits).
    bool reading() const { return reading_; }
    // Ends a read in progress before its next file, and refuses later ones:
    // the program is ending.
    void Stop() { stopped_ = true; }

    // Reads every file of `batch`, setting InputPath to each in turn. The
    // summary of the whole load; nothing when stopped or the batch is empty.
    std::optional<LoadSummary> Read(const QStringList& batch);

signals:
    // Before a file is read: the window shows its path.
    void fileStarted(const QString& path);
    // After a file was read: the window shows what it holds.
    void fileRead();
    // Files dropped on the window, once the drop has ended (so that the
    // dragging program is not kept waiting).
    void filesDropped(const QStringList& files);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DecoderState& state_;
    WindowHooks& hooks_;
    bool reading_ = false;
    bool stopped_ = false;
};

} // namespace ardune
