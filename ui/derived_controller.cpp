// SPDX-License-Identifier: MIT
#include "ui/derived_controller.h"

#include "core/passes.h"
#include "ui/file_dialogs.h"
#include "ui/viewer_settings.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>

#include <utility>

namespace ardune {
DerivedController::DerivedController(DecoderState& state, QWidget* window)
    : QObject(window), state_(state), window_(window), file_(new WatchedFile(this)), dialog_(RunOpenDerivedDialog),
      live_(std::make_unique<DerivedStream>(derived_, passGap_))
{
    // Every change the watched file reports leads to a full read.
    connect(file_, &WatchedFile::changed, this, &DerivedController::read);
}

DerivedController::~DerivedController() = default;

void DerivedController::OpenConfigured(const std::optional<std::string>& confPath,
                                       const std::optional<std::string>& passGap)
{
    // The gap is set before the file is opened, so any read the open triggers builds its stream
    // with it.
    if (passGap) {
        // A bad value keeps the default gap; its message waits in passGapProblem_ for the next
        // status.
        if (const std::optional<double> minutes = ParsePassGapMinutes(*passGap))
            passGap_ = *minutes;
        else
            // Named as a bad KISS_SERVER is.
            passGapProblem_ = QStringLiteral("PASS_GAP_MIN is not minutes above 0: %1 (%2 used)")
                                  .arg(QFile::decodeName(QByteArray::fromStdString(*passGap)))
                                  .arg(kDefaultPassGapMinutes);
    }
    // An empty or absent conf.ini path falls through to the remembered path, then to the default.
    QString path = confPath ? QFile::decodeName(QByteArray::fromStdString(*confPath)) : QString();
    if (path.isEmpty())
        path = RememberedDerivedPath();
    if (path.isEmpty())
        path = DefaultDerivedPath();
    file_->Open(path);
}

void DerivedController::OpenDerivedFile()
{
    const QString chosen = dialog_(window_, file_->path());
    // An empty result means the dialog was cancelled: the open file and the remembered path stay
    // as they are.
    if (chosen.isEmpty())
        return;
    RememberDerivedPath(chosen);
    file_->Open(chosen);
}

void DerivedController::read()
{
    // A missing file gives an empty DerivedFile, so the list holds only the base channels.
    derived_ = file_->fileFound() ? ReadDerivedFile(QFile::encodeName(file_->path()).toStdString()) : DerivedFile{};
    list_ = ChannelListOf(derived_);
    // A fresh stream on every read keeps old channel definitions from feeding into new values.
    live_ = std::make_unique<DerivedStream>(derived_, passGap_);

    QStringList said;
    statusFailure_ = false;
    if (!passGapProblem_.isEmpty()) {
        // The gap problem is said once; exchange clears it, so later reads no longer repeat it.
        said << std::exchange(passGapProblem_, QString());
        statusFailure_ = true;
    }
    if (file_->fileFound()) {
        const QString path = file_->path();
        if (!derived_.error.empty()) {
            said << QStringLiteral("derived channels not read: ") + QString::fromStdString(derived_.error);
            statusFailure_ = true;
        } else {
            const auto n = static_cast<int>(derived_.channels.size());
            said << QStringLiteral("%1 derived %2 from %3").arg(n).arg(n == 1 ? "channel" : "channels").arg(path);
        }
        for (const std::string& problem : derived_.problems) {
            said << QString::fromStdString(problem);
            statusFailure_ = true;
        }
    } else if (std::exchange(fileSeen_, false)) {
        said << QStringLiteral("no derived channels: ") + file_->path() + QStringLiteral(" is gone");
        statusFailure_ = true;
    }
    fileSeen_ = fileSeen_ || file_->fileFound();
    // For example: "3 derived channels from /x/derived.conf; <problem>".
    statusText_ = said.join(QStringLiteral("; "));
    ComputeStore();
    emit changed();
}

void DerivedController::ComputeStore()
{
    // One stream for the store and the live records: a file read again
    // while live goes on from the store's newest record.
    live_->Reset();
    // Records are numbered 1 to Count(); entry 0 is never fed.
    for (int n = 1; n <= state_.Count(); ++n) {
        live_->Feed(state_.Records[static_cast<std::size_t>(n)]); // sets every derived slot
    }
}

void DerivedController::StartLive()
{
    live_->Reset();
}

void DerivedController::FeedNewest()
{
    // An empty store has no newest record to feed.
    if (state_.Count() == 0)
        return;
    live_->Feed(state_.Records[static_cast<std::size_t>(state_.Count())]);
}

QString RunOpenDerivedDialog(QWidget* parent, const QString& current)
{
    return RunOpenFollowedFileDialog(parent, QStringLiteral("Open Derived Channels File"),
                                     QStringLiteral("Derived channels files (*.conf *.txt)"), current);
}

QString DefaultDerivedPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ardune/derived.conf");
}

} // namespace ardune
