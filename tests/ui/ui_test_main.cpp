// SPDX-License-Identifier: MIT
// GoogleTest runner with a QApplication on the offscreen platform.
#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own conf.ini and folders stay out of the tests.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The mission archive too: every window keeps one unless told not to.
    const QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    // And the caches (the derived channels' summaries of the trend).
    const QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The tests expect "." as the regional decimal separator, whatever LANG
    // says. The C locale that QApplication set from LANG stays, so a run
    // under LANG=de_DE.UTF-8 still shows whether number texts follow it.
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
