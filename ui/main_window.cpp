// SPDX-License-Identifier: MIT
#include "ui/main_window.h"

#include "common/regional_settings.h"
#include "core/input_decoder.h"
#include "core/kiss_reader.h"
#include "core/load_summary.h"
#include "output/export_files.h"
#include "text/number_text.h"
#include "ui/artwork.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/client_scroll_area.h"
#include "ui/conf_ini.h"
#include "ui/form_layout.h"
#include "ui/info_window.h"
#include "ui/install_layout.h"
#include "ui/key_state.h"
#include "ui/latin1.h"
#include "ui/live_session.h"
#include "ui/record_navigator.h"
#include "ui/screenshot_converter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

namespace ardune {
namespace {

const QColor kFormGrey(240, 240, 240);
// The frame of a window the window manager has not decorated yet: at least
// as tall as the usual title bars, so that the title bar shows when the
// window is placed by this guess.
const QMargins kFrameGuess(4, 40, 4, 4);
constexpr int kPlaceRetryMs = 100;
constexpr int kPlaceAttempts = 30;

template <typename W> W* Place(W* widget, const layout::Placement& place)
{
    widget->setObjectName(QLatin1String(place.name));
    widget->setGeometry(layout::PxRect(place));
    return widget;
}

QLabel* BoldLabel(QWidget* parent, const layout::Placement& place)
{
    QLabel* label = Place(new QLabel(parent), place);
    label->setFont(WindowFont(8.25, true));
    label->setTextFormat(Qt::PlainText); // times and calls from captures are never markup
    return label;
}

QLineEdit* StatusBox(QWidget* parent, const layout::Placement& place, const QColor& text)
{
    QLineEdit* box = Place(new QLineEdit(parent), place);
    box->setReadOnly(true);
    box->setFrame(false);
    box->setFont(WindowFont());
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, kFormGrey);
    pal.setColor(QPalette::Text, text);
    box->setPalette(pal);
    return box;
}

// The 8-bit text of a control, as the files and the charts take it.
std::string Latin1Bytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

void SetBoxBackground(QLineEdit* box, const QColor& colour)
{
    QPalette pal = box->palette();
    if (pal.color(QPalette::Base) == colour)
        return;
    pal.setColor(QPalette::Base, colour);
    box->setPalette(pal);
}

// Saves the screenshot bitmap, replacing a file of that name; on failure
// `reason` says why, in the system's words where it gives them.
bool SaveBitmap(const QPixmap& picture, const QString& path, QString& reason)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    if (picture.save(&file, "BMP") && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    reason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the bitmap could not be made");
    file.remove(); // no partial bitmap is left for the converter
    return false;
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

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
    openSatnogsDialog_ = RunOpenSatnogsDialog;
    messageBox_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        ShowMessageBox(this, icon, title, text);
    };
    keys_ = new KeyState(this);
    live_ = new LiveSession(*state_, *this, this);
    connectDialog_ = RunConnectDialog;
    // The program ends with its last window: a load in progress stops too.
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] { exitRequested_ = true; });

    buildClientArea();
    buildMenus();
    connectExploring();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setAcceptDrops(true);

    // Start-up: captions, default screenshot folder, conf.ini.
    InitChannelLabels();
    applyConfiguration(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder);
    sizePicture2();
}

MainWindow::~MainWindow()
{
    if (busy_)
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::buildClientArea()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(layout::Px(layout::kClientWidth), layout::Px(layout::kClientHeight));
    client->setAutoFillBackground(true);
    client_ = client;
    scrollArea_ = new ClientScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("ClientScrollArea"));
    scrollArea_->setWidget(client);
    setCentralWidget(scrollArea_);

    pages_ = Place(new ChannelPages(client), layout::SSTab1);
    timeSpanLabel_ = BoldLabel(client, layout::Label5);
    sourceCallLabel_ = BoldLabel(client, layout::Label6);
    QPalette blue = sourceCallLabel_->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    sourceCallLabel_->setPalette(blue);
    rxTimeLabel_ = BoldLabel(client, layout::Label3);
    rxTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chartFrame_ = Place(new ChartFrame(client), layout::Frame1);

    screenshotButton_ = Place(new QPushButton(QStringLiteral("S"), client), layout::Command1);
    screenshotButton_->setFont(WindowFont());
    statusLine_ = StatusBox(client, layout::Text4, QColor(128, 128, 128));
    counter_ = StatusBox(client, layout::Text2, palette().color(QPalette::ButtonText));
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    scrollBar_ = Place(new QScrollBar(Qt::Horizontal, client), layout::HScroll1);
    scrollBar_->setRange(1, 1);
    scrollBar_->setValue(1);
    scrollBar_->setSingleStep(1);
    scrollBar_->setPageStep(1);
    scrollBar_->setTracking(false); // the record follows the thumb when it is let go

    for (int ch = 0; ch < kChannelCount; ++ch) // the window's grey until a channel is selected
        SetBoxBackground(pages_->valueBox(ch), kFormGrey);
    connect(pages_, &ChannelPages::channelClicked, this, &MainWindow::Option1_Click);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &MainWindow::HScroll1_Change);
    connect(chartFrame_->barCheck(), &QCheckBox::clicked, this, &MainWindow::Check1_Click);
    connect(screenshotButton_, &QPushButton::clicked, this, &MainWindow::TakeScreenshot);
}

