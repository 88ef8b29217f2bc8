// SPDX-License-Identifier: MIT
#include "live/recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace ardune::live {
namespace {

constexpr std::uint64_t kMegabyte = 1000 * 1000;

std::string Local(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QString FromLocal(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

} // namespace

std::optional<DiskSpace> StatvfsFreeSpace(const std::string& folder)
{
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    return DiskSpace{std::uint64_t(fs.f_bavail) * fs.f_frsize, std::uint64_t(fs.f_blocks) * fs.f_frsize};
}

std::uint64_t StopRecordingBelow(std::uint64_t totalBytes)
{
    return std::min(totalBytes / 50, 500 * kMegabyte);
}

std::uint64_t ResumeRecordingAbove(std::uint64_t totalBytes)
{
    return StopRecordingBelow(totalBytes) + std::min(totalBytes / 100, 100 * kMegabyte);
}

bool MakeFolders(const QString& folder, QString& error)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    QString made;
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
    End();
    makePath_ = std::move(makePath);
    path_ = makePath_ ? makePath_() : QString();
    newFileDue_ = false;
    diskFull_ = false;
    error_.clear();
}

void Recorder::Write(std::span<const std::uint8_t> frame)
{
    if (!makePath_ || diskFull_)
        return;
    if (!file_.IsOpen() && !Open()) // first frame, or a retry after a failure
        return;
    std::string error;
    if (!file_.WriteFrame(frame, error)) {
        SetError(FromLocal(error));
        return;
    }
    SetError(QString());
}

bool Recorder::Open()
{
    if (newFileDue_) {
        path_ = makePath_();
        newFileDue_ = false;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    QString error;
    if (!MakeFolders(folder, error)) {
        SetError(error);
        return false;
    }
    if (LowOnSpace(folder))
        return false;
    std::string reason;
    if (!file_.Open(Local(path_), reason)) {
        SetError(FromLocal(reason));
        return false;
    }
    return true;
}

bool Recorder::LowOnSpace(const QString& folder)
{
    const std::optional<DiskSpace> space = probe_(Local(folder));
    if (!space || space->freeBytes >= StopRecordingBelow(space->totalBytes))
        return false;
    file_.Close(); // whole, every frame written so far
    diskFull_ = true;
    newFileDue_ = true;
    SetError(QStringLiteral("disk nearly full (%1: %2 MB free)").arg(folder).arg(space->freeBytes / kMegabyte));
    return true;
}

bool Recorder::SpaceBack()
{
    const std::optional<DiskSpace> space = probe_(Local(QFileInfo(path_).absolutePath()));
    return !space || space->freeBytes > ResumeRecordingAbove(space->totalBytes);
}

void Recorder::Check()
{
    if (diskFull_) {
        if (SpaceBack()) {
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
    LowOnSpace(QFileInfo(path_).absolutePath());
}

void Recorder::ReplaceRemovedFile()
{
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
