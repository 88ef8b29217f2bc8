// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

#include "common/regional_settings.h"
#include "core/channel_table.h"
#include "derived/derived_stream.h"
#include "output/export_files.h"
#include "ui/archive_controller.h"
#include "ui/archive_keeper.h"
#include "ui/artwork.h"
#include "ui/batch_reader.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_viewport.h"
#include "ui/client_scroll_area.h"
#include "ui/conf_ini.h"
#include "ui/debug_log.h"
#include "ui/derived_controller.h"
#include "ui/form_widgets.h"
#include "ui/info_window.h"
#include "ui/install_layout.h"
#include "ui/key_state.h"
#include "ui/latin1.h"
#include "ui/limit_monitor.h"
#include "ui/limits_controller.h"
#include "ui/live_session.h"
#include "ui/live_view.h"
#include "ui/load_controller.h"
#include "ui/main_menus.h"
#include "ui/plots/plots_controller.h"
#include "ui/record_navigator.h"
#include "ui/report/report_controller.h"
#include "ui/screenshot_writer.h"
#include "ui/status_line.h"
#include "ui/viewer_settings.h"
#include "ui/window_placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <memory>
#include <utility>
#include <vector>

namespace ardune {
namespace {

// The colour SetStatusText gives a failure.
const QColor kFailureText(139, 0, 0);

// What the status line says of the frames a load put into the archive.
struct ArchivedNote {
    // Frames new to the archive, summed over a load's files for as long as the note stays at the
    // end of the status line.
    qint64 added = 0;
    // Frames the archive already held, summed the same way.
    qint64 known = 0;
    QString text; // as shown
    // Text is built from the current sums, while `text` keeps what was last shown, so the handler
    // can find that exact text on the status line and cut it off.
    QString Text() const { return ArchivedFramesText(added, known); }
};

} // namespace

// The window has a title and a close button only, and a fixed size. The DecoderState is made first
// because every controller built below keeps a reference to it.
MainWindow::MainWindow(const QString& programFolder)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      state_(std::make_unique<DecoderState>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ardune Telemetry Decoder (Brellow)"));
    setWindowIcon(AppIcon());
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kFormGrey);
    grey.setColor(QPalette::Button, kFormGrey);
    setPalette(grey);

    // Read once here. setDecimalSeparator later passes a change on to each part that formats
    // numbers.
    decimalSeparator_ = RegionalDecimalSeparator();
    saveDialog_ = RunSaveDialog;
    // The dialogs are held as function objects and only ever called through these members; here
    // they get the real dialogs.
    messageBox_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        // A stack box run modally with exec; it exists only for the duration of the call.
        QMessageBox(icon, title, text, QMessageBox::Ok, this).exec();
    };
    keyState_ = new KeyState(this);
    liveSession_ = new LiveSession(*state_, *this, this);
    connectDialog_ = RunConnectDialog;
    batchReader_ = new BatchReader(*state_, *this, this);
    // Each file's path shows while it is read. readBatch replaces it with the load's summary at
    // the end.
    connect(batchReader_, &BatchReader::fileStarted, this, [this](const QString& path) { showStatus(path, false); });
    // Each file read: the derived values of the store before it shows.
    derived_ = new DerivedController(*state_, this);
    connect(batchReader_, &BatchReader::fileRead, derived_, &DerivedController::ComputeStore);
    connect(batchReader_, &BatchReader::fileRead, this, &MainWindow::refreshOnChannel5);
    // The program ends with its last window: a load in progress stops too.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, batchReader_, &BatchReader::Stop);

    // Remembered from an earlier run. startLoad copies it into the state at each load, so a menu
    // change takes effect with the next load.
    mergeKissCopies_ = RememberedMergeKissCopies();
    limits_ = new LimitsController(
        *state_, [this](int channel) { return pages_->option(channel) ? pages_->caption(channel) : QString(); }, this);
    // The build steps must stay in this order, because each one uses members made by the steps
    // before it. The loads need the archive and the limits, the menus need the controllers,
    // connectExploring needs the chart and scroll bar of the client area, and buildLimits needs
    // the indicator from buildLiveView.
    buildArchive();
    buildLoads();
    buildClientArea();
    BuildMainMenus(*this);
    buildLiveView();
    connectExploring();
    buildDerived();
    buildLimits();
    buildReports();
    buildPlots();
    // With SetFixedSize the window always takes its layout's size hint, so the user cannot resize
    // it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // WindowPlacement calls fitToRoom with the room the window has on screen.
    placement_ = new WindowPlacement(this, [this](const QSize& room) { fitToRoom(room); });

    // Start-up: captions, default screenshot folder, conf.ini.
    InitChannelLabels();
    // An empty program folder falls back to the executable's folder.
    applyConfiguration(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
}

