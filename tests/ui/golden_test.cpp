// SPDX-License-Identifier: MIT
// The viewer's exports of tests/data/golden/golden.kss against the files a
// separate implementation made from the same description of the formats (see
// the README there). They do not read our channel table, so a wrong offset,
// type or factor of any channel shows here.
#include "tests/support/golden_files.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Outcome = ardune::OpenDialogResult::Outcome;

using ardune::testing::GoldenPath;
using ardune::testing::ReadFile;
using ardune::testing::WithoutAttribution;

TEST(Golden, ViewerExportsMatchTheIndependentFiles)
{
    ardune::testing::TempDir dir;
    fs::create_directories(dir.File("program"));
    fs::copy_file(GoldenPath("golden.kss"), dir.File("golden.kss"));
    ardune::MainWindow window(QString::fromStdString(dir.File("program")));
    window.setDecimalSeparator('.');
    const QStringList files{QString::fromStdString(dir.File("golden.kss"))};
    window.setOpenDialog([files](QWidget*) { return ardune::OpenDialogResult{Outcome::Chosen, files}; });
    window.LoadKissFiles();
    ASSERT_EQ(window.state().Count(), 60);

    window.findChild<QAction*>("WriteCSVFile")->trigger();
    EXPECT_TRUE(ReadFile(dir.File("golden.csv")) == ReadFile(GoldenPath("golden.csv"))) << "golden.csv differs";

    for (const int record : {1, 30, 60}) {
        window.findChild<QScrollBar*>("HScroll1")->setValue(record);
        window.findChild<QAction*>("WriteTLMFile")->trigger();
        const std::string expected = "record" + std::to_string(record) + ".tlm";
        EXPECT_EQ(WithoutAttribution(ReadFile(dir.File("golden.tlm"))),
                  WithoutAttribution(ReadFile(GoldenPath(expected))))
            << expected;
    }
    QApplication::closeAllWindows();
}

} // namespace
