// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/limits.h"
#include "core/window_hooks.h"
#include "output/export_files.h"
#include "ui/archive_batch.h"
#include "ui/archive_sources_window.h"
#include "ui/batch_loader.h"
#include "ui/chart/chart_frame.h"
#include "ui/connect_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/info_window.h"
#include "ui/limit_monitor.h"
#include "ui/red_limit_alerts.h"
#include "ui/trend/trend_window.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace ardune {

class ArchiveKeeper;
class BatchReader;
class ChannelPages;
class ClientScrollArea;
class ChartFrame;
class DebugLog;
class DesktopNotifier;
class KeyState;
class LimitEventsWindow;
class LiveIndicator;
class LiveSession;
class LiveView;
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
    // The channel selected last (0 to 99), whose chart "B" draws again.
    int selectedChannel() const { return selectedChannel_; }

    // Window hooks of the decoder.
    void SetBusy(bool on) override;
    void ShowSourceCall(std::string_view call) override;
    void AppendDebugLine(std::string_view line) override;

    // Captions, units and tooltips of the channels from the channel table.
    void InitChannelLabels();

    // "Open Kiss File": choose captures and load them as one batch.
    void LoadKissFiles();
    // "Open SatNOGS CSV": the same with the SatNOGS dialog filters, leaving
    // out the CSV files this program wrote; the status line names them. When
    // nothing else was chosen, the previous batch is read again.
    void LoadSatnogsFiles();
    // Loads files given on the command line or dropped on the window as one
    // batch, as if they had been chosen in the dialog; nothing when empty.
    // A folder among them gives the captures and exports one level inside
    // it (see ExpandDroppedFolders); when that leaves nothing, the status
    // line says so and everything else stays.
    void OpenFiles(const QStringList& files);
    // Shows record n (1..1000) in the value boxes and the labels.
    void ShowRecord(int n);
    // The scroll bar's change: counter (channels 0 to 50) and shown record.
    void HScroll1_Change();
    // Selects a channel: frame caption, highlight, counter, chart.
    void Option1_Click(int index);
    // The bar/line box: charts the selected channel again.
    void Check1_Click();
    // Charts one channel, or the x, y and z channels of a triple.
    void DrawChannelChart(int channel, Replot replot = Replot::Now);
    void DrawXyzChart(int x, int y, int z, Replot replot = Replot::Now);

    // "Write CSV File", "Write TLM File" and the "S" button. An export whose
    // default place cannot be written asks for another.
    void WriteCsvExport();
    void WriteTlmExport();
    // "Write CSV File As…", "Write TLM File As…": the same exports, written
    // where the user chooses; the default names stay as they were.
    void WriteCsvExportAs();
    void WriteTlmExportAs();
    void TakeScreenshot();

    // For tests: the dialog and the message box that LoadKissFiles uses,
    // and the decimal separator of the number texts.
    void setOpenDialog(OpenDialog dialog) { openDialog_ = std::move(dialog); }
    void setOpenSatnogsDialog(OpenDialog dialog) { openSatnogsDialog_ = std::move(dialog); }
    using MessageBoxFn = std::function<void(QMessageBox::Icon, const QString& title, const QString& text)>;
    void setMessageBox(MessageBoxFn show) { messageBox_ = std::move(show); }
    // The dialog that asks where an export goes.
    void setSaveDialog(SaveDialog dialog) { saveDialog_ = std::move(dialog); }
    void setDecimalSeparator(char separator);
    // List3: the files of the last batch, sorted.
    const QStringList& batchFiles() const { return batchFiles_; }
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

    // The mission archive (main_window_archive.cpp): every file loaded and
    // every frame received goes into it on its own thread. "Keep Mission
    // Archive" switches it off and on; remembered across starts, on until
    // switched off; ARCHIVE=NO in conf.ini switches it off for the run.
    bool keepArchive() const { return keepArchive_; }
    void SetKeepArchive(bool on);
    ArchiveKeeper* archiveKeeper() const { return archiveKeeper_; }
    // "Archive > Mission Trend…": opens the trend window on the archive, with
    // the channels it charted last, or brings it to the front. Its "Show
    // These Records" comes to ShowArchiveRecords.
    void ShowMissionTrend();
    TrendWindow* trendWindow() const { return trendWindow_; }
    // "Archive > Sources…": opens the sources window, or brings it to the front.
    void ShowArchiveSources();
    ArchiveSourcesWindow* archiveSourcesWindow() const { return archiveSourcesWindow_; }
    // "Show These Records": the archive's telemetry records of [fromMs,
    // toMs] (UTC, both ends included) as a batch: the first 1000 in time
    // order, read on a thread of the pool, then shown as a load shows its
    // records; the status line says how many more the range holds. Their
    // exports are named archive_<from>_<to> in the Documents folder.
    // `chartChannel`, when given, is charted and its page shown instead of
    // channel 5.
    void ShowArchiveRecords(qint64 fromMs, qint64 toMs, int chartChannel = -1);
    // Whether such a read is under way.
    bool readingArchive() const;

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

    // Limits of channels (main_window_limits.cpp). The limits file is
    // LIMITS_PATH of conf.ini, else the one last chosen with "Open Limits
    // File…", else <config>/ardune/limits.conf; it is read again when it
    // changes. Value boxes and the chart show what is out of limits.
    LimitMonitor* limitMonitor() const { return limitMonitor_; }
    // "Open Limits File…": asks for a limits file, uses and remembers it.
    void OpenLimitsFile();
    void setLimitsDialog(LimitsDialog dialog) { limitsDialog_ = std::move(dialog); }
    // The limit events of the store's records, in order.
    const std::vector<limits::Event>& limitEvents() const { return limitEvents_; }
    // While live, a new red event shows in the connection indicator for
    // kAlertDuration and, with "Notify on Red Limits", goes to `notify` (the
    // desktop's notifications); once per channel until it was nominal again
    // or acknowledged.
    static constexpr std::chrono::milliseconds kAlertDuration{10000};
    using NotifyFn = std::function<void(const QString& summary, const QString& body)>;
    void setNotifier(NotifyFn notify) { notify_ = std::move(notify); }
    void setAlertDuration(std::chrono::milliseconds duration) { alertDuration_ = duration; }
    bool notifyOnRedLimits() const { return notifyOnRed_; }
    // "Notify on Red Limits": remembered for the next starts.
    void SetNotifyOnRedLimits(bool on);
    // The operator has seen the red state of `channel` (the Limits window's
    // "Acknowledge"): its next red event notifies again.
    void AcknowledgeLimit(int channel);
    const RedLimitAlerts& redAlerts() const { return redAlerts_; }
    // "Record > Limit Events…": opens the Limits window, or brings it to the
    // front; its rows follow the events.
    void ShowLimitEvents();
    LimitEventsWindow* limitEventsWindow() const { return limitEventsWindow_; }
    // A row of the Limits window chosen: shows `record` and charts `channel`.
    void GoToLimitEvent(int record, int channel);

