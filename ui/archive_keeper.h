// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archive.h"
#include "core/frame_facts.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace ardune {

class ArchiveQueue;

// What the status line says of frames that went into the archive: "N frames
// into the mission archive", or "N new frames into the mission archive, M it
// held already".
QString ArchivedFramesText(qint64 newFrames, qint64 knownFrames);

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
    // Received frames go in together, a transaction at most this often (a
    // frame after a quiet while at once): each is in the archive this long
    // after it came, at most.
    static constexpr std::chrono::milliseconds kCommitEvery{250};
    // The memory frames may take while they wait for the archive (another
    // writer holds it, the disk is full): about 200,000 frames. Beyond it
    // they are not archived (notArchived). Files wait as their paths.
    static constexpr std::size_t kWaitingBytes = 64 * 1000 * 1000;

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

    // For tests: another bound than kWaitingBytes.
    void setWaitingLimit(std::size_t bytes);
    // The recording that holds the frames received (named when some could
    // not be archived); called on the window's thread.
    void setRecordingName(std::function<std::string()> name);

    // Queues a file the window has read (any kind of input); its full path
    // is its source.
    void AddFile(const std::string& path);
    // Queues a received frame with its reception; timestamp frames (their
    // time goes with the frames after them) and frames that are not valid
    // are left out here already. While the archive cannot be written
    // (locked past the busy timeout, the disk nearly full), frames and files
    // wait and are tried again, each time after a longer pause.
    void AddFrame(const HandledFrame& frame);
    // Received frames not archived since the start: more waited than
    // kWaitingBytes.
    std::int64_t notArchivedCount() const;

    // Waits until everything queued is in, at most `limit`; then drops what
    // is left and ends the thread (an import still running is left to end
    // with the program: its transaction is not committed). What waits for a
    // locked archive or for space is tried once more, at once. Returns the
    // number of files and frames dropped. Nothing is queued afterwards.
    int Finish(std::chrono::milliseconds limit = kFinishTime);
    // Whether everything queued so far is in (or refused) within `limit`.
    bool WaitIdle(std::chrono::milliseconds limit);
    // The last problem with the archive itself; empty when none.
    QString lastError() const;

signals:
    // The archive could not be opened or written: the text names the file
    // and the reason.
    void failed(const QString& message);
    // The archive cannot be written for now (the file, the reason, what
    // waits); writable() follows once what waited is in.
    void waiting(const QString& message);
    void writable();
    // "N received frames not archived ...; import them from RECORDING", at
    // most once a second while frames are not archived.
    void notArchived(const QString& message);
    // A file queued with AddFile is in the archive: `newFrames` frames were
    // new to it, `knownFrames` it held already.
    void fileImported(const QString& path, qint64 newFrames, qint64 knownFrames);
    // Frames queued with AddFrame are in: `newFrames` were new to the
    // archive, `knownFrames` it held already.
    void framesArchived(qint64 newFrames, qint64 knownFrames);

private:
    // Shared with the worker, which keeps it while it runs (also after
    // Finish gave up on it).
    std::shared_ptr<ArchiveQueue> queue_;
    std::thread worker_;
    bool enabled_ = true;
    bool finished_ = false;
    std::function<std::string()> recordingName_;
    void SayNotArchived();

    std::int64_t notArchived_ = 0;
    std::int64_t notArchivedShown_ = 0; // the count said last
    std::chrono::steady_clock::time_point notArchivedSaid_;
    bool sayLater_ = false;
    std::size_t waitingLimit_ = kWaitingBytes;
};

} // namespace ardune
