// SPDX-License-Identifier: MIT
#pragma once

#include "decoder_state.h"
#include "info_window.h"
#include "window_hooks.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace ardune {

class ChannelPages;
class ChartFrame;

// The main window Form1: coordinates the channel pages, the chart frame, the
// status row and the menus, owns the decoding state and gives the decoder its
// window hooks.
class MainWindow : public QMainWindow, public WindowHooks {
    Q_OBJECT
public:
    // `programFolder` is where conf.ini is looked for and the default
    // screenshot folder; the folder of the executable unless a test says.
    explicit MainWindow(const QString& programFolder = QString());
    ~MainWindow() override;

    DecoderState& state() { return *state_; }
    ChannelPages* pages() const { return pages_; }
    ChartFrame* chartFrame() const { return chartFrame_; }
    // The off-screen buffer of the screenshot, as large as the client area.
    const QPixmap& picture2() const { return picture2_; }
    QWidget* clientArea() const { return centralWidget(); }
    InfoWindow* infoWindow() const { return info_; }

    // Window hooks of the decoder.
    void SetBusy(bool on) override;
    void ShowSourceCall(std::string_view call) override;
    void AppendDebugLine(std::string_view line) override;

    void InitChannelLabels();
    // Opens the Info window, or brings the open one to the front.
    void ShowInfo();
    // "Exit": closes every window and ends the program.
    void ExitProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildClientArea();
    void buildMenus();
    void applyConfiguration(const QString& programFolder);
    void sizePicture2();

    std::unique_ptr<DecoderState> state_;
    ChannelPages* pages_ = nullptr;
    ChartFrame* chartFrame_ = nullptr;
    QLabel* timeSpanLabel_ = nullptr;         // Label5
    QLabel* sourceCallLabel_ = nullptr;       // Label6
    QLabel* rxTimeLabel_ = nullptr;           // Label3
    QPushButton* screenshotButton_ = nullptr; // Command1
    QLineEdit* statusLine_ = nullptr;         // Text4
    QLineEdit* counter_ = nullptr;            // Text2
    QScrollBar* scrollBar_ = nullptr;         // HScroll1
    QPixmap picture2_;
    QPointer<InfoWindow> info_;
    bool busy_ = false;
    bool centred_ = false;
};

} // namespace ardune
