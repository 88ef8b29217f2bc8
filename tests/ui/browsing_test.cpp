// SPDX-License-Identifier: MIT
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_frame.h"
#include "ui/main_window.h"
#include "ui/viewer_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using ardune::MainWindow;

class Browsing : public ::testing::Test {
protected:
    Browsing() : window(std::make_unique<MainWindow>(QString::fromStdString(dir.path().string()))) {}
    ~Browsing() override { QApplication::closeAllWindows(); }

    // Fills the store with `count` records: channel values follow the
    // record number, reception times one second apart.
    void Fill(int count)
    {
        auto& state = window->state();
        state.ClearRecords();
        for (int i = 1; i <= count; ++i) {
            auto& r = state.Records[static_cast<std::size_t>(*state.AddRecord())];
            r.RxTime = QStringLiteral("2026-03-01 14:05:%1").arg(i % 60, 2, 10, QLatin1Char('0')).toStdString();
            r.Header = "ARDUNE >UI,?,CC - IP: UDP, Source: 1.2.3.4:1, Dest: 5.6.7.8:2";
            r.Call0 = "DL1ABC:" + std::to_string(i);
            for (int ch = 0; ch < 100; ++ch)
                r.Value[static_cast<std::size_t>(ch)] = i;
        }
    }
    QLineEdit* box(int ch) const { return window->pages()->valueBox(ch); }
    QScrollBar* scroll() const { return window->findChild<QScrollBar*>("HScroll1"); }
    QString counter() const { return window->findChild<QLineEdit*>("Text2")->text(); }
    QCustomPlot* plot() const { return window->chartFrame()->plot(); }
    QStringList legends() const
    {
        QStringList names;
        for (int i = 0; i < plot()->plottableCount(); ++i)
            names << plot()->plottable(i)->name();
        return names;
    }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Browsing, DisplayFormatsWithEitherSeparator)
{
    Fill(1);
    auto& r = window->state().Records[1];
    r.Value[3] = 24.5;
    r.Value[92] = 0.5;
    r.Value[62] = 250;
    r.Value[97] = -7;
    r.Value[30] = -62.5;
    window->ShowRecord(1);
    EXPECT_EQ(box(3)->text(), "24.50");
    EXPECT_EQ(box(92)->text(), "0.500");
    EXPECT_EQ(box(62)->text(), "250");
    EXPECT_EQ(box(97)->text(), "-7");
    EXPECT_EQ(box(30)->text(), "-62.50");
    window->setDecimalSeparator(',');
    window->ShowRecord(1);
    EXPECT_EQ(box(3)->text(), "24,50");
    EXPECT_EQ(box(92)->text(), "0,500");
    EXPECT_EQ(window->findChild<QLabel*>("Label3")->text(), "2026-03-01 14:05:01");
    EXPECT_EQ(window->findChild<QLabel*>("Label8")->text(), "DL1ABC:1");
    EXPECT_TRUE(window->findChild<QLabel*>("Label7")->text().startsWith("ARDUNE >UI"));
}

TEST_F(Browsing, FrameCaptionKeepsTrailingBlanks)
{
    Fill(3);
    struct Case {
        int channel;
        QString caption;
    };
    const Case cases[] = {
        {11, QStringLiteral("RF Amp Voltage  (V)")},
        {54, QStringLiteral("Long Duration Counter")},
        {91, QString::fromLatin1("Accel X (m/s\xB2)")},
    };
    for (const Case& c : cases) {
        window->Option1_Click(c.channel);
        EXPECT_EQ(window->chartFrame()->title(), c.caption);
        EXPECT_EQ(window->selectedChannel(), c.channel);
    }
}

