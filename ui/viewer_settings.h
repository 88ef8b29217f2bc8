// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>

#include <vector>

#include <memory>

class QSettings;

namespace ardune {

// The viewer's remembered settings, in the same folder as conf.ini and the
// recordings' defaults: <config>/ardune/viewer.conf, where <config> is
// $XDG_CONFIG_HOME or ~/.config.
QString ViewerSettingsPath();

// The settings file written by earlier versions, which kept the Connect
// dialog's server in <config>/Ardune/Ardune Telemetry Decoder.conf.
QString OldViewerSettingsPath();

// Opens the viewer's settings. A server remembered in the old file that the
// new one does not hold yet is carried over first, and the old file goes, so
// this happens once.
std::unique_ptr<QSettings> OpenViewerSettings();

// "Merge Frames Heard Twice" as last chosen; off until it is chosen once.
bool RememberedMergeKissCopies();
// Remembers the choice of "Merge Frames Heard Twice" for the next starts.
void RememberMergeKissCopies(bool on);

// "Keep Mission Archive" as last chosen; on until it is switched off.
bool RememberedKeepArchive();
// Remembers the choice of "Keep Mission Archive" for the next starts.
void RememberKeepArchive(bool on);

// The limits file last chosen with "Open Limits File…"; empty until then.
QString RememberedLimitsPath();
void RememberLimitsPath(const QString& path);
// The derived-channels file last opened with "Open Derived Channels File…";
// empty until then.
QString RememberedDerivedPath();
void RememberDerivedPath(const QString& path);

// The folder of the captures last opened with an open dialog; empty until then.
QString RememberedCapturesFolder();
void RememberCapturesFolder(const QString& folder);

// "Notify on Red Limits" as last chosen; on until it is switched off.
bool RememberedRedNotifications();
void RememberRedNotifications(bool on);

// The channels the mission trend charted last (channel numbers, in the order
// they were chosen); none at first.
std::vector<int> RememberedTrendChannels();
void RememberTrendChannels(const std::vector<int>& channels);

// What a plot window was last left with: the slots of its channels
// (TelemetryRecord::Value, derived ones too) and its size. `window` names
// it ("xy", "overlay"); a window never shown gets none and an invalid size.
struct PlotWindowMemory {
    std::vector<int> channels;
    QSize size;
};
PlotWindowMemory RememberedPlotWindow(const QString& window);
void RememberPlotWindow(const QString& window, const PlotWindowMemory& memory);

} // namespace ardune
