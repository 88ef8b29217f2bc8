// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/window_hooks.h"
#include "output/export_files.h"
#include "ui/batch_loader.h"
#include "ui/chart/chart_frame.h"
#include "ui/connect_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/info_window.h"
#include "ui/load_controller.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace ardune {

class ArchiveController;
class BatchReader;
class ChannelPages;
class ClientScrollArea;
class ReportController;
class ChartFrame;
class DebugLog;
class DerivedController;
class KeyState;
class LimitsController;
class LiveIndicator;
class LiveSession;
class LiveView;
class PlotsController;
class RecordNavigator;
class ScreenshotWriter;
class WindowPlacement;

// The main window Form1: coordinates the channel pages, the chart frame, the
// status row and the menus, owns the decoding state and gives the decoder its
// window hooks.
class MainWindow : public QMainWindow, public WindowHooks {
    Q_OBJECT
public:
    // `programFolder` is where conf.ini is looked for first and the default
    // screenshot folder, unless it is the bin folder of an install (see
    // InstallLayout); the folder of the executable unless a test says.
    explicit MainWindow(const QString& programFolder = QString());
    ~MainWindow() override;

    DecoderState& state() { return *state_; }
    ChannelPages* pages() const { return pages_; }
    ChartFrame* chartFrame() const { return chartFrame_; }
    // The 719 x 735 client area; it scrolls inside the window on a screen
    // too small for it.
    QWidget* clientArea() const { return clientArea_; }
    InfoWindow* infoWindow() const { return infoWindow_; }
    // The screenshot's folder and picture.
    ScreenshotWriter* screenshotWriter() const { return screenshotWriter_; }
    WindowPlacement* placement() const { return placement_; }
    // The channel selected last (its slot: 0 to 99, or a derived channel),
    // whose chart "B" draws again.
    int selectedChannel() const { return selectedChannel_; }

    // Window hooks of the decoder.
    void SetBusy(bool on) override;
    void ShowSourceCall(std::string_view call) override;
    void AppendDebugLine(std::string_view line) override;

    // Captions, units and tooltips of the channels from the channel table.
    void InitChannelLabels();

    // "Open Kiss File", "Open SatNOGS CSV" and files given on the command
    // line or dropped on the window: each a batch (see LoadController).
    void LoadKissFiles() { loads_->LoadKissFiles(); }
    void LoadSatnogsFiles() { loads_->LoadSatnogsFiles(); }
    void OpenFiles(const QStringList& files) { loads_->OpenFiles(files); }
    LoadController* loads() const { return loads_; }
    // Shows record n (1..1000) in the value boxes and the labels.
    void ShowRecord(int n);
    // The scroll bar's change: counter (channels 0 to 50) and shown record.
    void HScroll1_Change();
    // Selects a channel: frame caption, highlight, counter, chart.
    void Option1_Click(int index);
    // The bar/line box: charts the selected channel again.
    void Check1_Click() { DrawChannelChart(selectedChannel_); }
    // Charts one channel, or the x, y and z channels of a triple.
    void DrawChannelChart(int channel, Replot replot = Replot::Now);
    void DrawXyzChart(int x, int y, int z, Replot replot = Replot::Now);

    // "Write CSV File", "Write TLM File" and the "S" button. An export whose
    // default place cannot be written asks for another.
    void WriteCsvExport() { writeExport(ExportKind::Csv, ExportPlace::Default); }
    void WriteTlmExport() { writeExport(ExportKind::Tlm, ExportPlace::Default); }
    // "Write CSV File As…", "Write TLM File As…": the same exports, written
    // where the user chooses; the default names stay as they were.
    void WriteCsvExportAs() { writeExport(ExportKind::Csv, ExportPlace::Ask); }
    void WriteTlmExportAs() { writeExport(ExportKind::Tlm, ExportPlace::Ask); }
    void TakeScreenshot();

    // For tests: the dialog and the message box that LoadKissFiles uses,
    // and the decimal separator of the number texts.
    void setOpenDialog(OpenDialog dialog) { loads_->setOpenDialog(std::move(dialog)); }
    void setOpenSatnogsDialog(OpenDialog dialog) { loads_->setOpenSatnogsDialog(std::move(dialog)); }
    using MessageBoxFn = std::function<void(QMessageBox::Icon, const QString& title, const QString& text)>;
    void setMessageBox(MessageBoxFn show) { messageBox_ = std::move(show); }
    // The dialog that asks where an export goes.
    void setSaveDialog(SaveDialog dialog) { saveDialog_ = std::move(dialog); }
    void setDecimalSeparator(char separator);
    // List3: the files of the last batch, sorted.
    const QStringList& batchFiles() const { return loads_->batchFiles(); }
    // What no export, screenshot or chart may replace: the loaded captures
    // and the live recording.
    FilesInUse filesInUse() const;
    RecordNavigator* navigator() const { return recordNavigator_; }
    // Opens the Info window, or brings the open one to the front.
    void ShowInfo();
    // "Exit": closes every window and ends the program.
    void ExitProgram();
    // "Merge Frames Heard Twice": whether the next loads make the copies of
    // a frame in KISS captures one record, as they always do for station
    // exports. Remembered across starts; off until chosen.
    bool mergeKissCopies() const { return mergeKissCopies_; }
    void SetMergeKissCopies(bool on);

    // The mission archive: its keeper, its windows and "Show These Records".
    ArchiveController* archive() const { return archive_; }