TEST_F(Browsing, SelectedBoxIsHighlighted)
{
    Fill(2);
    EXPECT_EQ(box(4)->palette().color(QPalette::Base), QColor(240, 240, 240));
    window->Option1_Click(7);
    EXPECT_EQ(box(7)->palette().color(QPalette::Base), QColor(255, 255, 192));
    EXPECT_EQ(box(4)->palette().color(QPalette::Base), QColor(Qt::white));
    window->Option1_Click(4);
    EXPECT_EQ(box(7)->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(box(4)->palette().color(QPalette::Base), QColor(255, 255, 192));
}

TEST_F(Browsing, HighlightAndLongNumbersShowOnScreen)
{
    Fill(1);
    window->state().Records[1].Value[73] = 4294967295.0; // the widest counter
    window->show();
    window->Option1_Click(73);
    window->ShowRecord(1);
    QLineEdit* rtc = box(73);
    EXPECT_EQ(rtc->text(), "4294967295");
    EXPECT_LE(rtc->fontMetrics().horizontalAdvance(rtc->text()), rtc->width() - 4);
    const QImage shot = rtc->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() / 2)), QColor(255, 255, 192));
    const QImage other = box(72)->grab().toImage();
    EXPECT_EQ(QColor(other.pixel(other.width() - 3, other.height() / 2)), QColor(Qt::white));
}

// The columns holding dark (text) pixels in `picture`: first and last.
std::pair<int, int> InkColumns(const QImage& picture)
{
    int first = picture.width();
    int last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 110) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// Whether a value box shows its text whole as drawn: its picture holds as
// many columns of ink as a line edit four times as wide with the same font,
// text and margins, all inside the box's border. A text scrolled out of the
// box or cut by it loses columns.
bool ShowsWhole(QLineEdit* box)
{
    QLineEdit wide;
    wide.setFrame(box->hasFrame());
    wide.setTextMargins(box->textMargins());
    wide.setAlignment(box->alignment());
    wide.setFont(box->font());
    wide.setText(box->text());
    wide.resize(box->width() * 4, box->height());
    wide.setCursorPosition(0);
    const auto drawn = InkColumns(box->grab().toImage().convertToFormat(QImage::Format_RGB32));
    const auto whole = InkColumns(wide.grab().toImage().convertToFormat(QImage::Format_RGB32));
    // A fraction of a pixel of scrolling may move the ink by a column; a
    // cut loses columns.
    return drawn.second - drawn.first >= whole.second - whole.first && drawn.first > 0 &&
           drawn.second < box->width() - 1;
}

// Every value box shows the widest text its display format can give, whole,
// in its own size. The texts are worked out by hand from the fields' ranges:
// the general format's most negative 32-bit value, the fuel gauge's largest
// charge and smallest power ("0.00"), the gyroscope's and accelerometer's
// most negative readings ("0.000"); each with either separator.
TEST_F(Browsing, WidestTextOfEveryFormatShowsWholeInItsBox)
{
    window->show();
    const QSize boxSize = box(0)->size();
    const QFont usual = box(0)->font();
    const QStringList widest = {"-2147483648", "4294967295", "425280.26", "-63750.00",
                                "-63750,00",   "-2048.000",  "-1255.246", "-2048,000"};
    for (int ch = 0; ch < 100; ++ch) {
        QLineEdit* b = box(ch);
        for (const QString& text : widest) {
            b->setText(text);
            EXPECT_TRUE(ShowsWhole(b)) << ch << " " << text.toStdString();
            EXPECT_EQ(b->size(), boxSize) << ch;
        }
        b->setText("12.00"); // a text that fits keeps the usual font
        EXPECT_EQ(b->font(), usual) << ch;
    }
    // The magnetometer reading of the review, through the record display.
    Fill(1);
    window->state().Records[1].Value[99] = -1286601019;
    window->ShowRecord(1);
    EXPECT_EQ(box(99)->text(), "-1286601019");
    EXPECT_TRUE(ShowsWhole(box(99)));
    EXPECT_LT(box(99)->font().pointSizeF(), usual.pointSizeF());
    EXPECT_EQ(box(98)->font(), usual); // only the box whose text is too wide
}

