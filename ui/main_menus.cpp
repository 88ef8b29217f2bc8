// SPDX-License-Identifier: MIT
#include "ui/main_menus.h"

#include "ui/archive_controller.h"
#include "ui/derived_controller.h"
#include "ui/limits_controller.h"
#include "ui/live_session.h"
#include "ui/main_window.h"
#include "ui/report/report_controller.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>

namespace ardune {
namespace {

// Adds an action named `name` (the control's name) that calls `command` of `receiver`.
template <typename Receiver, typename Command>
QAction* AddCommand(QWidget* owner, Receiver& receiver, const QString& text, const char* name, Command command)
{
    // The action is parented to `owner`, so it is destroyed with the menu or bar that holds it;
    // addAction puts it at the end of that widget's entries.
    auto* action = new QAction(text, owner);
    // The object name is the action's handle for findChild; the returned pointer is the only other
    // one.
    action->setObjectName(QLatin1String(name));
    owner->addAction(action);
    // `receiver` is the connection's context, so the connection ends if the receiver is destroyed
    // first; commands without a parameter simply ignore triggered's bool.
    QObject::connect(action, &QAction::triggered, &receiver, command);
    return action;
}

// Adds a checkable action named `name`, checked as `checked`, whose changes
// go to `setter` of `receiver`.
template <typename Receiver, typename Setter>
QAction* AddToggle(QMenu* menu, Receiver& receiver, const QString& text, const char* name, bool checked, Setter setter)
{
    auto* toggle = new QAction(text, menu);
    toggle->setObjectName(QLatin1String(name));
    toggle->setCheckable(true);
    // Checked before the connection exists, so this first state never reaches `setter`.
    toggle->setChecked(checked);
    menu->addAction(toggle);
    // toggled fires on every change of the check, including setChecked from code, so code that
    // only mirrors a state into the check must block the action's signals or `setter` is called
    // back.
    QObject::connect(toggle, &QAction::toggled, &receiver, setter);
    return toggle;
}

void BuildFileMenu(MainWindow& window, QMenuBar* bar)
{
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    AddCommand(file, window, QStringLiteral("Open Kiss File"), "MnuOpenKissFile", &MainWindow::LoadKissFiles)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    AddCommand(file, window, QStringLiteral("Open SatNOGS CSV"), "MnuOpenCSV", &MainWindow::LoadSatnogsFiles);
    AddCommand(file, window, QStringLiteral("Connect to KISS Server\u2026"), "MnuConnectKiss",
               &MainWindow::ConnectToKissServer);
    QAction* disconnect = AddCommand(file, window, QStringLiteral("Disconnect"), "MnuDisconnectKiss",
                                     &MainWindow::DisconnectFromKissServer);
    // Disabled at first: no connection can be active while the menus are being built.
    disconnect->setEnabled(false);
    LiveSession* session = window.liveSession();
    // The action is enabled or disabled again on every status change of the client, so it always
    // matches isActive at that moment. Because the action is the context, the connection ends with
    // the action.
    QObject::connect(&session->client(), &live::KissClient::statusChanged, disconnect,
                     [session, disconnect] { disconnect->setEnabled(session->isActive()); });
    AddCommand(file, *window.limits(), QStringLiteral("Open Limits File\u2026"), "MnuOpenLimits",
               &LimitsController::OpenLimitsFile);
    AddCommand(file, *window.derived(), QStringLiteral("Open Derived Channels File\u2026"), "MnuOpenDerived",
               &DerivedController::OpenDerivedFile);
    // Checked as the window has it; a change is the window's for the next load.
    AddToggle(file, window, QStringLiteral("Merge Frames Heard Twice"), "MnuMergeCopies", window.mergeKissCopies(),
              &MainWindow::SetMergeKissCopies);
    // Checked while files and frames go into the archive.
    ArchiveController& archive = *window.archive();
    // The initial check is taken from the archive as configured at this point.
    QAction* keep = AddToggle(file, archive, QStringLiteral("Keep Mission Archive"), "MnuArchive",
                              archive.keepArchive(), &ArchiveController::SetKeepArchive);
    // When the archive reports what it now keeps, the check follows. The blocker silences the
    // action for the lambda's scope, so the change is not sent back to SetKeepArchive as if the
    // user had clicked it.
    QObject::connect(&archive, &ArchiveController::keepArchiveShown, keep, [keep](bool on) {
        const QSignalBlocker quiet(keep);
        keep->setChecked(on);
    });
    // What the "S" button does, also while the button is hidden.
    AddCommand(file, window, QStringLiteral("Save Screenshot"), "MnuSaveScreenshot", &MainWindow::TakeScreenshot)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // Exit calls the window's ExitProgram, not a plain close.
    AddCommand(file, window, QStringLiteral("Exit"), "MenuFileExit", &MainWindow::ExitProgram);
}

} // namespace

void AddLimitMenuEntries(MainWindow& window, LimitsController& limits)
{
    // The Record menu is found by object name. Without a child named MnuRecord, nothing is added,
    // so that menu must exist before this call.
    auto* record = window.findChild<QMenu*>(QStringLiteral("MnuRecord"));
    if (!record)
        return;
    // A separator goes first, so each Add…MenuEntries call forms its own group in the order the
    // calls are made.
    record->addSeparator();
    AddCommand(record, limits, QStringLiteral("Limit Events\u2026"), "MnuLimitEvents",
               &LimitsController::ShowEventsWindow);
    AddToggle(record, limits, QStringLiteral("Notify on Red Limits"), "MnuNotifyRedLimits", limits.notifyOnRed(),
              &LimitsController::SetNotifyOnRed);
}

void AddReportMenuEntries(MainWindow& window, ReportController& reports)
{
    // Same lookup as for the limits entries: no Record menu means no entry.
    auto* record = window.findChild<QMenu*>(QStringLiteral("MnuRecord"));
    if (!record)
        return;
    record->addSeparator();
    AddCommand(record, reports, QStringLiteral("Write Pass Reports\u2026"), "MnuWritePassReports",
               &ReportController::WriteStoreReports);
}

void AddPlotMenuEntries(MainWindow& window)
{
    // Same lookup. Both plot commands go to the window, which sets the pass gap before showing the
    // plot.
    auto* record = window.findChild<QMenu*>(QStringLiteral("MnuRecord"));
    if (!record)
        return;
    record->addSeparator();
    AddCommand(record, window, QStringLiteral("X-Y Plot\u2026"), "MnuXyPlot", &MainWindow::ShowXyPlot);
    AddCommand(record, window, QStringLiteral("Overlay Passes\u2026"), "MnuOverlayPasses",
               &MainWindow::ShowPassOverlay);
}

void BuildMainMenus(MainWindow& window)
{
    // The menus appear on the bar in the order they are added: File, TLM File, Archive, then Info.
    QMenuBar* bar = window.menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    BuildFileMenu(window, bar);

    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    // Each export has two entries: one writes to the place the export picks itself, the "As…" one
    // lets the user choose.
    AddCommand(tlm, window, QStringLiteral("Write CSV File"), "WriteCSVFile", &MainWindow::WriteCsvExport);
    AddCommand(tlm, window, QStringLiteral("Write TLM File"), "WriteTLMFile", &MainWindow::WriteTlmExport);
    AddCommand(tlm, window, QStringLiteral("Write CSV File As\u2026"), "WriteCSVFileAs", &MainWindow::WriteCsvExportAs);
    AddCommand(tlm, window, QStringLiteral("Write TLM File As\u2026"), "WriteTLMFileAs", &MainWindow::WriteTlmExportAs);

    // The mission archive's windows; "Keep Mission Archive" stays in File.
    QMenu* archive = bar->addMenu(QStringLiteral("Archive"));
    archive->setObjectName(QStringLiteral("MnuArchiveWindows"));
    // Ctrl+T opens the mission trend from anywhere in the window.
    AddCommand(archive, *window.archive(), QStringLiteral("Mission Trend\u2026"), "MnuMissionTrend",
               &ArchiveController::ShowMissionTrend)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    AddCommand(archive, *window.archive(), QStringLiteral("Sources\u2026"), "MnuArchiveSources",
               &ArchiveController::ShowSources);

    // "Info" is a command on the menu bar itself.
    AddCommand(bar, window, QStringLiteral("Info"), "MnuInfo", &MainWindow::ShowInfo);
}

} // namespace ardune