    // Live reception (main_window_live.cpp). "Connect to KISS Server…" asks
    // for the server, remembers it and starts; the server's first frame
    // empties the store as a load does (the batch stays on show until then),
    // and the store keeps the newest 1000 records while connected.
    // Disconnect says in the status line what the session brought.
    void ConnectToKissServer();
    void StartLive(const live::HostPort& server);
    void DisconnectFromKissServer();
    // Shows what arrived, all at once: counter, scroll bar, record and chart
    // as shown, following the newest record unless the user scrolled away.
    void RefreshLive();
    LiveSession* liveSession() const { return liveSession_; }
    LiveIndicator* liveIndicator() const { return liveIndicator_; }
    LiveView* liveView() const { return liveView_; }
    void setConnectDialog(ConnectDialog dialog) { connectDialog_ = std::move(dialog); }

    // Limits of channels: the limits file, the events, the Limits window
    // and the alerts of red events. Value boxes and the chart show what is
    // out of limits.
    LimitsController* limits() const { return limits_; }
    // A row of the Limits window chosen: shows `record` and charts `channel`.
    void GoToLimitEvent(int record, int channel);

    // Derived channels: the derived-channels file, the channel list it
    // makes (the Derived page, the chart, the limits) and the records'
    // derived values.
    DerivedController* derived() const { return derived_; }
    // The X-Y plot and the pass overlay ("X-Y Plot…", "Overlay Passes…" in
    // the Record menu, the chart's menu and the mission trend's).
    PlotsController* plots() const { return plots_; }
    void ShowXyPlot();
    void ShowPassOverlay();
    // Shows record `record` (1..count) as the scroll bar would; nothing for
    // a record the store does not have.
    void GoToRecord(int record);

    // Pass reports: "Write Pass Reports…" and, while live, the report of
    // each pass that ended, into REPORT_PATH.
    ReportController* reports() const { return reports_; }

private:
    void buildClientArea();
    void buildStatusRow(QWidget* client);
    void connectExploring();
    void applyConfiguration(const QString& programFolder);
    void fitToRoom(const QSize& room);
    void buildLoads();
    // Ends a connection and empties the store and the boxes for a new batch.
    void startLoad();
    void refreshOnChannel5() { refreshOnChannel(5); }
    void refreshOnChannel(int channel);
    void showCounter();
    void showCounterAndRange();
    DebugLog* debugLog() const;
    void buildLiveView();
    void applyLiveConfiguration(const std::optional<std::string>& kissServer,
                                const std::optional<std::string>& recordPath);
    void redrawShownChart();
    void takeFirstFrame();
    void buildArchive();
    void buildLimits();
    void buildDerived();
    void buildReports();
    void buildPlots();
    // The derived-channels file was read (again): list, pages, limits,
    // record on show and chart with it.
    void derivedChanged();
    // The limits were read again: the record on show and the chart with them.
    void limitsChanged();
    // The archive's records of a range are in the store: shown as a load's.
    void showArchiveRecords(int chartChannel, const QString& text, const QString& leftOut);
    // After what the status line says, such as the summary of a load.
    void appendStatus(const QString& text);
    enum class ExportKind { Csv, Tlm };
    void writeExport(ExportKind kind, ExportPlace place);
    // The status line Text4: grey, or dark red for a failure.
    void showStatus(const QString& text, bool failure);

    std::unique_ptr<DecoderState> state_;
    ExportMemory exportMemory_;
    int selectedChannel_ = 0;
    QWidget* clientArea_ = nullptr;
    ClientScrollArea* scrollArea_ = nullptr;
    ChannelPages* pages_ = nullptr;
    ChartFrame* chartFrame_ = nullptr;
    QLabel* timeSpanLabel_ = nullptr;         // Label5
    QLabel* sourceCallLabel_ = nullptr;       // Label6
    QLabel* rxTimeLabel_ = nullptr;           // Label3
    QPushButton* screenshotButton_ = nullptr; // Command1
    QLineEdit* statusLine_ = nullptr;         // Text4
    QLineEdit* recordCounter_ = nullptr;      // Text2
    QScrollBar* scrollBar_ = nullptr;         // HScroll1
    QPointer<InfoWindow> infoWindow_;
    KeyState* keyState_ = nullptr;
    RecordNavigator* recordNavigator_ = nullptr;
    ScreenshotWriter* screenshotWriter_ = nullptr;
    WindowPlacement* placement_ = nullptr;
    BatchReader* batchReader_ = nullptr;
    MessageBoxFn messageBox_;
    SaveDialog saveDialog_;
    char decimalSeparator_ = '.';
    bool busy_ = false;
    bool mergeKissCopies_ = false;

    LiveSession* liveSession_ = nullptr;
    LiveIndicator* liveIndicator_ = nullptr;
    LiveView* liveView_ = nullptr;
    ConnectDialog connectDialog_;
    LoadController* loads_ = nullptr;
    ArchiveController* archive_ = nullptr;
    LimitsController* limits_ = nullptr;
    DerivedController* derived_ = nullptr;
    ReportController* reports_ = nullptr;
    PlotsController* plots_ = nullptr;
    bool hadDerived_ = false; // the list had derived channels when last read
    // The chart as shown: one channel {c, -1, -1} or the triple {x, y, z}.
    std::array<int, 3> shownChart_{-1, -1, -1};
};

} // namespace ardune