// The chart's read-out, click and context menu, and the keyboard and
// "Go to Record" of the record view: every move goes through the scroll bar.
void MainWindow::connectExploring()
{
    chartFrame_->setDecimalSeparator(decimalSeparator_);
    connect(chartFrame_, &ChartFrame::recordClicked, scrollBar_, &QScrollBar::setValue);
    connect(chartFrame_, &ChartFrame::message, statusLine_, &QLineEdit::setText);
    navigator_ = new RecordNavigator(this, scrollBar_, *state_, pages_->debugLog());
    connect(navigator_, &RecordNavigator::message, statusLine_, &QLineEdit::setText);
}

void MainWindow::setDecimalSeparator(char separator)
{
    decimalSeparator_ = separator;
    chartFrame_->setDecimalSeparator(separator);
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    const auto addAction = [](QWidget* owner, const QString& text, const char* name) {
        auto* action = new QAction(text, owner);
        action->setObjectName(QLatin1String(name));
        owner->addAction(action);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction* open = addAction(file, QStringLiteral("Open Kiss File"), "MnuOpenKissFile");
    connect(open, &QAction::triggered, this, &MainWindow::LoadKissFiles);
    connect(addAction(file, QStringLiteral("Open SatNOGS CSV"), "MnuOpenCSV"), &QAction::triggered, this,
            &MainWindow::LoadSatnogsFiles);
    buildLiveActions(file);
    QAction* exit = addAction(file, QStringLiteral("Exit"), "MenuFileExit");
    connect(exit, &QAction::triggered, this, &MainWindow::ExitProgram);

    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    connect(addAction(tlm, QStringLiteral("Write CSV File"), "WriteCSVFile"), &QAction::triggered, this,
            &MainWindow::WriteCsvExport);
    connect(addAction(tlm, QStringLiteral("Write TLM File"), "WriteTLMFile"), &QAction::triggered, this,
            &MainWindow::WriteTlmExport);

    // "Info" is a command on the menu bar itself.
    QAction* info = addAction(bar, QStringLiteral("Info"), "MnuInfo");
    connect(info, &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::applyConfiguration(const QString& programFolder)
{
    programFolder_ = programFolder;
    const InstallLayout install(programFolder);
    state_->ImagePath = QFile::encodeName(install.screenshotFolder()).toStdString();
    if (install.installed())
        picturesFolder_ = state_->ImagePath;
    QFile conf(install.confIniPath());
    if (conf.fileName().isEmpty() || !conf.open(QIODevice::ReadOnly))
        return; // optional: the defaults stay
    const QByteArray text = conf.readAll();
    const StartupSettings settings =
        ParseConfIni(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    applyLiveConfiguration(settings.kissServer, settings.recordPath);
    if (settings.imagePath)
        state_->ImagePath = *settings.imagePath;
    if (settings.showScreenshotButton)
        screenshotButton_->setHidden(!*settings.showScreenshotButton);
}

void MainWindow::InitChannelLabels()
{
    pages_->InitChannelLabels();
}

void MainWindow::sizePicture2()
{
    const QSize size = client_->size();
    if (picture2_.size() != size)
        picture2_ = QPixmap(size);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    sizePicture2();
    if (!centred_) {
        centred_ = true;
        placeWhenFrameKnown();
    }
}

void MainWindow::placeWhenFrameKnown()
{
    // The window manager reports the frame only some time after the window
    // is mapped: place the window now, and again once the real title bar is
    // known (or after a few seconds without a window manager).
    placeOnScreen();
    if (frameGeometry() == geometry() && ++placeAttempts_ < kPlaceAttempts)
        QTimer::singleShot(kPlaceRetryMs, this, &MainWindow::placeWhenFrameKnown);
}

QMargins MainWindow::frameMargins() const
{
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!known.isNull() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return known;
    return kFrameGuess; // not decorated yet: a usual title bar and border
}

void MainWindow::placeOnScreen()
{
    const QScreen* s = screen();
    if (!s)
        return;
    const QMargins frame = frameMargins();
    if (frame == placedWith_ && placed_)
        return;
    placed_ = true;
    placedWith_ = frame;
    // Below the title bar and the menu bar, the client area gets what the
    // screen has left; it scrolls when that is less than its size.
    const QRect avail = s->availableGeometry();
    scrollArea_->setRoom(QSize(avail.width() - frame.left() - frame.right(),
                               avail.height() - frame.top() - frame.bottom() - menuBar()->sizeHint().height()));
    layout()->activate();
    const QSize outer = size().grownBy(frame);
    const QPoint frameTopLeft(avail.x() + std::max(0, (avail.width() - outer.width()) / 2),
                              avail.y() + std::max(0, (avail.height() - outer.height()) / 2));
    // Placed by the client area's corner, below the frame as known or
    // guessed: before the window manager has drawn the frame, a position
    // that includes it would be taken for the client area's.
    if (QWindow* handle = windowHandle())
        handle->setPosition(frameTopLeft + QPoint(frame.left(), frame.top()));
    else
        move(frameTopLeft);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    sizePicture2();
}

void MainWindow::SetBusy(bool on)
{
    if (!on)
        flushDebugLines(); // the end of a file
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
    pendingDebugLines_.append(QLatin1StringView(line.data(), static_cast<qsizetype>(line.size())));
    pendingDebugLines_.append(QLatin1Char('\n'));
    if (!busy_ && (live_ == nullptr || !live_->IsActive()))
        flushDebugLines();
}

void MainWindow::flushDebugLines()
{
    appendDebugLines();
    dropOldestDebugLines();
}

void MainWindow::appendDebugLines()
{
    if (pendingDebugLines_.isEmpty())
        return;
    // Appends at the end of the document, after anything the user typed,
    // without moving the view or rebuilding the text.
    QTextCursor end(pages_->debugLog()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(pendingDebugLines_);
    pendingDebugLines_.clear();
}

void MainWindow::dropOldestDebugLines()
{
    // Every line ends with a line end, so the last block is the empty one
    // after it.
    QTextDocument* document = pages_->debugLog()->document();
    const int lines = document->blockCount() - 1;
    if (lines > ChannelPages::kMaxDebugLines + ChannelPages::kDebugLineSlack) {
        // The selection reaches the first kept line in one step: stepping
        // over the dropped lines one by one lays out and shapes each of them
        // (a frame's line is 800 characters), about 0.3 s for 2,000 lines.
        const QTextBlock firstKept = document->findBlockByNumber(lines - ChannelPages::kMaxDebugLines);
        QTextCursor oldest(document);
        oldest.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
}

void MainWindow::ShowInfo()
{
    if (!info_)
        info_ = new InfoWindow();
    info_->show();
    info_->raise();
    info_->activateWindow();
}

void MainWindow::ExitProgram()
{
    DisconnectFromKissServer(); // the recording closed whole
    exitRequested_ = true;
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

} // namespace ardune

namespace ardune {

QString MainWindow::optionCaption(int channel) const
{
    return pages_->option(channel)->text();
}

void MainWindow::LoadKissFiles()
{
    loadChosenFiles(openDialog_);
}

void MainWindow::LoadSatnogsFiles()
{
    loadChosenFiles(openSatnogsDialog_);
}

void MainWindow::startLoad()
{
    DisconnectFromKissServer(); // files replace what a server sent
    state_->KeepNewest = false;
    InitChannelLabels();
    for (int ch = 0; ch < kChannelCount; ++ch)
        pages_->valueBox(ch)->clear();
    state_->ClearRecords();
}

void MainWindow::loadChosenFiles(const OpenDialog& dialog)
{
    if (loading_)
        return; // a second load from inside the event pump of the first
    startLoad();
    const OpenDialogResult result = CheckSelectionLength(dialog(this));
    switch (result.outcome) {
    case OpenDialogResult::Outcome::Chosen:
        list3_ = SortedBatch(result.files);
        break;
    case OpenDialogResult::Outcome::Cancelled:
        break; // the previous batch is read again
    case OpenDialogResult::Outcome::TooLong:
        // No title of its own: the program's name stands there.
        messageBox_(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Es wurden zu viele Dateien ausgew\u00e4hlt!"));
        return;
    case OpenDialogResult::Outcome::Failed:
        return;
    }
    readBatch();
}

void MainWindow::OpenFiles(const QStringList& files)
{
    if (loading_ || files.isEmpty())
        return;
    startLoad();
    list3_ = SortedBatch(files);
    readBatch();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!loading_ && !DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (loading_ || files.isEmpty())
        return;
    event->acceptProposedAction();
    // Loaded once the drop has ended, so that the dragging program is not kept waiting.
    QMetaObject::invokeMethod(
        this, [this, files] { OpenFiles(files); }, Qt::QueuedConnection);
}

void MainWindow::readBatch()
{
    loading_ = true;
    LoadSummary summary;
    const QStringList batch = list3_; // the count is taken once
    for (const QString& path : batch) {
        state_->InputPath = QFile::encodeName(path).toStdString();
        showStatus(path, false);
        QCoreApplication::processEvents();
        if (exitRequested_)
            break; // "Exit", or the last window closed, while the events ran: end now
        // Any kind of input, recognised per file.
        summary.AddFile(state_->InputPath, DecodeInputFile(*state_, *this, state_->InputPath));
        refreshOnChannel5();
    }
    loading_ = false;
    if (exitRequested_ || batch.isEmpty())
        return;
    // The last file's path gives way to what the whole load found.
    summary.records = static_cast<std::uint64_t>(state_->Count());
    showStatus(QFile::decodeName(QByteArray::fromStdString(summary.Text())), summary.NeedsAttention());
}

void MainWindow::refreshOnChannel5()
{
    constexpr int kRefreshChannel = 5;
    Option1_Click(kRefreshChannel);
    pages_->option(kRefreshChannel)->setChecked(true);
    HScroll1_Change();
}

void MainWindow::ShowRecord(int n)
{
    const TelemetryRecord& record = state_->Records[static_cast<std::size_t>(std::clamp(n, 1, kMaxRecords))];
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        const QString text = Latin1(DisplayText(ChannelTable[i].format, record.Value[i], decimalSeparator_));
        // A box whose text stays is left alone: setting it lays it out and
        // repaints it anyway (a live refresh shows the next record, and most
        // channels change slowly).
        QLineEdit* box = pages_->valueBox(ch);
        if (box->text() != text)
            box->setText(text);
    }
    rxTimeLabel_->setText(Latin1(record.RxTime));
    pages_->headerLabel()->setText(Latin1(record.Header));
    pages_->callLabel(0)->setText(Latin1(record.Call0));
    pages_->callLabel(1)->setText(Latin1(record.Call1));
    pages_->callLabel(2)->setText(Latin1(record.Call2));
}

void MainWindow::showCounterAndRange()
{
    counter_->setText(QStringLiteral("#%1 / ").arg(scrollBar_->value()) +
                      QString::fromStdString(RecordCountText(*state_)));
    // The store's count as the maximum, but never below the minimum 1:
    // Qt would lower the minimum to meet it.
    scrollBar_->setMaximum(std::max(1, static_cast<int>(static_cast<std::int16_t>(state_->Count()))));
}

void MainWindow::HScroll1_Change()
{
    if (state_->SelectedChannel >= 0 && state_->SelectedChannel <= 50)
        showCounterAndRange();
    ShowRecord(scrollBar_->value());
    chartFrame_->MarkRecord(scrollBar_->value());
}

void MainWindow::Option1_Click(int index)
{
    state_->SelectedChannel = index;
    const QString unit = pages_->unitLabel(index)->text();
    chartFrame_->setTitle(unit.isEmpty() ? optionCaption(index)
                                         : optionCaption(index) + QStringLiteral(" (") + unit + QLatin1Char(')'));

    QButtonGroup* group = pages_->optionGroup();
    group->setExclusive(false);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (ch == index)
            continue;
        SetBoxBackground(pages_->valueBox(ch), Qt::white);
        pages_->option(ch)->setChecked(false);
    }
    group->setExclusive(true);
    showCounterAndRange();
    SetBoxBackground(pages_->valueBox(index), QColor(255, 255, 192));

    if (!keys_->TakeFreshPress()) {
        DrawChannelChart(index);
    } else if (IsXyzChannel(index)) {
        const int x = XyzGroupStart(index);
        DrawXyzChart(x, x + 1, x + 2);
    } // any other channel: the chart stays as it is
}

void MainWindow::Check1_Click()
{
    DrawChannelChart(state_->SelectedChannel);
}

void MainWindow::DrawChannelChart(int channel, Replot replot)
{
    drawChartsFast(live_ != nullptr && live_->IsActive());
    shownChart_ = {channel, -1, -1};
    const ChartDescription chart = DescribeChannelChart(*state_, channel, Latin1Bytes(optionCaption(channel)),
                                                        chartFrame_->barCheck()->isChecked());
    chartFrame_->Show(chart, replot);
    if (chart.timeSpan)
        timeSpanLabel_->setText(Latin1(*chart.timeSpan));
}

void MainWindow::DrawXyzChart(int x, int y, int z, Replot replot)
{
    drawChartsFast(live_ != nullptr && live_->IsActive());
    const std::string cx = Latin1Bytes(optionCaption(x));
    const std::string cy = Latin1Bytes(optionCaption(y));
    const std::string cz = Latin1Bytes(optionCaption(z));
    shownChart_ = {x, y, z};
    chartFrame_->Show(DescribeXyzChart(*state_, {x, y, z}, {cx, cy, cz}), replot);
}

} // namespace ardune

namespace ardune {

void MainWindow::WriteCsvExport()
{
    ChannelTexts captions;
    for (int ch = 0; ch < kChannelCount; ++ch)
        captions[static_cast<std::size_t>(ch)] = Latin1Bytes(optionCaption(ch));
    const ExportResult result = RunCsvExport(*state_, captions, decimalSeparator_, list3_);
    showStatus(result.status, !result.written);
}

void MainWindow::WriteTlmExport()
{
    TlmChannels channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        TlmChannel& c = channels[static_cast<std::size_t>(ch)];
        c.caption = Latin1Bytes(optionCaption(ch));
        c.value = Latin1Bytes(pages_->valueBox(ch)->text());
        c.unit = Latin1Bytes(pages_->unitLabel(ch)->text());
    }
    const ExportResult result = RunTlmExport(*state_, channels, list3_);
    showStatus(result.status, !result.written);
}

void MainWindow::TakeScreenshot()
{
    if (state_->InputPath.empty()) {
        showStatus(kNoInputFile, true);
        return;
    }
    QWidget* check = chartFrame_->barCheck();
    const bool buttonHidden = screenshotButton_->isHidden();
    check->hide();
    screenshotButton_->hide();
    QCoreApplication::processEvents();
    picture2_ = client_->grab(QRect(QPoint(0, 0), picture2_.size())); // whole, scrolled or not
    const std::string bitmap = state_->ImagePath + BitmapName(state_->InputPath);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(bitmap));
    if (!picturesFolder_.empty() && state_->ImagePath == picturesFolder_) // a new user may have none yet
        QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(picturesFolder_)));
    QString reason;
    const bool saved = SaveBitmap(picture2_, shown, reason);
    showStatus(shown + (saved ? QStringLiteral(" saved") : QStringLiteral(" could not be saved: ") + reason), !saved);
    check->show();
    screenshotButton_->setHidden(buttonHidden);
    if (saved)
        startConverter(bitmap);
}

void MainWindow::showStatus(const QString& text, bool failure)
{
    // Grey as the form sets it; dark red when something failed.
    QPalette pal = statusLine_->palette();
    pal.setColor(QPalette::Text, failure ? QColor(139, 0, 0) : QColor(128, 128, 128));
    statusLine_->setPalette(pal);
    statusLine_->setText(text);
}

void MainWindow::startConverter(const std::string& bitmapPath)
{
    const QString program = InstallLayout(programFolder_).converter();
    const auto notFound = [this] {
        messageBox_(QMessageBox::Information, QStringLiteral("Error"), QStringLiteral("nconvert.exe not found"));
    };
    if (program.isEmpty()) {
        notFound();
        return;
    }
    const QString bitmap = QFile::decodeName(QByteArray::fromStdString(bitmapPath));
    const QString png = QFile::decodeName(QByteArray::fromStdString(PngPathFor(bitmapPath)));
    auto* converter = new ScreenshotConverter(program, bitmap, png, this);
    connect(converter, &ScreenshotConverter::converted, this,
            [this](const QString& path) { showStatus(path + QStringLiteral(" converted and saved"), false); });
    connect(converter, &ScreenshotConverter::conversionFailed, this,
            [this, bitmap](const QString&, const QString& reason) {
                showStatus(QStringLiteral("the conversion of ") + bitmap + QStringLiteral(" to PNG failed: ") + reason,
                           true);
            });
    connect(converter, &ScreenshotConverter::notStarted, this, notFound);
    converter->Start();
}

} // namespace ardune
