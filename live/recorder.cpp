// SPDX-License-Identifier: MIT
#include "live/recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ardune::live {
namespace {

// Decimal megabytes: StopForSpace divides free bytes by this, so 2,500,000 free bytes show as 2
// MB.
constexpr std::uint64_t kMegabyte = 1000 * 1000;

// Turns a Qt path into the local 8-bit form that mkdir, the budget and CaptureFile take; FromLocal
// turns their texts back.
std::string Local(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

} // namespace

bool MakeFolders(const QString& folder, QString& error)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString made;
    // Creates each level from the root down, so "/a/b/c" tries "/a", then "/a/b", then "/a/b/c"; a
    // level that already exists (EEXIST) is passed over, and the first other failure stops with
    // its errno text.
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        if (::mkdir(Local(made).c_str(), 0777) != 0 && errno != EEXIST) {
            error = QStringLiteral("cannot create the folder %1 (%2)")
                        .arg(made, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

Recorder::Recorder(Changed changed, Notice notice) : changed_(std::move(changed)), notice_(std::move(notice)) {}

void Recorder::Begin(PathMaker makePath)
{
    // Any recording in progress is closed first, so Begin also switches to a new maker; the
    // counters and the error then start again from zero.
    End();
    makePath_ = std::move(makePath);
    path_ = makePath_ ? makePath_() : QString();
    newFileDue_ = false;
    created_ = false;
    diskFull_ = false;
    error_.clear();
    recorded_ = notRecorded_ = 0;
    files_ = 0;
}

void Recorder::Write(std::span<const std::uint8_t> frame)
{
    // Without a maker (never begun, or begun with a null one) frames are dropped and not counted.
    if (!makePath_)
        return;
    ++notRecorded_; // until written
    // While the disk is full the frame is only counted; Check clears diskFull_ once space is back.
    if (diskFull_)
        return;
    if (!file_.IsOpen() && !Open()) // first frame, or a retry after a failure
        return;
    // A frame grows by its escapes and two FENDs at most.
    if (!budget_.Spend(2 * frame.size() + 2)) {
        // StopForSpace closes the file and marks a new file due, so the first frame after space
        // returns starts a new recording from makePath_.
        StopForSpace();
        return;
    }
    std::string error;
    // A failed write leaves this frame counted as not recorded and its reason in error(); the file
    // is retried at the next frame.
    if (!file_.WriteFrame(frame, error)) {
        SetError(FromLocal(error));
        return;
    }
    --notRecorded_;
    ++recorded_;
    // SetError calls changed_ only when the text differs, so clearing it at every frame costs no
    // callback.
    SetError(QString());
}

bool Recorder::Open()
{
    // Set after a full disk or a removed file: the next recording asks makePath_ for a fresh name
    // instead of going on in the old one.
    if (newFileDue_) {
        path_ = makePath_();
        newFileDue_ = false;
        created_ = false;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    QString error;
    if (!MakeFolders(folder, error)) {
        SetError(error);
        return false;
    }
    // The budget watches the folder the file goes in; a refresh that finds too little room stops
    // before any file is made.
    budget_.SetFolder(Local(folder));
    if (!budget_.Refresh()) {
        StopForSpace();
        return false;
    }
    std::string reason;
    if (created_ && file_.Reopen(reason))
        return true; // the same recording goes on after a failed write
    // A new file, never one that exists or a link: a taken name steps aside.
    const QString wanted = created_ ? wantedPath_ : path_;
    // When Reopen fails on a file this recording made, creation starts again from the name first
    // asked for, not from the one it stepped aside to.
    if (!file_.Create(Local(wanted), reason)) {
        SetError(FromLocal(reason));
        return false;
    }
    created_ = true;
    ++files_;
    wantedPath_ = wanted;
    // The created file may have stepped aside from the wanted name, so path_ takes the name it
    // really got.
    path_ = FromLocal(file_.Path());
    if (path_ != wanted)
        notice_(QStringLiteral("%1 exists; recording to %2").arg(wanted, path_));
    return true;
}

void Recorder::StopForSpace()
{
    file_.Close(); // whole, every frame written so far
    diskFull_ = true;
    newFileDue_ = true;
    SetError(QStringLiteral("disk nearly full (%1: %2 MB free)")
                 .arg(FromLocal(budget_.folder()))
                 .arg(budget_.freeBytes() / kMegabyte));
}

void Recorder::Check()
{
    // A full disk is only watched for returning space; otherwise a due sync comes first, then
    // whether the file is still at its path, then the free space.
    if (diskFull_) {
        if (budget_.SpaceBack()) {
            diskFull_ = false;
            SetError(QString()); // the next frame opens a new recording
        }
        return;
    }
    if (!file_.IsOpen())
        return;
    if (!file_.SyncIfDue()) {
        SetError(FromLocal(file_.SyncFailure()));
        return;
    }
    if (!file_.StillAtPath()) {
        ReplaceRemovedFile();
        return;
    }
    if (!budget_.Refresh())
        StopForSpace();
}

void Recorder::ReplaceRemovedFile()
{
    // Kept before Open replaces path_, for the notice.
    const QString removed = path_;
    file_.Close();
    newFileDue_ = true;
    if (Open())
        notice_(QStringLiteral("recording %1 was removed; recording to %2").arg(removed, path_));
    else
        notice_(QStringLiteral("recording %1 was removed; not recording: %2").arg(removed, error_));
}

void Recorder::End()
{
    // Close reports a failed final sync; its text stays in error() after End.
    if (!file_.Close())
        SetError(FromLocal(file_.SyncFailure()));
}

void Recorder::SetError(const QString& error)
{
    if (error == error_)
        return;
    error_ = error;
    changed_();
}

} // namespace ardune::live