MainWindow::~MainWindow()
{
    archive_->Finish(); // the window closed without Exit
    // SetBusy(true) set an override cursor; it is removed here so it does not outlive the window.
    if (busy_)
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::buildClientArea()
{
    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("ClientArea"));
    clientArea_->setFixedSize(layout::Px(layout::kClientWidth), layout::Px(layout::kClientHeight));
    clientArea_->setAutoFillBackground(true);
    scrollArea_ = new ClientScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("ClientScrollArea"));
    scrollArea_->setWidget(clientArea_);
    setCentralWidget(scrollArea_);

    pages_ = Place(new ChannelPages(clientArea_), layout::SSTab1);
    timeSpanLabel_ = BoldLabel(clientArea_, layout::Label5);
    sourceCallLabel_ = BoldLabel(clientArea_, layout::Label6);
    QPalette blue = sourceCallLabel_->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    sourceCallLabel_->setPalette(blue);
    rxTimeLabel_ = BoldLabel(clientArea_, layout::Label3);
    rxTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chartFrame_ = Place(new ChartFrame(clientArea_), layout::Frame1);
    buildStatusRow(clientArea_);

    connect(pages_, &ChannelPages::channelClicked, this, &MainWindow::Option1_Click);
    // Every record move ends up here: chart clicks, the navigator and GoToRecord only set the
    // scroll bar's value.
    connect(scrollBar_, &QScrollBar::valueChanged, this, &MainWindow::HScroll1_Change);
    connect(chartFrame_->barCheck(), &QCheckBox::clicked, this, &MainWindow::Check1_Click);
    connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);
}

