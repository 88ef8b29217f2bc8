// SPDX-License-Identifier: MIT
#pragma once

#include "output/export_files.h"

#include <QObject>
#include <QPixmap>
#include <QString>

#include <initializer_list>
#include <string>

class QWidget;

namespace ardune {

// The screenshot command's work: grabs the client area whole, scrolled or
// not, saves it as a bitmap named after the input in the screenshot folder
// and starts the PNG converter on it. Outcomes reach the window through the
// signals.
class ScreenshotWriter : public QObject {
    Q_OBJECT
public:
    // `client`: the area the picture shows; the picture follows its size.
    ScreenshotWriter(QWidget* client, QObject* parent);

    // The default folder for `programFolder` (see InstallLayout), and where
    // the converter is looked for.
    void setProgramFolder(const QString& programFolder);
    // The screenshot folder (file-system bytes, ending with "/"); conf.ini's
    // IMAGE_PATH sets it.
    const std::string& folder() const { return folder_; }
    void setFolder(const std::string& folder) { folder_ = folder; }
    // The off-screen picture, as large as the client area.
    const QPixmap& picture() const { return picture_; }

    // Saves the picture of the client area, without the `leftOut` controls,
    // as <folder><input name>.bmp (a ReplacingFile: a link there is
    // replaced, not followed) and starts the converter on it. Without an
    // input file, only says so. Neither the bitmap nor the PNG replaces one
    // of `files`: that is said, and nothing is written.
    void Take(const std::string& inputPath, const FilesInUse& files, std::initializer_list<QWidget*> leftOut);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // For the status line; `failure` shows it as a failure.
    void status(const QString& text, bool failure);
    // The converter program is nowhere to be found.
    void converterMissing();

private:
    void fitToClient();
    void startConverter(const std::string& bitmapPath);

    QWidget* client_;
    QPixmap picture_;
    std::string folder_;
    std::string picturesFolder_; // an install's default, made when missing
    QString programFolder_;
};

} // namespace ardune
