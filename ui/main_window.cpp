// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

#include "common/regional_settings.h"
#include "core/channel_table.h"
#include "output/export_files.h"
#include "text/number_text.h"
#include "ui/artwork.h"
#include "ui/batch_reader.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_viewport.h"
#include "ui/client_scroll_area.h"
#include "ui/conf_ini.h"
#include "ui/debug_log.h"
#include "ui/form_widgets.h"
#include "ui/info_window.h"
#include "ui/install_layout.h"
#include "ui/key_state.h"
#include "ui/latin1.h"
#include "ui/live_session.h"
#include "ui/live_view.h"
#include "ui/main_menus.h"
#include "ui/record_navigator.h"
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

namespace ardune {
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

    decimalSeparator_ = RegionalDecimalSeparator();
    openDialog_ = RunOpenKissDialog;
    saveDialog_ = RunSaveDialog;
    openSatnogsDialog_ = RunOpenSatnogsDialog;
    messageBox_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox(icon, title, text, QMessageBox::Ok, this).exec();
    };
    keyState_ = new KeyState(this);
    liveSession_ = new LiveSession(*state_, *this, this);
    connectDialog_ = RunConnectDialog;
    batchReader_ = new BatchReader(*state_, *this, this);
    connect(batchReader_, &BatchReader::fileStarted, this, [this](const QString& path) { showStatus(path, false); });
    connect(batchReader_, &BatchReader::fileRead, this, &MainWindow::refreshOnChannel5);
    connect(batchReader_, &BatchReader::filesDropped, this, &MainWindow::OpenFiles);
    // The program ends with its last window: a load in progress stops too.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, batchReader_, &BatchReader::Stop);

    mergeKissCopies_ = RememberedMergeKissCopies();
    buildArchive();
    buildClientArea();
    BuildMainMenus(*this);
    buildLiveView();
    connectExploring();
    buildLimits();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    placement_ = new WindowPlacement(this, [this](const QSize& room) { fitToRoom(room); });

    // Start-up: captions, default screenshot folder, conf.ini.
    InitChannelLabels();
    applyConfiguration(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
}

