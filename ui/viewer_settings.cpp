// SPDX-License-Identifier: MIT
#include "ui/viewer_settings.h"

#include "core/decoder_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ardune {
namespace {

// The old file's group holding the Connect dialog's server; it is copied key by key into the same
// group of the new file.
const QString kServerGroup = QStringLiteral("kissServer");
const QString kMergeKey = QStringLiteral("load/mergeKissCopies");
const QString kArchiveKey = QStringLiteral("archive/keep");
const QString kLimitsPathKey = QStringLiteral("limits/path");
const QString kDerivedPathKey = QStringLiteral("derived/path");
const QString kRedNotifyKey = QStringLiteral("limits/notifyRed");
const QString kTrendChannelsKey = QStringLiteral("trend/channels");
const QString kCapturesFolderKey = QStringLiteral("open/folder");

QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void CarryOverOldSettings(QSettings& settings)
{
    const QString oldPath = OldViewerSettingsPath();
    // With no old file there is nothing to carry over, so each later open returns here at once.
    if (!QFileInfo(oldPath).isFile())
        return;
    QSettings old(oldPath, QSettings::IniFormat);
    old.beginGroup(kServerGroup);
    settings.beginGroup(kServerGroup);
    for (const QString& key : old.childKeys()) {
        if (!settings.contains(key)) // a server chosen since stays
            settings.setValue(key, old.value(key));
    }
    settings.endGroup();
    // The new file is written and its status checked before anything is taken from the old file,
    // so a failed write loses no server.
    settings.sync();
    old.endGroup();
    if (settings.status() != QSettings::NoError)
        return; // the old file stays for the next run
    // Only the server group leaves the old file; other groups in it stay, and the file goes only
    // when no key is left.
    old.remove(kServerGroup);
    old.sync();
    if (old.allKeys().isEmpty()) {
        QFile::remove(oldPath);
        QDir().rmdir(QFileInfo(oldPath).path()); // only when nothing else is in it
    }
}

} // namespace

QString ViewerSettingsPath()
{
    return ConfigFolder() + QStringLiteral("/ardune/viewer.conf");
}

QString OldViewerSettingsPath()
{
    return ConfigFolder() + QStringLiteral("/Ardune/Ardune Telemetry Decoder.conf");
}

std::unique_ptr<QSettings> OpenViewerSettings()
{
    // A new QSettings is made on each call, and the carry-over runs each time but does nothing
    // once the old file is gone.
    auto settings = std::make_unique<QSettings>(ViewerSettingsPath(), QSettings::IniFormat);
    CarryOverOldSettings(*settings);
    return settings;
}

bool RememberedMergeKissCopies()
{
    return OpenViewerSettings()->value(kMergeKey, false).toBool();
}

void RememberMergeKissCopies(bool on)
{
    // The temporary settings object is destroyed at the end of the statement, and QSettings writes
    // its changes then, so each Remember call is on disk when it returns.
    OpenViewerSettings()->setValue(kMergeKey, on);
}

bool RememberedKeepArchive()
{
    return OpenViewerSettings()->value(kArchiveKey, true).toBool();
}

void RememberKeepArchive(bool on)
{
    OpenViewerSettings()->setValue(kArchiveKey, on);
}

QString RememberedLimitsPath()
{
    return OpenViewerSettings()->value(kLimitsPathKey).toString();
}

void RememberLimitsPath(const QString& path)
{
    OpenViewerSettings()->setValue(kLimitsPathKey, path);
}

QString RememberedDerivedPath()
{
    return OpenViewerSettings()->value(kDerivedPathKey).toString();
}

void RememberDerivedPath(const QString& path)
{
    OpenViewerSettings()->setValue(kDerivedPathKey, path);
}

QString RememberedCapturesFolder()
{
    return OpenViewerSettings()->value(kCapturesFolderKey).toString();
}

void RememberCapturesFolder(const QString& folder)
{
    OpenViewerSettings()->setValue(kCapturesFolderKey, folder);
}

bool RememberedRedNotifications()
{
    return OpenViewerSettings()->value(kRedNotifyKey, true).toBool();
}

void RememberRedNotifications(bool on)
{
    OpenViewerSettings()->setValue(kRedNotifyKey, on);
}

std::vector<int> RememberedTrendChannels()
{
    std::vector<int> channels;
    // The channels are stored as one space-separated string, e.g. "3 12 7", and SkipEmptyParts
    // ignores doubled spaces.
    const QStringList stored =
        OpenViewerSettings()->value(kTrendChannelsKey).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& text : stored) {
        bool ok = false;
        // Entries that are not numbers or are out of range are dropped: "3 x -1 7" gives {3, 7}
        // when both are below kAllChannelCount.
        const int channel = text.toInt(&ok);
        // The 100 and the derived slots (charted when the file has them).
        if (ok && channel >= 0 && channel < kAllChannelCount)
            channels.push_back(channel);
    }
    return channels;
}

void RememberTrendChannels(const std::vector<int>& channels)
{
    QStringList texts;
    for (const int channel : channels)
        texts << QString::number(channel);
    // Written in the order given, which the reading keeps.
    OpenViewerSettings()->setValue(kTrendChannelsKey, texts.join(QLatin1Char(' ')));
}

PlotWindowMemory RememberedPlotWindow(const QString& window)
{
    // One settings object serves both of the window's keys.
    const std::unique_ptr<QSettings> settings = OpenViewerSettings();
    PlotWindowMemory memory;
    // The keys sit under the window's name, e.g. "xy/channels" and "xy/size", and the channels are
    // parsed as the trend's are.
    const QStringList stored =
        settings->value(window + QStringLiteral("/channels")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& text : stored) {
        bool ok = false;
        const int slot = text.toInt(&ok);
        if (ok && slot >= 0 && slot < kAllChannelCount)
            memory.channels.push_back(slot);
    }
    // A missing key gives an invalid QSize, as for a window never shown.
    memory.size = settings->value(window + QStringLiteral("/size")).toSize();
    return memory;
}

void RememberPlotWindow(const QString& window, const PlotWindowMemory& memory)
{
    QStringList texts;
    for (const int slot : memory.channels)
        texts << QString::number(slot);
    const std::unique_ptr<QSettings> settings = OpenViewerSettings();
    settings->setValue(window + QStringLiteral("/channels"), texts.join(QLatin1Char(' ')));
    // An invalid size leaves the size stored before as it is, so the window keeps its last
    // remembered size.
    if (memory.size.isValid())
        settings->setValue(window + QStringLiteral("/size"), memory.size);
}

} // namespace ardune