// The "S" button, status line, counter and scroll bar, and the screenshot
// of the client area.
void MainWindow::buildStatusRow(QWidget* client)
{
    screenshotButton_ = Place(new QPushButton(QStringLiteral("S"), client), layout::Command1);
    screenshotButton_->setFont(WindowFont());
    statusLine_ = Place(new StatusLine(client), layout::Text4);
    statusLine_->setFont(WindowFont());
    QPalette grey = statusLine_->palette();
    grey.setColor(QPalette::Base, kFormGrey);
    grey.setColor(QPalette::Text, QColor(128, 128, 128));
    statusLine_->setPalette(grey);
    recordCounter_ = StatusBox(client, layout::Text2, palette().color(QPalette::ButtonText));
    recordCounter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FitRecordCounter(recordCounter_, statusLine_);

    scrollBar_ = Place(new QScrollBar(Qt::Horizontal, client), layout::HScroll1);
    // Records are numbered from 1. A 1..1 range with steps of 1 means that both an arrow and a
    // page move go one record.
    scrollBar_->setRange(1, 1);
    scrollBar_->setValue(1);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(1);
    scrollBar_->setTracking(false); // the record follows the thumb when it is let go

    screenshotWriter_ = new ScreenshotWriter(client, this);
    connect(screenshotWriter_, &ScreenshotWriter::status, this, &MainWindow::showStatus);
    // The chart menu asks for the files in use each time it needs them, so it sees the batch and
    // recording as they are at that moment.
    chartFrame_->menu()->setFilesInUse([this] { return filesInUse(); });
    connect(screenshotWriter_, &ScreenshotWriter::converterMissing, this, [this] {
        messageBox_(QMessageBox::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
    });
}

// The chart's read-out, click and context menu, and the keyboard and
// "Go to Record" of the record view: every move goes through the scroll bar.
void MainWindow::connectExploring()
{
    chartFrame_->setDecimalSeparator(decimalSeparator_);
    // setValue with the value already shown emits nothing, so clicking the marked record changes
    // nothing.
    connect(chartFrame_, &ChartFrame::recordClicked, scrollBar_, &QScrollBar::setValue);
    connect(chartFrame_, &ChartFrame::message, statusLine_, &QLineEdit::setText);
    recordNavigator_ = new RecordNavigator(this, scrollBar_, *state_, debugLog(), chartFrame_->viewport());
    connect(recordNavigator_, &RecordNavigator::message, statusLine_, &QLineEdit::setText);
}

void MainWindow::setDecimalSeparator(char separator)
{
    // ShowRecord reads decimalSeparator_ on each call, so the value boxes take the new separator
    // with the next record shown; the other parts are told here.
    decimalSeparator_ = separator;
    chartFrame_->setDecimalSeparator(separator);
    archive_->setDecimalSeparator(separator);
    limits_->setDecimalSeparator(separator);
    plots_->setDecimalSeparator(separator);
}

void MainWindow::applyConfiguration(const QString& programFolder)
{
    screenshotWriter_->setProgramFolder(programFolder);
    QFile conf(InstallLayout(programFolder).confIniPath());
    // With no path or a file that cannot be opened, the limits and derived channels are still
    // opened, only without a configured path.
    if (conf.fileName().isEmpty() || !conf.open(QIODevice::ReadOnly)) {
        // optional: the defaults stay
        limits_->OpenConfigured(std::nullopt);
        derived_->OpenConfigured(std::nullopt, std::nullopt);
        return;
    }
    const QByteArray text = conf.readAll();
    // The byte view covers exactly the bytes that were read, without relying on a terminator.
    const StartupSettings settings =
        ParseConfIni(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    archive_->Configure(settings.archivePath, settings.keepArchive);
    limits_->OpenConfigured(settings.limitsPath);
    derived_->OpenConfigured(settings.derivedPath, settings.passGapMinutes);
    reports_->Configure(settings.reportPath, settings.reportChannels);
    applyLiveConfiguration(settings.kissServer, settings.recordPath);
    // Optional settings change only what they name; when absent, the folder and the button stay as
    // they were.
    if (settings.imagePath)
        screenshotWriter_->setFolder(*settings.imagePath);
    if (settings.showScreenshotButton)
        screenshotButton_->setHidden(!*settings.showScreenshotButton);
}

void MainWindow::InitChannelLabels()
{
    pages_->InitChannelLabels();
}

void MainWindow::fitToRoom(const QSize& room)
{
    // Below the menu bar, the client area gets what the screen has left; it
    // scrolls when that is less than its size.
    scrollArea_->setRoom(QSize(room.width(), room.height() - menuBar()->sizeHint().height()));
    // activate runs the layout again at once, so the fixed window size follows the scroll area's
    // new room.
    layout()->activate();
}

void MainWindow::SetBusy(bool on)
{
    if (!on)
        debugLog()->Flush(); // the end of a file
    if (on == busy_)
        return; // no nesting: the last call wins
    busy_ = on;
    // Qt stacks override cursors. busy_ makes each set pair with exactly one restore, so the stack
    // is never more than one deep.
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::ShowSourceCall(std::string_view call)
{
    sourceCallLabel_->setText(VisibleLatin1(call)); // a call with control bytes in it shows them
}

void MainWindow::AppendDebugLine(std::string_view line)
{
    // While a file is read (busy), its lines are gathered and go onto the
    // page in one block at its end: one layout and repaint instead of one a
    // line. While connected, the coalesced live refresh puts them on.
    debugLog()->Gather(line);
    if (!busy_ && !liveSession_->isActive())
        debugLog()->Flush();
}

DebugLog* MainWindow::debugLog() const
{
    return pages_->debugLog();
}

void MainWindow::ShowInfo()
{
    // Made on first use and then kept; each later call brings the same window forward.
    if (!infoWindow_)
        infoWindow_ = new InfoWindow();
    infoWindow_->show();
    infoWindow_->raise();
    infoWindow_->activateWindow();
}

void MainWindow::ExitProgram()
{
    // The order matters: the connection is closed first, the reader stopped, and the archive
    // finished before the windows close. quit ends the event loop even if a window does not close.
    DisconnectFromKissServer(); // the recording closed whole
    batchReader_->Stop();
    archive_->Finish();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void MainWindow::SetMergeKissCopies(bool on)
{
    mergeKissCopies_ = on;
    RememberMergeKissCopies(on);
}

void MainWindow::buildLoads()
{
    loads_ = new LoadController(
        *batchReader_, *liveSession_, *archive_, *limits_, [this] { startLoad(); }, this);
    connect(loads_, &LoadController::status, this, &MainWindow::showStatus);
    connect(loads_, &LoadController::tooManyFiles, this, [this] {
        // No title of its own: the program's name stands there.
        messageBox_(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Es wurden zu viele Dateien ausgew\u00e4hlt!"));
    });
    // Files dropped on the window or given on the command line take the same path as OpenFiles.
    connect(batchReader_, &BatchReader::filesDropped, loads_, &LoadController::OpenFiles);
}

void MainWindow::startLoad()
{
    // The connection ends before anything is emptied, then labels, values, records and derived
    // state are reset, in that order.
    DisconnectFromKissServer(); // files replace what a server sent
    reports_->Forget();         // the open pass's records leave the store
    // KeepNewest is always cleared for a file load.
    state_->KeepNewest = false;
    // The merge choice is copied at each load's start, so a change during a load waits for the
    // next one.
    state_->MergeKissCopies = mergeKissCopies_;
    InitChannelLabels();
    pages_->ClearValues();
    state_->ClearRecords();
    derived_->StoreEmptied();
}

void MainWindow::refreshOnChannel(int channel)
{
    Option1_Click(channel);
    // Option1_Click does not check the option button itself, so it is checked here;
    // HScroll1_Change then shows the record under the scroll bar.
    pages_->option(channel)->setChecked(true);
    HScroll1_Change();
    if (plots_)
        plots_->Refresh(); // the store changed
}

void MainWindow::ShowRecord(int n)
{
    // The index is clamped to 1..kMaxRecords, so a scroll value of 0 reads Records[1] and no value
    // indexes outside that range.
    const TelemetryRecord& record = state_->Records[static_cast<std::size_t>(std::clamp(n, 1, kMaxRecords))];
    if (state_->Count() == 0) {
        // Nothing of an earlier batch shows as if it were current.
        pages_->ShowNoRecord(record, decimalSeparator_);
        rxTimeLabel_->clear();
        timeSpanLabel_->clear();
        if (chartFrame_->viewport()->hasData())
            redrawShownChart(); // a selection with Shift held kept the chart
        return;
    }
    // Values and receive time are shown only when the store has records.
    pages_->ShowValues(record, decimalSeparator_);
    rxTimeLabel_->setText(Latin1(record.RxTime));
}

void MainWindow::showCounter()
{
    // For example, scroll value 12 shows "#12 / " followed by RecordCountText of the store.
    recordCounter_->setText(QStringLiteral("#%1 / ").arg(scrollBar_->value()) +
                            QString::fromStdString(RecordCountText(*state_)));
}

void MainWindow::showCounterAndRange()
{
    showCounter();
    // recordNavigator_ exists only after connectExploring; before that, only the counter and range
    // are set.
    if (recordNavigator_)
        recordNavigator_->RecordsChanged();
    // The store's count as the maximum, but never below the minimum 1:
    // Qt would lower the minimum to meet it.
    scrollBar_->setMaximum(std::max(1, static_cast<int>(static_cast<std::int16_t>(state_->Count()))));
}

void MainWindow::HScroll1_Change()
{
    // The counter always names the record on screen; the maximum follows the
    // store here only while a channel up to 50 is selected.
    if (selectedChannel_ >= 0 && selectedChannel_ <= 50)
        showCounterAndRange();
    else
        showCounter();
    // The record, the chart's marker and the plots all take the same scroll value.
    ShowRecord(scrollBar_->value());
    chartFrame_->MarkRecord(scrollBar_->value());
    if (plots_)
        plots_->setCurrentRecord(scrollBar_->value());
}

void MainWindow::Option1_Click(int index)
{
    // HScroll1_Change reads selectedChannel_ to decide whether the scroll range follows the store.
    selectedChannel_ = index;
    const QString unit = pages_->unitLabel(index)->text();
    const QString caption = pages_->caption(index);
    // For example, caption "Temp" with unit "V" gives the title "Temp (V)"; with no unit the
    // caption stands alone.
    chartFrame_->setTitle(unit.isEmpty() ? caption : caption + QStringLiteral(" (") + unit + QLatin1Char(')'));
    pages_->Highlight(index);
    showCounterAndRange();

    // When TakeFreshPress gives false, the channel gets its own chart. When it gives true and the
    // channel belongs to an XYZ group, the group's three channels from XyzGroupStart share one
    // chart, e.g. start x gives x, x+1 and x+2.
    if (!keyState_->TakeFreshPress()) {
        DrawChannelChart(index);
    } else if (IsXyzChannel(index)) {
        const int x = XyzGroupStart(index);
        DrawXyzChart(x, x + 1, x + 2);
    } // any other channel: the chart stays as it is
}

void MainWindow::DrawChannelChart(int channel, Replot replot)
{
    // Quality is chosen before every draw, so the first chart drawn after a connection ends gets
    // the other setting.
    liveView_->ChooseChartQuality();
    // shownChart_ is what redrawShownChart draws again; -1 marks the unused second and third
    // channel.
    shownChart_ = {channel, -1, -1};
    ChartDescription chart = DescribeChannelChart(*state_, channel, pages_->captionBytes(channel),
                                                  chartFrame_->barCheck()->isChecked(), limits_->shownLimits());
    // A derived channel's read-out and limits in its own format and unit.
    if (const ListedChannel* listed = derived_->channels().ByIndex(channel); listed && listed->IsDerived()) {
        chart.series.front().format = listed->format;
        // The unit is decoded from UTF-8 and re-encoded as Latin-1; toLatin1 turns any character
        // outside Latin-1 into '?'.
        chart.series.front().unit = QString::fromStdString(listed->unit).toLatin1().toStdString();
    }
    chartFrame_->Show(chart, replot);
    // A chart without a time span clears the label, so no span from an earlier chart stays on
    // show.
    timeSpanLabel_->setText(chart.timeSpan ? Latin1(*chart.timeSpan) : QString());
}

void MainWindow::DrawXyzChart(int x, int y, int z, Replot replot)
{
    liveView_->ChooseChartQuality();
    shownChart_ = {x, y, z};
    const std::string cx = pages_->captionBytes(x);
    const std::string cy = pages_->captionBytes(y);
    const std::string cz = pages_->captionBytes(z);
    chartFrame_->Show(DescribeXyzChart(*state_, {x, y, z}, {cx, cy, cz}, limits_->shownLimits()), replot);
}

void MainWindow::writeExport(ExportKind kind, ExportPlace place)
{
    const bool csv = kind == ExportKind::Csv;
    const QString title = csv ? QStringLiteral("Write CSV File As") : QStringLiteral("Write TLM File As");
    // The export calls `ask` with a proposed path when it wants the user to choose one. Paths
    // cross between std::string and QString through QFile's file-name encoding in both directions.
    const ExportPlaceDialog ask = [this, title](const std::string& proposed) {
        const QString chosen = saveDialog_(this, title, QFile::decodeName(QByteArray::fromStdString(proposed)));
        return QFile::encodeName(chosen).toStdString();
    };
    const ExportResult result =
        csv ? RunCsvExport(*state_, exportMemory_, pages_->captionBytes(), decimalSeparator_, filesInUse(), place, ask)
            : RunTlmExport(*state_, exportMemory_, pages_->tlmChannels(), filesInUse(), place, ask);
    if (!result.status.isEmpty()) // empty: the user cancelled
        showStatus(result.status, !result.written);
}

FilesInUse MainWindow::filesInUse() const
{
    // Built fresh at each call from the current batch and the client's current recording path.
    return {batchFiles(), liveSession_->client().recordingPath()};
}

void MainWindow::TakeScreenshot()
{
    screenshotWriter_->Take(state_->InputPath, filesInUse(), {chartFrame_->barCheck(), screenshotButton_});
}

void MainWindow::showStatus(const QString& text, bool failure)
{
    SetStatusText(statusLine_, text, failure);
    if (limits_) // the channels out of limits by name
        statusLine_->setToolTip(limits_->StatusToolTip(text));
}

void MainWindow::buildArchive()
{
    ArchiveController::WindowSteps steps;
    // The archive reaches back into the window only through these two functions: whether a batch
    // is being read, and the window's part of a load.
    steps.loading = [this] { return batchReader_->reading(); };
    steps.startLoad = [this] { startLoad(); };
    archive_ = new ArchiveController(*state_, *this, steps, this);
    archive_->setDecimalSeparator(decimalSeparator_);
    connect(archive_, &ArchiveController::status, this, &MainWindow::showStatus);
    connect(archive_, &ArchiveController::problem, this, &MainWindow::appendStatus);
    connect(archive_, &ArchiveController::problemGone, this, [this](const QString& text) {
        QString shown = statusLine_->text();
        // The problem is removed with its "; " separator when it follows other text, otherwise on
        // its own. For example, "12 records; P" without "P" gives "12 records". The line is
        // rewritten, as no failure, only if something was actually removed.
        if (shown.remove(QStringLiteral("; ") + text).remove(text) != statusLine_->text())
            showStatus(shown, false);
    });
    connect(archive_, &ArchiveController::recordsShown, this, &MainWindow::showArchiveRecords);
    // The files of a load go into the archive after it: the status line
    // says how many frames went in, summed over the load's files while the
    // line still shows the note.
    // Received frames are counted for the session's summary, which grows
    // while it is on show (the last frames go in after the disconnection).
    connect(archive_->keeper(), &ArchiveKeeper::framesArchived, this, [this](qint64 newFrames, qint64 knownFrames) {
        // The summary is taken before counting and compared with the line: only when no connection
        // is active and the line still shows that summary is it replaced with the updated one, so
        // any other message stays.
        const QString before = liveSession_->summaryText();
        liveSession_->CountArchived(newFrames, knownFrames);
        if (!liveSession_->isActive() && statusLine_->text() == before)
            showStatus(liveSession_->summaryText(), false);
    });
    // The note lives in a shared_ptr captured by the lambda, so its sums last between calls.
    auto archived = std::make_shared<ArchivedNote>();
    connect(archive_->keeper(), &ArchiveKeeper::fileImported, this,
            [this, archived](const QString&, qint64 newFrames, qint64 knownFrames) {
                QString shown = statusLine_->text();
                const QString said = QStringLiteral("; ") + archived->text;
                // If the line still ends with the last note, that note is cut off and the sums
                // keep growing. Otherwise the line has moved on and the sums start again from
                // zero. For example, a first file with 5 new and 2 known frames, then a second
                // with 3 new and 1 known, leaves the note for 8 and 3.
                if (!archived->text.isEmpty() && shown.endsWith(said))
                    shown.chop(said.size());
                else
                    *archived = {};
                archived->added += newFrames;
                archived->known += knownFrames;
                archived->text = archived->Text();
                // The line's colour tells whether it showed a failure; the note keeps that state
                // instead of turning the line normal.
                const bool failure = statusLine_->palette().color(QPalette::Text) == kFailureText;
                showStatus(shown.isEmpty() ? archived->text : shown + QStringLiteral("; ") + archived->text, failure);
            });
    connect(batchReader_, &BatchReader::fileRead, archive_, &ArchiveController::FileRead);
    // Each frame handled while live goes to the archive as it arrives.
    connect(&liveSession_->client(), &live::KissClient::frameHandled, archive_->keeper(), &ArchiveKeeper::AddFrame);
    // The name is asked for at each use, so it always follows the client's current recording path.
    archive_->keeper()->setRecordingName([this] { return liveSession_->client().recordingPath().toStdString(); });
}

void MainWindow::showArchiveRecords(int chartChannel, const QString& text, const QString& leftOut)
{
    // Archive records replace any batch, so the batch's file list is emptied. The derived values
    // of the span start from the record the archive holds before it.
    loads_->ClearBatch();
    derived_->ComputeArchiveSpan(archive_->recordBefore());
    // A channel outside 0..kChannelCount-1, such as -1, falls back to refreshOnChannel5.
    if (chartChannel >= 0 && chartChannel < kChannelCount) {
        pages_->setCurrentIndex(pages_->pageOf(chartChannel));
        refreshOnChannel(chartChannel);
    } else {
        refreshOnChannel5();
    }
    limits_->RecordsChanged();
    // The status is the text, the out-of-limits suffix, then "; " and what was left out. It shows
    // as a failure only when something was left out.
    showStatus(text + limits_->OutOfLimitsSuffix() + (leftOut.isEmpty() ? QString() : QStringLiteral("; ") + leftOut),
               !leftOut.isEmpty());
}

void MainWindow::appendStatus(const QString& text)
{
    const QString shown = statusLine_->text();
    // An appended problem always turns the whole line into a failure.
    showStatus(shown.isEmpty() ? text : shown + QStringLiteral("; ") + text, true);
}

void MainWindow::buildLimits()
{
    limits_->setDecimalSeparator(decimalSeparator_);
    // liveIndicator_ comes from buildLiveView, which runs before this.
    limits_->setIndicator(liveIndicator_);
    // The pages hold a pointer into the monitor's table, so that table must live as long as the
    // pages.
    pages_->setLimits(&limits_->monitor()->table());
    connect(limits_, &LimitsController::status, this, &MainWindow::showStatus);
    connect(limits_, &LimitsController::changed, this, &MainWindow::limitsChanged);
    connect(limits_, &LimitsController::recordActivated, this, &MainWindow::GoToLimitEvent);
    connect(limits_, &LimitsController::outOfLimitsChanged, this,
            [this] { pages_->ShowOutOfLimits(limits_->outOfLimits()); });
    connect(liveSession_, &LiveSession::firstFrame, limits_, &LimitsController::StartLive);
    connect(&liveSession_->client(), &live::KissClient::frameHandled, limits_, [this](const HandledFrame& frame) {
        // Only frames that made a record are fed, together with the client's record count at that
        // moment.
        if (frame.madeRecord)
            limits_->FeedNewest(liveSession_->client().recordCount());
    });
    // While live, an open Limits window follows the records received.
    connect(liveSession_, &LiveSession::refreshDue, limits_, &LimitsController::RefreshWindow);
    AddLimitMenuEntries(*this, *limits_);
}

void MainWindow::buildDerived()
{
    connect(derived_, &DerivedController::changed, this, &MainWindow::derivedChanged);
    // While live: each new record from the one received before it, before
    // its limits are checked.
    connect(liveSession_, &LiveSession::firstFrame, derived_, &DerivedController::StartLive);
    // buildDerived runs before buildLimits and buildReports, and slots of one signal run in the
    // order they were connected. So each new record has its derived values before the limits and
    // the pass see it.
    connect(&liveSession_->client(), &live::KissClient::frameHandled, derived_, [this](const HandledFrame& frame) {
        if (frame.madeRecord)
            derived_->FeedNewest();
    });
}

void MainWindow::buildReports()
{
    ReportController::Surroundings surroundings;
    surroundings.channels = [this]() -> const ChannelList& { return derived_->channels(); };
    surroundings.limits = [this]() -> const limits::LimitTable* {
        const limits::LimitTable& table = limits_->monitor()->table();
        // An empty table is passed as null, which means the reports get no limits.
        return table.Empty() ? nullptr : &table;
    };
    surroundings.gapMinutes = [this] { return derived_->passGapMinutes(); };
    surroundings.separator = [this] { return decimalSeparator_; };
    surroundings.computeDerived = [this](std::vector<TelemetryRecord>& records) {
        // A fresh stream for each call, fed in order, so each record's derived values depend only
        // on the records before it in this vector and on the current pass gap.
        DerivedStream stream(derived_->file(), derived_->passGapMinutes());
        for (TelemetryRecord& record : records)
            stream.Feed(record);
    };
    surroundings.readArchive = [this](std::int64_t fromMs, std::int64_t toMs) {
        // Without a kept archive this returns false. With one, the read is started and its records
        // come back through reportRecordsRead, connected below.
        if (!archive_->keepArchive())
            return false;
        archive_->ReadReportRecords(fromMs, toMs);
        return true;
    };
    reports_ = new ReportController(*state_, std::move(surroundings), this);
    // The trend window's span, read from the archive.
    connect(archive_, &ArchiveController::reportRecordsRead, reports_, &ReportController::WriteArchiveReports);
    connect(reports_, &ReportController::status, this, &MainWindow::showStatus);
    connect(reports_, &ReportController::passReported, limits_, &LimitsController::NotifyDesktop);
    // While live: a pass starts with the session's first record, and each
    // record keeps it open (after its derived values and limits).
    connect(liveSession_, &LiveSession::firstFrame, reports_, &ReportController::Forget);
    connect(&liveSession_->client(), &live::KissClient::frameHandled, reports_, [this](const HandledFrame& frame) {
        if (frame.madeRecord)
            reports_->RecordReceived(frame.utcMs);
    });
    AddReportMenuEntries(*this, *reports_);
}

void MainWindow::derivedChanged()
{
    const bool hasDerived = derived_->hasChannels();
    // No file, as before: nothing changes.
    if (!std::exchange(hadDerived_, hasDerived) && !hasDerived && derived_->statusText().isEmpty())
        return;
    const ChannelList& list = derived_->channels();
    archive_->setDerived(&derived_->file(), derived_->passGapMinutes());
    std::vector<int> order;
    for (const DerivedChannel& channel : derived_->file().channels)
        order.push_back(kChannelCount + channel.id - 1);
    pages_->SetDerivedChannels(list, order);
    // The new cells as the others: the selected channel's box highlighted
    // (once a load selected one).
    if (!pages_->option(selectedChannel_)) {
        shownChart_ = {-1, -1, -1};
        refreshOnChannel5(); // the derived channel selected is gone: as after a load
    } else if (selectedChannel_ >= kChannelCount || state_->Count() > 0) {
        pages_->Highlight(selectedChannel_);
        pages_->option(selectedChannel_)->setChecked(true);
    }
    // The limits again with the new list: their status, then the file's.
    const bool limitsSay = limits_->monitor()->fileFound();
    limits_->SetChannelList(list);
    const QString said = derived_->statusText();
    if (said.isEmpty())
        return;
    // A failure shown by the limits stays a failure when the derived status is added.
    const bool limitsFailed = limitsSay && statusLine_->palette().color(QPalette::Text) == kFailureText;
    showStatus(limitsSay ? statusLine_->text() + QStringLiteral("; ") + said : said,
               derived_->statusFailure() || limitsFailed);
}

void MainWindow::limitsChanged()
{
    archive_->setLimits(limits_->shownLimits());
    plots_->setLimits(limits_->shownLimits());
    // The record on show is redrawn with the new limits only when the store has records; the chart
    // is always drawn again.
    if (state_->Count() > 0)
        ShowRecord(scrollBar_->value());
    redrawShownChart();
}

void MainWindow::buildPlots()
{
    plots_ = new PlotsController(*state_, this);
    plots_->setChannels(derived_->channels());
    plots_->setLimits(limits_->shownLimits());
    plots_->setDerivedFile(derived_->file());
    connect(derived_, &DerivedController::changed, plots_, [this] {
        // The plots take the pass gap, channels and derived file again after every change of the
        // derived file.
        plots_->setPassGap(derived_->passGapMinutes());
        plots_->setChannels(derived_->channels());
        plots_->setDerivedFile(derived_->file());
    });
    connect(archive_, &ArchiveController::xyPlotRequested, plots_, [this](const QString& path, qint64 from, qint64 to) {
        // The pass gap is set again before each plot, so the plot uses the current setting.
        plots_->setPassGap(derived_->passGapMinutes());
        plots_->ShowXyPlotOfRange(path, from, to);
    });
    connect(archive_, &ArchiveController::passOverlayRequested, plots_,
            [this](const QString& path, qint64 from, qint64 to) {
                plots_->setPassGap(derived_->passGapMinutes());
                plots_->ShowPassOverlayOfRange(path, from, to);
            });
    connect(plots_, &PlotsController::recordChosen, this, &MainWindow::GoToRecord);
    connect(chartFrame_->menu(), &ChartMenu::xyPlotRequested, this, &MainWindow::ShowXyPlot);
    connect(chartFrame_->menu(), &ChartMenu::passOverlayRequested, this, &MainWindow::ShowPassOverlay);
    // While live the plots follow the records as the chart does.
    connect(liveSession_, &LiveSession::refreshDue, plots_, &PlotsController::Refresh);
    connect(&liveSession_->client(), &live::KissClient::statusChanged, plots_,
            [this] { plots_->setLive(liveSession_->isActive()); });
    AddPlotMenuEntries(*this);
}

void MainWindow::ShowXyPlot()
{
    plots_->setPassGap(derived_->passGapMinutes());
    plots_->ShowXyPlot();
}

void MainWindow::ShowPassOverlay()
{
    plots_->setPassGap(derived_->passGapMinutes());
    plots_->ShowPassOverlay();
}

void MainWindow::GoToRecord(int record)
{
    if (record < 1 || record > state_->Count())
        return;
    // A value equal to the current one emits no valueChanged, so the refresh is called directly.
    if (scrollBar_->value() == record)
        HScroll1_Change();
    else
        scrollBar_->setValue(record);
    // The window comes forward because the request came from another window.
    raise();
    activateWindow();
}

void MainWindow::GoToLimitEvent(int record, int channel)
{
    // The channel must have an option button, which rules out derived channels that are not
    // listed.
    if (record < 1 || record > state_->Count() || channel < 0 || channel >= kAllChannelCount ||
        !pages_->option(channel))
        return;
    // The order is: the channel's page, its button, then its chart through Option1_Click, and only
    // then the record, so the marker lands on the new chart.
    pages_->setCurrentIndex(pages_->pageOf(channel));
    pages_->option(channel)->setChecked(true);
    Option1_Click(channel);
    if (scrollBar_->value() == record)
        HScroll1_Change(); // the record on show: its boxes and the marker all the same
    else
        scrollBar_->setValue(record);
}

} // namespace ardune
