// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace ardune {

// Where the viewer looks for its files and puts its pictures, run from the
// build tree or from an install. Every folder given or returned here is the
// program's folder as a path; a returned folder ends with "/".
class InstallLayout {
public:
    explicit InstallLayout(const QString& programFolder);

    // True when the program runs from an install: its folder is
    // <prefix>/bin and <prefix>/share/ardune exists.
    bool installed() const;
    // The default screenshot folder: the user's pictures folder for an
    // install (whose program folder is not writable), else the program's
    // folder.
    QString screenshotFolder() const;
    // conf.ini beside the program, else in the user's configuration folder
    // (~/.config/ardune/conf.ini); empty when neither is a file.
    QString confIniPath() const;
    // Our PNG converter: in the install's libexec folder, then beside the
    // program (the build tree), then on PATH; empty when there is none.
    // The libexec folder comes first so that an install in /usr never runs
    // an unrelated program of the same name from /usr/bin.
    QString converter() const;

private:
    QString folder_; // ends with "/"
};

} // namespace ardune
