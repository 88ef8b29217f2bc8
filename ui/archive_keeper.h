// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archive.h"
#include "core/frame_facts.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace ardune {

class ArchiveQueue;

// Puts what the viewer reads and receives into the mission archive on a
// thread of its own: the window's thread only queues (a file's path, or a
// received frame with its reception) and never waits for the database. The
// archive is opened with the first thing that goes in; one that cannot be
// opened is said once (failed) and nothing goes in until the path changes
// or the keeper is switched on again.
class ArchiveKeeper : public QObject {
    Q_OBJECT
public:
    // What Exit waits at most for the queue before dropping what is left.
    static constexpr std::chrono::milliseconds kFinishTime{5000};

    explicit ArchiveKeeper(QObject* parent = nullptr);
    // Finish(kFinishTime) unless that was done.
    ~ArchiveKeeper() override;

    // The archive's file; the next thing queued goes there.
    void setPath(const std::string& path);
    std::string path() const;
    // Off: nothing is queued (what is queued still goes in). On again: an
    // archive that could not be opened is tried again.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // Queues a file the window has read (any kind of input); its full path
    // is its source.
    void AddFile(const std::string& path);
    // Queues a received frame with its reception; timestamp frames (their
    // time goes with the frames after them) and frames that are not valid
    // are left out here already.
    void AddFrame(const HandledFrame& frame);

    // Waits until everything queued is in, at most `limit`; then drops what
    // is left and ends the thread (an import still running is left to end
    // with the program: its transaction is not committed). Returns the
    // number of imports dropped. Nothing is queued afterwards.
    int Finish(std::chrono::milliseconds limit = kFinishTime);
    // Whether everything queued so far is in (or refused) within `limit`.
    bool WaitIdle(std::chrono::milliseconds limit);
    // The last problem with the archive itself; empty when none.
    QString lastError() const;

signals:
    // The archive could not be opened or written: the text names the file
    // and the reason.
    void failed(const QString& message);

private:
    // Shared with the worker, which keeps it while it runs (also after
    // Finish gave up on it).
    std::shared_ptr<ArchiveQueue> queue_;
    std::thread worker_;
    bool enabled_ = true;
    bool finished_ = false;
};

} // namespace ardune