// The counter names the record on screen whatever channel is selected; the
// scroll bar's maximum follows the store on a scroll only while a channel up
// to 50 is selected (a channel click always sets it).
TEST_F(Browsing, CounterAlwaysNamesTheShownRecord)
{
    Fill(25);
    window->Option1_Click(60);
    EXPECT_EQ(counter(), "#1 / 25");
    EXPECT_EQ(scroll()->maximum(), 25);
    scroll()->setValue(7);
    EXPECT_EQ(box(0)->text(), "7.00"); // record 7 is shown
    EXPECT_EQ(counter(), "#7 / 25");
    for (const int channel : {51, 75, 99}) {
        window->Option1_Click(channel);
        scroll()->setValue(9);
        EXPECT_EQ(counter(), "#9 / 25") << channel;
        scroll()->setValue(8);
        EXPECT_EQ(counter(), "#8 / 25") << channel;
    }
    // The maximum keeps its rule: a store grown under channel 99 is reached
    // by a scroll only once a channel up to 50 is selected.
    Fill(30);
    scroll()->setValue(30);
    EXPECT_EQ(scroll()->value(), 25);
    EXPECT_EQ(counter(), "#25 / 30");
    window->Option1_Click(50);
    scroll()->setValue(30);
    EXPECT_EQ(counter(), "#30 / 30");
}

TEST_F(Browsing, ScrollBarNeverGoesBelowOne)
{
    window->Option1_Click(3); // before the first load: count unset
    EXPECT_EQ(counter(), "#1 / ");
    EXPECT_EQ(scroll()->minimum(), 1);
    EXPECT_EQ(scroll()->value(), 1);
    Fill(0);
    window->Option1_Click(3);
    EXPECT_EQ(counter(), "#1 / 0");
    EXPECT_EQ(scroll()->minimum(), 1);
    scroll()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(scroll()->value(), 1);
}

TEST_F(Browsing, FreshShiftChartsTheTriple)
{
    Fill(5);
    window->show();
    QTest::keyPress(window.get(), Qt::Key_Shift);
    window->Option1_Click(95);
    EXPECT_EQ(legends(), (QStringList{"Gyro X", "Gyro Y", "Gyro Z"}));
    EXPECT_EQ(window->chartFrame()->title(), QString::fromLatin1("Gyro Y (\xB0/s)"));
    EXPECT_EQ(window->selectedChannel(), 95);
    // Shift still held since the first click: no fresh press.
    window->Option1_Click(96);
    EXPECT_EQ(legends(), QStringList{"Gyro Z"});
    QTest::keyRelease(window.get(), Qt::Key_Shift);
}

TEST_F(Browsing, FreshShiftOnOtherChannelKeepsTheChart)
{
    Fill(5);
    window->show();
    window->Option1_Click(3);
    QTest::keyPress(window.get(), Qt::Key_Shift);
    window->Option1_Click(10);
    EXPECT_EQ(legends(), QStringList{"Payload 3v3 Temp "});
    EXPECT_EQ(window->selectedChannel(), 10);
    QTest::keyRelease(window.get(), Qt::Key_Shift);
}

TEST_F(Browsing, RightButtonCountsLikeShift)
{
    Fill(5);
    window->show();
    QTest::mousePress(window->chartFrame()->plot(), Qt::RightButton);
    window->Option1_Click(91);
    EXPECT_EQ(legends(), (QStringList{"Accel X", "Accel Y", "Accel Z"}));
    QTest::mouseRelease(window->chartFrame()->plot(), Qt::RightButton);
}

