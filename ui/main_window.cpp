// SPDX-License-Identifier: MIT
#include "main_window.h"

#include "artwork.h"
#include "channel_pages.h"
#include "chart_frame.h"
#include "conf_ini.h"
#include "form_layout.h"
#include "info_window.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>

namespace ardune {
namespace {

const QColor kFormGrey(240, 240, 240);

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

    buildClientArea();
    buildMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);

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
    setCentralWidget(client);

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
    addAction(file, QStringLiteral("Open Kiss File"), "MnuOpenKissFile");
    addAction(file, QStringLiteral("Open SatNOGS CSV"), "MnuOpenCSV")->setEnabled(false);
    QAction* exit = addAction(file, QStringLiteral("Exit"), "MenuFileExit");
    connect(exit, &QAction::triggered, this, &MainWindow::ExitProgram);

    QMenu* tlm = bar->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    addAction(tlm, QStringLiteral("Write CSV File"), "WriteCSVFile");
    addAction(tlm, QStringLiteral("Write TLM File"), "WriteTLMFile");

    // "Info" is a command on the menu bar itself.
    QAction* info = addAction(bar, QStringLiteral("Info"), "MnuInfo");
    connect(info, &QAction::triggered, this, &MainWindow::ShowInfo);
}

void MainWindow::applyConfiguration(const QString& programFolder)
{
    const QString folder = programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    state_->ImagePath = QFile::encodeName(folder).toStdString();
    QFile conf(folder + QStringLiteral("conf.ini"));
    if (!QFileInfo(conf).isFile() || !conf.open(QIODevice::ReadOnly))
        return; // optional: the defaults stay
    const QByteArray text = conf.readAll();
    const StartupSettings settings =
        ParseConfIni(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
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
    const QSize size = centralWidget()->size();
    if (picture2_.size() != size)
        picture2_ = QPixmap(size);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    sizePicture2();
    if (!centred_) {
        centred_ = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - frameGeometry().center() + pos());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    sizePicture2();
}

void MainWindow::SetBusy(bool on)
{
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
    sourceCallLabel_->setText(QString::fromLatin1(call.data(), static_cast<qsizetype>(call.size())));
}

void MainWindow::AppendDebugLine(std::string_view line)
{
    // Appends at the end of the document, after anything the user typed,
    // without moving the view or rebuilding the text.
    QTextCursor end(pages_->debugLog()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())) + QLatin1Char('\n'));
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
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

} // namespace ardune