MainWindow::~MainWindow()
{
    finishArchive(); // the window closed without Exit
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

    scrollBar_ = Place(new QScrollBar(Qt::Horizontal, client), layout::HScroll1);
    scrollBar_->setRange(1, 1);
    scrollBar_->setValue(1);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(1);
    scrollBar_->setTracking(false); // the record follows the thumb when it is let go

    screenshotWriter_ = new ScreenshotWriter(client, this);
    connect(screenshotWriter_, &ScreenshotWriter::status, this, &MainWindow::showStatus);
    connect(screenshotWriter_, &ScreenshotWriter::converterMissing, this, [this] {
        messageBox_(QMessageBox::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
    });
}

// The chart's read-out, click and context menu, and the keyboard and
// "Go to Record" of the record view: every move goes through the scroll bar.
void MainWindow::connectExploring()
{
    chartFrame_->setDecimalSeparator(decimalSeparator_);
    connect(chartFrame_, &ChartFrame::recordClicked, scrollBar_, &QScrollBar::setValue);
    connect(chartFrame_, &ChartFrame::message, statusLine_, &QLineEdit::setText);
    recordNavigator_ = new RecordNavigator(this, scrollBar_, *state_, debugLog(), chartFrame_->viewport());
    connect(recordNavigator_, &RecordNavigator::message, statusLine_, &QLineEdit::setText);
}

void MainWindow::setDecimalSeparator(char separator)
{
    decimalSeparator_ = separator;
    chartFrame_->setDecimalSeparator(separator);
    if (trendWindow_)
        trendWindow_->setDecimalSeparator(separator);
}

void MainWindow::applyConfiguration(const QString& programFolder)
{
    screenshotWriter_->setProgramFolder(programFolder);
    QFile conf(InstallLayout(programFolder).confIniPath());
    if (conf.fileName().isEmpty() || !conf.open(QIODevice::ReadOnly))
        return applyLimitsConfiguration(std::nullopt); // optional: the defaults stay
    const QByteArray text = conf.readAll();
    const StartupSettings settings =
        ParseConfIni(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    applyArchiveConfiguration(settings.archivePath, settings.keepArchive);
    applyLimitsConfiguration(settings.limitsPath);
    applyLiveConfiguration(settings.kissServer, settings.recordPath);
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
    layout()->activate();
}

void MainWindow::SetBusy(bool on)
{
    if (!on)
        debugLog()->Flush(); // the end of a file
    if (on == busy_)
        return; // no nesting: the last call wins
    busy_ = on;
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::ShowSourceCall(std::string_view call)
{
    sourceCallLabel_->setText(Latin1(call));
}

void MainWindow::AppendDebugLine(std::string_view line)
{
    // While a file is read (busy), its lines are gathered and go onto the
    // page in one block at its end: one layout and repaint instead of one a
    // line. While connected, the coalesced live refresh puts them on.
    debugLog()->Gather(line);
    if (!busy_ && !liveSession_->IsActive())
        debugLog()->Flush();
}

DebugLog* MainWindow::debugLog() const
{
    return pages_->debugLog();
}

void MainWindow::ShowInfo()
{
    if (!infoWindow_)
        infoWindow_ = new InfoWindow();
    infoWindow_->show();
    infoWindow_->raise();
    infoWindow_->activateWindow();
}

void MainWindow::ExitProgram()
{
    DisconnectFromKissServer(); // the recording closed whole
    batchReader_->Stop();
    finishArchive();
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void MainWindow::SetMergeKissCopies(bool on)
{
    mergeKissCopies_ = on;
    RememberMergeKissCopies(on);
}

void MainWindow::LoadKissFiles()
{
    loadChosenFiles(openDialog_, OwnCsv::Read);
}

void MainWindow::LoadSatnogsFiles()
{
    loadChosenFiles(openSatnogsDialog_, OwnCsv::Skip);
}

void MainWindow::startLoad()
{
    DisconnectFromKissServer(); // files replace what a server sent
    state_->KeepNewest = false;
    state_->MergeKissCopies = mergeKissCopies_;
    InitChannelLabels();
    pages_->ClearValues();
    state_->ClearRecords();
}

void MainWindow::loadChosenFiles(const OpenDialog& dialog, OwnCsv ownCsv)
{
    if (batchReader_->reading())
        return; // a second load from inside the event pump of the first
    if (liveSession_->IsActive())
        return loadChosenWhileLive(dialog, ownCsv);
    startLoad();
    const OpenDialogResult result = CheckSelectionLength(dialog(this));
    switch (result.outcome) {
    case OpenDialogResult::Outcome::Chosen:
        return readChosenFiles(SortedBatch(result.files), ownCsv);
    case OpenDialogResult::Outcome::Cancelled:
        if (archiveRange_) // the previous batch came from the archive
            return ShowArchiveRecords(archiveRange_->first, archiveRange_->second);
        break; // the previous batch is read again
    case OpenDialogResult::Outcome::TooLong:
        return showTooManyFiles();
    case OpenDialogResult::Outcome::Failed:
        return;
    }
    readBatch();
}

void MainWindow::loadChosenWhileLive(const OpenDialog& dialog, OwnCsv ownCsv)
{
    // The dialog opens over the live records; only files chosen in it end
    // the reception. Anything else leaves connection, store and screen.
    const OpenDialogResult result = CheckSelectionLength(dialog(this));
    if (result.outcome == OpenDialogResult::Outcome::TooLong)
        return showTooManyFiles();
    if (result.outcome != OpenDialogResult::Outcome::Chosen)
        return;
    QStringList others = result.files;
    const QStringList ours = ownCsv == OwnCsv::Skip ? TakeOwnCsvFiles(others) : QStringList();
    if (others.isEmpty())
        return showStatus(OwnCsvText(SortedBatch(ours)), true);
    startLoad();
    readChosenFiles(SortedBatch(result.files), ownCsv);
}

void MainWindow::showTooManyFiles()
{
    // No title of its own: the program's name stands there.
    messageBox_(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                QStringLiteral("Es wurden zu viele Dateien ausgew\u00e4hlt!"));
}

void MainWindow::readChosenFiles(QStringList files, OwnCsv ownCsv)
{
    const QStringList ours = ownCsv == OwnCsv::Skip ? TakeOwnCsvFiles(files) : QStringList();
    if (ours.isEmpty()) {
        batchFiles_ = files;
        archiveRange_.reset();
        return readBatch();
    }
    // The others load; with none, the previous batch is read again, as after
    // a cancel. The status line names what was left out.
    if (files.isEmpty() && archiveRange_) { // the previous batch came from the archive
        archiveLeftOut_ = OwnCsvText(ours);
        return ShowArchiveRecords(archiveRange_->first, archiveRange_->second);
    }
    if (!files.isEmpty()) {
        batchFiles_ = files;
        archiveRange_.reset();
    }
    const auto summary = batchReader_->Read(batchFiles_);
    archiveBatchRead();
    updateLimitEvents();
    QString text = OwnCsvText(ours);
    if (summary && !files.isEmpty())
        text = QFile::decodeName(QByteArray::fromStdString(summary->Text())) + outOfLimitsSuffix() +
               QStringLiteral("; ") + text;
    showStatus(text, true);
    appendArchiveProblem();
}

void MainWindow::OpenFiles(const QStringList& files)
{
    if (batchReader_->reading() || files.isEmpty())
        return;
    // A folder brings the captures and exports in it; one with none leaves
    // the batch on show, and a connection, as they are.
    const DroppedBatch dropped = ExpandDroppedFolders(files);
    if (dropped.files.isEmpty())
        return showStatus(dropped.NothingText(), true);
    startLoad();
    batchFiles_ = SortedBatch(dropped.files);
    archiveRange_.reset();
    readBatch(dropped.LeftOutText());
}

void MainWindow::readBatch(const QString& leftOut)
{
    // The last file's path gives way to what the whole load found.
    const auto summary = batchReader_->Read(batchFiles_);
    archiveBatchRead();
    updateLimitEvents();
    if (summary) {
        showStatus(QFile::decodeName(QByteArray::fromStdString(summary->Text())) + outOfLimitsSuffix() + leftOut,
                   summary->NeedsAttention());
    }
    appendArchiveProblem();
}

void MainWindow::refreshOnChannel5()
{
    refreshOnChannel(5);
}

void MainWindow::refreshOnChannel(int channel)
{
    Option1_Click(channel);
    pages_->option(channel)->setChecked(true);
    HScroll1_Change();
}

void MainWindow::ShowRecord(int n)
{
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
    pages_->ShowValues(record, decimalSeparator_);
    rxTimeLabel_->setText(Latin1(record.RxTime));
}

void MainWindow::showCounter()
{
    recordCounter_->setText(QStringLiteral("#%1 / ").arg(scrollBar_->value()) +
                            QString::fromStdString(RecordCountText(*state_)));
}

void MainWindow::showCounterAndRange()
{
    showCounter();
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
    ShowRecord(scrollBar_->value());
    chartFrame_->MarkRecord(scrollBar_->value());
}

void MainWindow::Option1_Click(int index)
{
    selectedChannel_ = index;
    const QString unit = pages_->unitLabel(index)->text();
    const QString caption = pages_->caption(index);
    chartFrame_->setTitle(unit.isEmpty() ? caption : caption + QStringLiteral(" (") + unit + QLatin1Char(')'));
    pages_->Highlight(index);
    showCounterAndRange();

    if (!keyState_->TakeFreshPress()) {
        DrawChannelChart(index);
    } else if (IsXyzChannel(index)) {
        const int x = XyzGroupStart(index);
        DrawXyzChart(x, x + 1, x + 2);
    } // any other channel: the chart stays as it is
}

void MainWindow::Check1_Click()
{
    DrawChannelChart(selectedChannel_);
}

void MainWindow::DrawChannelChart(int channel, Replot replot)
{
    liveView_->ChooseChartQuality();
    shownChart_ = {channel, -1, -1};
    const ChartDescription chart = DescribeChannelChart(*state_, channel, pages_->captionBytes(channel),
                                                        chartFrame_->barCheck()->isChecked(), shownLimits());
    chartFrame_->Show(chart, replot);
    timeSpanLabel_->setText(chart.timeSpan ? Latin1(*chart.timeSpan) : QString());
}

void MainWindow::DrawXyzChart(int x, int y, int z, Replot replot)
{
    liveView_->ChooseChartQuality();
    shownChart_ = {x, y, z};
    const std::string cx = pages_->captionBytes(x);
    const std::string cy = pages_->captionBytes(y);
    const std::string cz = pages_->captionBytes(z);
    chartFrame_->Show(DescribeXyzChart(*state_, {x, y, z}, {cx, cy, cz}, shownLimits()), replot);
}

void MainWindow::WriteCsvExport()
{
    writeExport(ExportKind::Csv, ExportPlace::Default);
}

void MainWindow::WriteTlmExport()
{
    writeExport(ExportKind::Tlm, ExportPlace::Default);
}

void MainWindow::WriteCsvExportAs()
{
    writeExport(ExportKind::Csv, ExportPlace::Ask);
}

void MainWindow::WriteTlmExportAs()
{
    writeExport(ExportKind::Tlm, ExportPlace::Ask);
}

void MainWindow::writeExport(ExportKind kind, ExportPlace place)
{
    const bool csv = kind == ExportKind::Csv;
    const QString title = csv ? QStringLiteral("Write CSV File As") : QStringLiteral("Write TLM File As");
    const ExportPlaceDialog ask = [this, title](const std::string& proposed) {
        const QString chosen = saveDialog_(this, title, QFile::decodeName(QByteArray::fromStdString(proposed)));
        return QFile::encodeName(chosen).toStdString();
    };
    const ExportResult result =
        csv ? RunCsvExport(*state_, exportMemory_, pages_->captionBytes(), decimalSeparator_, batchFiles_, place, ask)
            : RunTlmExport(*state_, exportMemory_, pages_->tlmChannels(), batchFiles_, place, ask);
    if (!result.status.isEmpty()) // empty: the user cancelled
        showStatus(result.status, !result.written);
}

void MainWindow::TakeScreenshot()
{
    screenshotWriter_->Take(state_->InputPath, {chartFrame_->barCheck(), screenshotButton_});
}

void MainWindow::showStatus(const QString& text, bool failure)
{
    SetStatusText(statusLine_, text, failure);
}

} // namespace ardune