TEST_F(Browsing, BarBoxSwitchesTypeAndReplacesTriple)
{
    Fill(5);
    window->show();
    window->Option1_Click(97);
    EXPECT_EQ(window->chartFrame()->chartType(), ardune::ChartType::Bars);
    EXPECT_NE(qobject_cast<QCPBars*>(plot()->plottable(0)), nullptr);

    auto* bars = qobject_cast<QCPBars*>(plot()->plottable(0));
    EXPECT_EQ(bars->pen().widthF(), 1.0); // drawing value 1: a thin outline

    window->chartFrame()->barCheck()->click(); // unticked: lines
    EXPECT_EQ(window->chartFrame()->chartType(), ardune::ChartType::Lines);
    ASSERT_EQ(plot()->graphCount(), 1);
    EXPECT_GE(plot()->graph(0)->pen().widthF(), 2.0); // drawing value 30: a thick line

    QTest::keyPress(window.get(), Qt::Key_Shift);
    window->Option1_Click(99);
    QTest::keyRelease(window.get(), Qt::Key_Shift);
    ASSERT_EQ(plot()->graphCount(), 3); // the triple keeps the line type
    EXPECT_EQ(plot()->graph(0)->pen().color(), QColor(70, 130, 180));
    EXPECT_EQ(plot()->graph(1)->pen().color(), QColor(34, 139, 34));
    EXPECT_EQ(plot()->graph(2)->pen().color(), QColor(176, 48, 96));
    // The drawing value was set for series 1 only: series 2 and 3 keep the
    // default, thin width.
    EXPECT_GE(plot()->graph(0)->pen().widthF(), 2.0);
    EXPECT_EQ(plot()->graph(1)->pen().widthF(), 1.0);
    EXPECT_EQ(plot()->graph(2)->pen().widthF(), 1.0);

    window->chartFrame()->barCheck()->click(); // ticked again: single bars
    EXPECT_EQ(legends(), QStringList{"Magn Z"});
    EXPECT_NE(qobject_cast<QCPBars*>(plot()->plottable(0)), nullptr);
}

// A few pixels: the chart really draws its series in their colours.
TEST_F(Browsing, ChartPixelsShowTheSeriesColours)
{
    Fill(30);
    window->show();
    const auto countColour = [this](const QColor& colour) {
        const QImage image = plot()->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == colour ? 1 : 0;
        return count;
    };
    window->Option1_Click(60);
    EXPECT_GT(countColour(QColor(0, 94, 184)), 1000); // the single chart's own blue
    QTest::keyPress(window.get(), Qt::Key_Shift);
    window->Option1_Click(98);
    QTest::keyRelease(window.get(), Qt::Key_Shift);
    EXPECT_EQ(countColour(QColor(0, 94, 184)), 0);
    for (const QColor& c : {QColor(70, 130, 180), QColor(34, 139, 34), QColor(176, 48, 96)})
        EXPECT_GT(countColour(c), 300) << c.name().toStdString();
}

TEST_F(Browsing, TimeSpanLabelAndRowTicks)
{
    Fill(120);
    window->Option1_Click(5);
    EXPECT_EQ(window->findChild<QLabel*>("Label5")->text(), "time span: 2026-03-01 14:05:01 -> 2026-03-01 14:05:00");
    auto ticker = plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->ticks().size(), 60); // every 2nd of 120 rows
    EXPECT_EQ(ticker->ticks().value(1), "14:05:01");
    EXPECT_EQ(ticker->ticks().value(3), "14:05:03");
}

TEST_F(Browsing, EmptyStoreDrawsNothingAndShowsNoTimeSpan)
{
    Fill(3);
    window->Option1_Click(5);
    EXPECT_FALSE(window->findChild<QLabel*>("Label5")->text().isEmpty());
    Fill(0);
    window->Option1_Click(6);
    window->chartFrame()->barCheck()->click();
    EXPECT_EQ(plot()->plottableCount(), 0);
    EXPECT_EQ(window->findChild<QLabel*>("Label5")->text(), "");
}