private:
    void buildClientArea();
    void buildStatusRow(QWidget* client);
    void connectExploring();
    void applyConfiguration(const QString& programFolder);
    void fitToRoom(const QSize& room);
    // What a load does with the CSV files this program wrote.
    enum class OwnCsv { Read, Skip };
    void loadChosenFiles(const OpenDialog& dialog, OwnCsv ownCsv);
    void loadChosenWhileLive(const OpenDialog& dialog, OwnCsv ownCsv);
    void showTooManyFiles();
    void readChosenFiles(QStringList files, OwnCsv ownCsv);
    void startLoad();
    // Reads batchFiles_; the status line gets the load's summary and then
    // `leftOut` (what a dropped folder held besides).
    void readBatch(const QString& leftOut = QString());
    void refreshOnChannel5();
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
    void applyArchiveConfiguration(const std::optional<std::string>& archivePath, std::optional<bool> keepArchive);
    void archiveFileRead();
    // Queues the files the load read, once it has ended, so that the
    // archive's reading does not slow the load.
    void archiveBatchRead();
    // An archive problem met during a load follows the load's summary.
    void showArchiveProblem(const QString& text);
    void appendArchiveProblem();
    // Gives the queued imports up to 5 s; what is left is said on stderr.
    void finishArchive();
    // The archive's records of a range, read: shown as the batch.
    void showArchiveBatch(const ArchiveBatch& batch);
    void buildLimits();
    void applyLimitsConfiguration(const std::optional<std::string>& limitsPath);
    // The limits file was read (again): boxes, chart, events, status line.
    void limitsChanged();
    void updateLimitEvents();
    // A frame arrived while live: the newest record's events, alerts for red ones.
    void feedLiveLimits();
    void alertRed(const limits::Event& event, const TelemetryRecord& record);
    void showLimitEventRows();
    // The limits the boxes and charts check against; null without any.
    const limits::LimitTable* shownLimits() const;
    // "; 3 channels out of limits (1 red)" for the last record, or empty.
    QString outOfLimitsSuffix() const;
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
    QStringList batchFiles_; // List3
    OpenDialog openDialog_;
    OpenDialog openSatnogsDialog_;
    MessageBoxFn messageBox_;
    SaveDialog saveDialog_;
    char decimalSeparator_ = '.';
    bool busy_ = false;
    bool mergeKissCopies_ = false;

    LiveSession* liveSession_ = nullptr;
    LiveIndicator* liveIndicator_ = nullptr;
    LiveView* liveView_ = nullptr;
    ConnectDialog connectDialog_;
    ArchiveKeeper* archiveKeeper_ = nullptr;
    bool keepArchive_ = true;
    QString archiveProblem_;                // said once the load in progress ends
    std::vector<std::string> archiveFiles_; // read by the load in progress
    QPointer<ArchiveSourcesWindow> archiveSourcesWindow_;
    QPointer<TrendWindow> trendWindow_;
    QFutureWatcher<ArchiveBatch>* archiveRead_ = nullptr;
    // The range of the batch on show when it came from the archive: a load
    // whose dialog was cancelled, or that chose only our own CSV files,
    // shows it again; then the status line also names the files left out.
    std::optional<std::pair<qint64, qint64>> archiveRange_;
    QString archiveLeftOut_;
    int archiveChartChannel_ = -1; // of the range being read

    LimitMonitor* limitMonitor_ = nullptr;
    LimitsDialog limitsDialog_;
    std::vector<limits::Event> limitEvents_;
    RedLimitAlerts redAlerts_;
    qint64 liveRecordsFed_ = 0;
    NotifyFn notify_;
    LimitEventsWindow* limitEventsWindow_ = nullptr;
    DesktopNotifier* desktopNotifier_ = nullptr;
    std::chrono::milliseconds alertDuration_ = kAlertDuration;
    bool notifyOnRed_ = true;
    bool limitsFileSeen_ = false; // a limits file was read since it was last missing
    // The chart as shown: one channel {c, -1, -1} or the triple {x, y, z}.
    std::array<int, 3> shownChart_{-1, -1, -1};
};

} // namespace ardune
