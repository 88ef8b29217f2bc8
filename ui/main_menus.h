// SPDX-License-Identifier: MIT
#pragma once

namespace ardune {

class LimitsController;
class MainWindow;
class ReportController;

// Builds the main window's menu bar: File (open (Ctrl+O), connect,
// disconnect, the checkable "Merge Frames Heard Twice" and "Keep Mission
// Archive", "Save Screenshot" (Ctrl+Shift+S, the "S" button's command),
// exit), TLM File (the exports, each also "As…" a place the user chooses)
// and the Info command, each calling the window's command; Disconnect is
// enabled while a connection is active.
void BuildMainMenus(MainWindow& window);

// The limits' entries of the Record menu: "Limit Events…" and the switch
// "Notify on Red Limits".
void AddLimitMenuEntries(MainWindow& window, LimitsController& limits);

// The reports' entry of the Record menu: "Write Pass Reports…" (the passes
// of the records on show).
void AddReportMenuEntries(MainWindow& window, ReportController& reports);
// The plot windows' entries of the Record menu: "X-Y Plot…" and "Overlay
// Passes…".
void AddPlotMenuEntries(MainWindow& window);

} // namespace ardune