// The bytes of a file, empty when it cannot be read.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A load that stores no record leaves nothing of the earlier batch on screen
// as if it were current: value boxes, record labels, time span and chart
// are empty. The TLM file keeps its rule: record slot 1 as it stands.
// Files opened from the command line or dropped (a folder too) are where the
// open dialogs start next, as after choosing them there.
TEST_F(Browsing, FilesOpenedAnyWayLeadTheOpenDialogs)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir.File("passes/march"));
    fs::copy_file(ARDUNE_SAMPLES "/pass1.kss", dir.File("passes/pass1.kss"));
    fs::copy_file(ARDUNE_SAMPLES "/pass2.kss", dir.File("passes/march/pass2.kss"));
    window->OpenFiles({QString::fromStdString(dir.File("passes/pass1.kss"))});
    EXPECT_EQ(ardune::RememberedCapturesFolder().toStdString(), dir.File("passes"));
    window->OpenFiles({QString::fromStdString(dir.File("passes/march"))});
    EXPECT_EQ(ardune::RememberedCapturesFolder().toStdString(), dir.File("passes/march"));
    ardune::RememberCapturesFolder(QString());
}

TEST_F(Browsing, EmptyLoadShowsNothingOfTheEarlierBatch)
{
    namespace fs = std::filesystem;
    window->show();
    const QString pass = QString::fromStdString(dir.File("pass.kss"));
    fs::copy_file(ARDUNE_SAMPLES "/pass1.kss", pass.toStdString());
    const std::string other = "csim_k4kdr_05122018_1549.kss";
    fs::copy_file(ARDUNE_TEST_DATA "/realdata/" + other, dir.File(other));
    std::ofstream(dir.File("notes.txt")) << "not a capture\n";
    fs::create_directories(dir.File("folder")); // a folder whose capture holds no telemetry
    fs::copy_file(ARDUNE_TEST_DATA "/realdata/" + other, dir.File("folder/" + other));

    struct EmptyLoad {
        const char* name;
        bool shiftHeld; // a fresh Shift keeps the chart of channel 5's selection
    };
    const EmptyLoad emptyLoads[] = {
        {"csim_k4kdr_05122018_1549.kss", false}, {"notes.txt", false}, {"folder", false}, {"notes.txt", true}};
    QStringList labels = {"Label3", "Label5", "Label7", "Label8", "Label9", "Label10"};
    for (const auto& [name, shiftHeld] : emptyLoads) {
        window->OpenFiles({pass});
        ASSERT_EQ(window->state().Count(), 60);
        ASSERT_EQ(scroll()->value(), 1);
        window->WriteTlmExport();
        const QByteArray record1Tlm = FileBytes(QString::fromStdString(dir.File("pass.tlm")));
        ASSERT_FALSE(record1Tlm.isEmpty());
        ASSERT_GT(plot()->plottableCount(), 0);

        if (shiftHeld)
            QTest::keyPress(window.get(), Qt::Key_Shift);
        window->OpenFiles({QString::fromStdString(dir.File(name))});
        if (shiftHeld)
            QTest::keyRelease(window.get(), Qt::Key_Shift);
        ASSERT_EQ(window->state().Count(), 0) << name;
        EXPECT_EQ(counter(), "#1 / 0") << name;
        QStringList shown;
        for (int ch = 0; ch < 100; ++ch)
            shown << box(ch)->text();
        shown.removeAll(QString());
        EXPECT_EQ(shown.join(' ').toStdString(), "") << name;
        for (const QString& label : labels)
            EXPECT_EQ(window->findChild<QLabel*>(label)->text().toStdString(), "")
                << name << " " << label.toStdString();
        EXPECT_EQ(plot()->plottableCount(), 0) << name;

        window->WriteTlmExport();
        const QString written = window->findChild<QLineEdit*>("Text4")->text().section(" has been written", 0, 0);
        EXPECT_EQ(FileBytes(written), record1Tlm) << name << ": " << written.toStdString();
    }
}

} // namespace
