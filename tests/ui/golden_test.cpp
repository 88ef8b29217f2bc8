// SPDX-License-Identifier: MIT
// The viewer's exports of tests/data/golden/golden.kss against the files a
// separate implementation made from the same description of the formats (see
// the README there). They do not read our channel table, so a wrong offset,
// type or factor of any channel shows here.
#include "main_window.h"
#include "temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Outcome = ardune::OpenDialogResult::Outcome;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Line 1 of a TLM file is compared up to the title and its three spaces;
// the attribution notice after them is free.
std::string WithoutAttribution(const std::string& tlm)
{
    const std::string title = "Ardune Telemetry Decoder   ";
    if (!tlm.starts_with(title))
        return "no title: " + tlm;
    return title + tlm.substr(tlm.find("\r\n"));
}

std::string Golden(const std::string& name)
{
    return std::string(ARDUNE_TEST_DATA) + "/golden/" + name;
}

TEST(Golden, ViewerExportsMatchTheIndependentFiles)
{
    ardune::testing::TempDir dir;
    fs::create_directories(dir.File("program"));
    fs::copy_file(Golden("golden.kss"), dir.File("golden.kss"));
    ardune::MainWindow window(QString::fromStdString(dir.File("program")));
    window.setDecimalSeparator('.');
    const QStringList files{QString::fromStdString(dir.File("golden.kss"))};
    window.setOpenDialog([files](QWidget*) { return ardune::OpenDialogResult{Outcome::Chosen, files}; });
    window.LoadKissFiles();
    ASSERT_EQ(window.state().Count(), 60);

    window.findChild<QAction*>("WriteCSVFile")->trigger();
    EXPECT_TRUE(Read(dir.File("golden.csv")) == Read(Golden("golden.csv"))) << "golden.csv differs";

    for (const int record : {1, 30, 60}) {
        window.findChild<QScrollBar*>("HScroll1")->setValue(record);
        window.findChild<QAction*>("WriteTLMFile")->trigger();
        const std::string expected = "record" + std::to_string(record) + ".tlm";
        EXPECT_EQ(WithoutAttribution(Read(dir.File("golden.tlm"))), WithoutAttribution(Read(Golden(expected))))
            << expected;
    }
    QApplication::closeAllWindows();
}

} // namespace
