// SPDX-License-Identifier: MIT
#include "ui/install_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ardune {
namespace {

// Relative to the program's folder; set by the build from the install
// folders (../libexec/ardune and ../share/ardune by default).
constexpr const char* kLibexecFromBin = ARDUNE_LIBEXEC_FROM_BIN;
// Appended to folder_, which always ends with "/", so these relative paths are resolved from the
// program's folder.
constexpr const char* kDataFromBin = ARDUNE_DATA_FROM_BIN;

QString WithSlash(const QString& folder)
{
    // An empty folder becomes "/", so the paths built from it are absolute.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

InstallLayout::InstallLayout(const QString& programFolder) : folder_(WithSlash(programFolder)) {}

bool InstallLayout::installed() const
{
    // QDir cleans the trailing slash, so the folder's last name must be exactly "bin", and the
    // data folder must exist beside it; both are needed.
    return QDir(folder_).dirName() == QLatin1String("bin") && QFileInfo(folder_ + QLatin1String(kDataFromBin)).isDir();
}

QString InstallLayout::screenshotFolder() const
{
    if (!installed())
        return folder_;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // When the system has no pictures folder, the program's folder is used even for an install.
    return pictures.isEmpty() ? folder_ : WithSlash(pictures);
}

QString InstallLayout::confIniPath() const
{
    const QString beside = folder_ + QStringLiteral("conf.ini");
    // A conf.ini beside the program is preferred over the user's one.
    if (QFileInfo(beside).isFile())
        return beside;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString user = config + QStringLiteral("/ardune/conf.ini");
    // An empty configuration location would otherwise give "/ardune/conf.ini" at the root, so it
    // is not checked.
    return !config.isEmpty() && QFileInfo(user).isFile() ? user : QString();
}

QString InstallLayout::converter() const
{
    const QString name = QStringLiteral("nconvert");
    const QString libexec = QDir::cleanPath(folder_ + QLatin1String(kLibexecFromBin));
    // Searches only the given folder each time, first the libexec folder, then the program's
    // folder; cleanPath resolves the "../" parts.
    for (const QString& folder : {libexec, QDir::cleanPath(folder_)}) {
        const QString found = QStandardPaths::findExecutable(name, {folder});
        if (!found.isEmpty())
            return found;
    }
    // Last, the usual PATH search; an empty result means no converter was found.
    return QStandardPaths::findExecutable(name);
}

} // namespace ardune
