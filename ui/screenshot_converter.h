// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace ardune {

// Starts the PNG converter on a saved screenshot bitmap and reports, without
// blocking the window, how it ended.
class ScreenshotConverter : public QObject {
    Q_OBJECT
public:
    // The converter's arguments for a bitmap: passed as a list, never
    // through a shell, so any character of the path is safe.
    static QStringList Arguments(const QString& bitmapPath);

    ScreenshotConverter(const QString& program, const QString& bitmapPath, const QString& pngPath, QObject* parent);
    // Starts the converter; the signals say how it went. Deletes itself
    // when it has reported.
    void Start();

signals:
    void converted(const QString& pngPath);
    // `reason`: the converter's last line on standard error, or how it ended.
    void conversionFailed(const QString& pngPath, const QString& reason);
    void notStarted();

private:
    QString program_;
    QString bitmapPath_;
    QString pngPath_;
};

} // namespace ardune
