// SPDX-License-Identifier: MIT
// The chart explored with the mouse: read-out, marker, click, zoom, pan,
// value axis, legend, and the context menu's files and copied values.
#include "tests/support/temp_dir.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_export.h"
#include "ui/chart/chart_frame.h"
#include "ui/chart/chart_interaction.h"
#include "ui/chart/chart_viewport.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRubberBand>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTest>
#include <QToolTip>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using ardune::MainWindow;

// Two passes: records 1 to 20 from 14:05:00 ten seconds apart, the rest from
// 15:40:00 on.
QString TimeOf(int record)
{
    // Seconds since midnight: record 1 gives (14 * 60 + 5) * 60 = 50700, which is 14:05:00, and
    // record 28 gives 54000 + 7 * 10 = 54070, which is 15:41:10 and matches the readout test.
    const int second = record <= 20 ? (14 * 60 + 5) * 60 + (record - 1) * 10 : (15 * 60 + 40) * 60 + (record - 21) * 10;
    return QStringLiteral("2026-03-01 %1:%2:%3")
        .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'));
}

// Each test gets a new, shown main window whose data folder is a fresh temporary directory.
class ChartExploring : public ::testing::Test {
protected:
    // dir is declared before window, so it already exists when its path is handed to the window;
    // the ',' separator is why values read "24,50".
    ChartExploring() : window(std::make_unique<MainWindow>(QString::fromStdString(dir.path().string())))
    {
        window->setDecimalSeparator(',');
        window->show();
    }
    // The destructor body runs before the members are destroyed, so every top-level window,
    // including any open menu, is closed while the main window still exists.
    ~ChartExploring() override { QApplication::closeAllWindows(); }

    // Channel 0 holds n + 0.25, channel 3 n, channel 60 18450 + n, the
    // magnetometer -n, n and 2n.
    void Fill(int count)
    {
        // Records is indexed by record number, so Records[7] is the record the readout calls #7.
        auto& state = window->state();
        state.ClearRecords();
        for (int n = 1; n <= count; ++n) {
            auto& r = state.Records[static_cast<std::size_t>(*state.AddRecord())];
            r.RxTime = TimeOf(n).toStdString();
            // Every channel is first set to n, and then the channels named above are overwritten.
            r.Value.fill(n);
            r.Value[0] = n + 0.25;
            r.Value[60] = 18450 + n;
            r.Value[97] = -n;
            r.Value[99] = 2 * n;
        }
    }
    // The channel is chosen through the option handler, and the scroll bar's change handler is run
    // after it.
    void Select(int channel)
    {
        window->Option1_Click(channel);
        window->HScroll1_Change();
    }
    // Holding Shift during the option click selects a triple; SelectTriple(98) charts channels 97
    // to 99 as Magn X, Y and Z.
    void SelectTriple(int channel)
    {
        QTest::keyPress(window.get(), Qt::Key_Shift);
        window->Option1_Click(channel);
        QTest::keyRelease(window.get(), Qt::Key_Shift);
    }

    QCustomPlot* plot() const { return window->chartFrame()->plot(); }
    ardune::ChartViewport* viewport() const { return window->chartFrame()->viewport(); }
    // findChild looks the widget up by object name and returns null if no child has that name.
    QScrollBar* scroll() const { return window->findChild<QScrollBar*>("HScroll1"); }
    QString counter() const { return window->findChild<QLineEdit*>("Text2")->text(); }
    QString status() const { return window->findChild<QLineEdit*>("Text4")->text(); }
    QLabel* readout() const { return plot()->findChild<QLabel*>("ChartReadout"); }
    QAction* action(const char* name) const { return window->chartFrame()->findChild<QAction*>(name); }
    // The middle of row `key` in the plot area.
    QPoint At(double key) const
    {
        // On the record axis row n sits at key n, so the x coordinate is that key's pixel,
        // rounded, and the y coordinate is the plot area's vertical middle.
        return {static_cast<int>(std::lround(plot()->xAxis->coordToPixel(key))), plot()->axisRect()->center().y()};
    }
    QCPRange shown() const { return plot()->xAxis->range(); }
    // Right-clicks the chart through the window, as the platform delivers
    // it, and clicks the entry `name` of the menu that opens.
    void Choose(const char* name)
    {
        // The click goes to the window's handle, so the plot-area centre is mapped into window
        // coordinates first.
        const QPoint centre = plot()->mapTo(window.get(), plot()->axisRect()->center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, centre);
        auto* menu = plot()->findChild<QMenu*>("ChartMenu");
        ASSERT_TRUE(menu && menu->isVisible());
        QAction* entry = action(name);
        ASSERT_TRUE(entry && entry->isEnabled());
        // The entry is clicked at the centre of its own geometry inside the menu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        EXPECT_FALSE(menu->isVisible());
    }
    void Wheel(QPoint pos, int angle)
    {
        // An angle of 120 is one wheel notch; in these tests positive angles zoom in and negative
        // ones zoom out.
        QWheelEvent wheel(pos, plot()->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot(), &wheel);
    }
    QList<double> tickKeys() const
    {
        // dynamicCast yields null when the axis has a different ticker, for example the date-time
        // ticker of the time axis, and then an empty list is returned.
        auto ticker = plot()->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
        return ticker ? ticker->ticks().keys() : QList<double>();
    }

    ardune::testing::TempDir dir;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ChartExploring, ReadoutOfTheNearestRecordAsPlainText)
{
    Fill(30);
    // Markup in the time string must come out literally, which only happens because the readout
    // uses plain text.
    window->state().Records[7].RxTime = "<b>2026</b>-03-01 &lt;";
    window->state().Records[7].Value[3] = 24.5;
    Select(3);
    // Three pixels right of record 7's centre is still nearer to 7 than to 8.
    const QPoint pointer = At(7) + QPoint(3, 0); // nearer to 7 than to 8
    QTest::mouseMove(plot(), pointer);
    ASSERT_TRUE(readout()->isVisible());
    EXPECT_EQ(readout()->textFormat(), Qt::PlainText);
    // The literal is split after \xB0 so that the C is not read as a further hex digit of the
    // escape.
    EXPECT_EQ(readout()->text(), QString::fromLatin1("#7  <b>2026</b>-03-01 &lt;\nPayload 3v3 Temp: 24,50 \xB0"
                                                     "C"));
    EXPECT_LE((readout()->pos() - pointer).manhattanLength(), 40); // beside the pointer
    EXPECT_FALSE(readout()->geometry().contains(pointer));

    // Record 28 lies near the right edge, so the readout must be placed on the other side of the
    // pointer to stay inside the plot.
    QTest::mouseMove(plot(), At(28));
    EXPECT_TRUE(readout()->text().startsWith("#28  2026-03-01 15:41:10\n"));
    EXPECT_TRUE(plot()->rect().contains(readout()->geometry())); // turned aside at the right edge

    // The chart's tooltip gives way over the data and stays elsewhere.
    QHelpEvent overData(QEvent::ToolTip, At(12), plot()->mapToGlobal(At(12)));
    // sendEvent returns true here, meaning the event was handled over the data, where the readout
    // takes the tooltip's place.
    EXPECT_TRUE(QApplication::sendEvent(plot(), &overData));
    const QPoint corner(2, 2);
    QHelpEvent outside(QEvent::ToolTip, corner, plot()->mapToGlobal(corner));
    QApplication::sendEvent(plot(), &outside);
    EXPECT_EQ(QToolTip::text(), "graphical value");
    QToolTip::hideText();

    // When the pointer leaves the plot, the readout is hidden.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot(), &leave);
    EXPECT_FALSE(readout()->isVisible());
}

TEST_F(ChartExploring, ReadoutOfATripleHasThreeValueLines)
{
    Fill(30);
    SelectTriple(98);
    QTest::mouseMove(plot(), At(4));
    // Fill puts -n, n and 2n on channels 97 to 99, so record 4 reads -4, 4 and 8.
    EXPECT_EQ(readout()->text(), "#4  2026-03-01 14:05:30\nMagn X: -4 nT\nMagn Y: 4 nT\nMagn Z: 8 nT");
}

TEST_F(ChartExploring, ReadoutNamesTheStationsThatHeardARecord)
{
    Fill(30);
    auto& record = window->state().Records[5];
    // Only two named receptions are stored while the count says three, so the readout lists the
    // two names and ends with an ellipsis for the rest.
    record.Receptions = {{ardune::SourceKind::Station, "\xD0\x9A\xD1\x8B\xD0\xB7\xD1\x8B\xD0\xBB: KO04hr", ""},
                         {ardune::SourceKind::Station,
                          "D\xFC"
                          "ren",
                          ""}};
    record.ReceptionCount = 3;
    Select(0);
    QTest::mouseMove(plot(), At(5));
    EXPECT_EQ(readout()->text(), QString::fromUtf8("#5  2026-03-01 14:05:40\n"
                                                   "heard by 3 stations: \u041a\u044b\u0437\u044b\u043b: KO04hr, "
                                                   "D\u00fcren, \u2026\nCPU Current: 5,25 A"));
    QTest::mouseMove(plot(), At(6));
    // Record 6 has no receptions, so its readout has no "heard by" line; channel 0 holds 6.25.
    EXPECT_EQ(readout()->text(), "#6  2026-03-01 14:05:50\nCPU Current: 6,25 A");
}

TEST_F(ChartExploring, MarkerStandsOnTheShownRecord)
{
    Fill(30);
    Select(3);
    scroll()->setValue(12);
    // Counts reddish pixels in a column three pixels wide down the plot area; the thresholds
    // separate the marker from the blue bars.
    const auto reddish = [this](double key) {
        const QImage image = plot()->grab().toImage();
        const int x = At(key).x();
        int count = 0;
        for (int y = plot()->axisRect()->top(); y < plot()->axisRect()->bottom(); ++y) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c(image.pixel(x + dx, y));
                count += c.red() > 150 && c.green() < 130 && c.blue() < 110 ? 1 : 0;
            }
        }
        return count;
    };
    const int height = plot()->axisRect()->height();
    // A marker that covers more than half the plot height counts as standing on that record.
    EXPECT_GT(reddish(12), height / 2);
    EXPECT_EQ(reddish(5), 0);
    scroll()->setValue(5); // moves with the scroll bar
    EXPECT_GT(reddish(5), height / 2);
    EXPECT_EQ(reddish(12), 0);
    // A new chart keeps the marker on the selected record, which is still 5.
    Select(60); // and stays on its record on a new chart
    EXPECT_GT(reddish(5), height / 2);
    EXPECT_DOUBLE_EQ(viewport()->marker()->point1->coords().x(), 5);
}

TEST_F(ChartExploring, ClickSelectsTheRecordThroughTheScrollBar)
{
    Fill(30);
    Select(60); // above 50: the counter still follows
    QTest::mouseClick(plot(), Qt::LeftButton, {}, At(12));
    EXPECT_EQ(scroll()->value(), 12);
    // Value box 5 shows channel 5, which Fill sets to n, so record 12 reads "12,00".
    EXPECT_EQ(window->pages()->valueBox(5)->text(), "12,00");
    EXPECT_EQ(counter(), "#12 / 30");
    Select(3);
    // Three pixels left of record 21 still picks 21 and not 20.
    QTest::mouseClick(plot(), Qt::LeftButton, {}, At(21) + QPoint(-3, 0));
    EXPECT_EQ(scroll()->value(), 21);
    EXPECT_EQ(counter(), "#21 / 30");
    EXPECT_DOUBLE_EQ(viewport()->marker()->point1->coords().x(), 21);
    // A click outside the plot area leaves the selection as it was.
    QTest::mouseClick(plot(), Qt::LeftButton, {}, QPoint(2, 2)); // outside the plot area
    EXPECT_EQ(scroll()->value(), 21);
}

TEST_F(ChartExploring, WheelZoomsAroundThePointerAndEveryResetShowsTheWhole)
{
    Fill(1000);
    Select(3);
    // 1000 rows with spacing 1000 / 50 = 20 give 50 labelled ticks.
    EXPECT_EQ(tickKeys().size(), 50); // the Part's chart: every 20th row
    const QPoint pointer = At(250);
    const double before = plot()->xAxis->pixelToCoord(pointer.x());
    for (int notch = 0; notch < 4; ++notch)
        Wheel(pointer, 120);
    EXPECT_LT(shown().size(), 1000 * 0.45);
    // Zooming keeps the key under the pointer in place, to within half a row.
    EXPECT_NEAR(plot()->xAxis->pixelToCoord(pointer.x()), before, 0.5);
    // The labels: the Part's spacing rule for the rows in view.
    const int first = static_cast<int>(std::ceil(shown().lower));
    const int last = static_cast<int>(std::floor(shown().upper));
    // The same rule as AxisLabelSpacing with a divisor of 50, applied to the whole rows in view.
    const int spacing = static_cast<int>(std::nearbyint((last - first + 1) / 50.0));
    const QList<double> ticks = tickKeys();
    ASSERT_GE(ticks.size(), 2);
    EXPECT_EQ(ticks[1] - ticks[0], spacing);
    EXPECT_GE(ticks.front(), first);
    EXPECT_LE(ticks.back(), last);
    // Ticks fall on rows 1, 1 + spacing, 1 + 2 * spacing and so on.
    EXPECT_EQ(std::fmod(ticks.front() - 1, spacing), 0);

    QTest::mouseDClick(plot(), Qt::LeftButton, {}, pointer);
    // The whole view runs half a row beyond rows 1 and 1000, so each bar is centred on its key.
    EXPECT_EQ(shown(), QCPRange(0.5, 1000.5));
    EXPECT_EQ(tickKeys().size(), 50);

    Wheel(pointer, 240);
    Choose("ChartResetView");
    EXPECT_EQ(shown(), QCPRange(0.5, 1000.5));

    Wheel(pointer, 240);
    Wheel(pointer, -120); // out again a little
    EXPECT_LT(shown().size(), 1000);
    Select(4); // a new chart starts from the whole view
    EXPECT_EQ(shown(), QCPRange(0.5, 1000.5));
    for (int notch = 0; notch < 40; ++notch)
        Wheel(pointer, 120);
    // Forty notches in stop at a width of five rows, and the small tolerance allows for rounding.
    EXPECT_GE(shown().size(), 5 - 1e-9); // never fewer than five rows
}

TEST_F(ChartExploring, DragPansAndCtrlDragZoomsToARange)
{
    Fill(1000);
    Select(3);
    Wheel(At(500), 360);
    const QCPRange zoomed = shown();
    const QPoint from = At(500);
    QTest::mousePress(plot(), Qt::LeftButton, {}, from);
    QTest::mouseMove(plot(), from + QPoint(-100, 0));
    QTest::mouseRelease(plot(), Qt::LeftButton, {}, from + QPoint(-100, 0));
    // A 100-pixel drag converts to keys through the keys per pixel of the zoomed view; dragging
    // left moves the view toward higher rows.
    const double moved = 100 * zoomed.size() / plot()->axisRect()->width();
    EXPECT_NEAR(shown().lower, zoomed.lower + moved, 1e-6);
    EXPECT_NEAR(shown().size(), zoomed.size(), 1e-6);
    // The scroll bar stays on record 1 because a drag is not a click.
    EXPECT_EQ(scroll()->value(), 1); // a drag selects nothing

    const QPoint a = At(std::ceil(shown().lower) + 10);
    const QPoint b = At(std::ceil(shown().lower) + 60);
    const double keyA = plot()->xAxis->pixelToCoord(a.x());
    const double keyB = plot()->xAxis->pixelToCoord(b.x());
    // The ctrl-drag runs from b back to a; the zoom still ends up ordered from keyA to keyB.
    QTest::mousePress(plot(), Qt::LeftButton, Qt::ControlModifier, b);
    QTest::mouseMove(plot(), a);
    EXPECT_TRUE(plot()->findChild<QRubberBand*>("ChartZoomBand")->isVisible());
    QTest::mouseRelease(plot(), Qt::LeftButton, Qt::ControlModifier, a);
    EXPECT_FALSE(plot()->findChild<QRubberBand*>("ChartZoomBand")->isVisible());
    EXPECT_NEAR(shown().lower, keyA, 1e-6);
    EXPECT_NEAR(shown().upper, keyB, 1e-6);
    EXPECT_EQ(scroll()->value(), 1);
}

TEST_F(ChartExploring, LineValueAxisFitsTheVisibleDataBarsKeepZero)
{
    Fill(400); // channel 60: 18451 to 18850
    // Clicking the ticked box switches the chart to lines.
    window->chartFrame()->barCheck()->click();
    Select(60);
    // For lines the value axis spans the visible minimum and maximum, padded by 5% of their spread
    // on each side: 18451 - 0.05 * 399 = 18431.05.
    EXPECT_NEAR(plot()->yAxis->range().lower, 18451 - 0.05 * 399, 1e-6);
    EXPECT_NEAR(plot()->yAxis->range().upper, 18850 + 0.05 * 399, 1e-6);
    Wheel(At(100), 1200); // rows near 100 only
    const int first = static_cast<int>(std::ceil(shown().lower));
    const int last = static_cast<int>(std::floor(shown().upper));
    const double spread = last - first;
    EXPECT_NEAR(plot()->yAxis->range().lower, 18450 + first - 0.05 * spread, 1e-6);
    EXPECT_NEAR(plot()->yAxis->range().upper, 18450 + last + 0.05 * spread, 1e-6);

    window->chartFrame()->barCheck()->click(); // bars
    Wheel(At(100), 1200);
    // Bars keep zero in view, so the lower end drops below 0 even though every value is above
    // 18450.
    EXPECT_LT(plot()->yAxis->range().lower, 0);
    EXPECT_GT(plot()->yAxis->range().upper, 18450 + std::floor(shown().upper));
}

TEST_F(ChartExploring, LegendAndBarBoxLeaveTheDataFree)
{
    Fill(1000);
    QCheckBox* box = window->chartFrame()->barCheck();
    EXPECT_EQ(box->toolTip(), "bars (ticked) or lines");
    // The same layout checks are run for a single channel and for a triple.
    for (const bool triple : {false, true}) {
        if (triple)
            SelectTriple(92);
        else
            Select(3);
        // The legend stands above the plot area, so no bar lies under it.
        EXPECT_LE(plot()->legend->outerRect().bottom(), plot()->axisRect()->rect().top()) << triple;
        EXPECT_TRUE(plot()->legend->visible());
        // The last row label ends left of the "B" box.
        const QRect boxInPlot = box->geometry().translated(-plot()->pos());
        const double lastTick = tickKeys().back();
        // Half a label's line height plus one pixel is allowed for the last tick's label around
        // the tick's position.
        const int halfLabel = QFontMetrics(plot()->xAxis->tickLabelFont()).height() / 2 + 1;
        EXPECT_LT(plot()->xAxis->coordToPixel(lastTick) + halfLabel, boxInPlot.left()) << triple;
        EXPECT_GT(boxInPlot.bottom(), plot()->axisRect()->rect().bottom()); // it stands among the labels
    }
}

TEST_F(ChartExploring, ContextMenuEntriesInOrder)
{
    Fill(30);
    Select(3);
    // Through the window, as the platform delivers it: the right button
    // opens the menu.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, plot()->mapTo(window.get(), At(10)));
    auto* menu = plot()->findChild<QMenu*>("ChartMenu");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << a->text();
    // The plot windows' entries after a separator.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Save Chart As\u2026"), "Copy Values", "Reset View", "Time Axis", "",
                                  QStringLiteral("X-Y Plot\u2026"), QStringLiteral("Overlay Passes\u2026")}));
    // Time Axis, the fourth entry, is a checkable toggle.
    EXPECT_TRUE(menu->actions().at(3)->isCheckable());
    EXPECT_TRUE(menu->actions().front()->isEnabled());
    menu->close();
}

// Counts the pixels of about `colour` in an image.
int CountColour(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // A pixel counts when the red, green and blue differences add up to less than 12.
            count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                 std::abs(c.blue() - colour.blue()) <
                             12
                         ? 1
                         : 0;
        }
    }
    return count;
}

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    // The wait is limited to 20 seconds; a tool that fails, is missing or times out gives a marker
    // text, so the text checks fail instead of the test stopping.
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(ChartExploring, SaveChartAsPngPdfAndSvgThatOpenAgain)
{
    Fill(30);
    Select(3);
    const QString title = window->chartFrame()->title();
    ASSERT_EQ(title, QString::fromLatin1("Payload 3v3 Temp  (\xB0"
                                         "C)"));
    // Only the saved title carries the date, because the axis labels show times of day alone.
    const QString fileTitle = title + ", 2026-03-01"; // the axis shows times of day only
    const QColor blue(0, 94, 184);
    const int minBlue = 2000;
    struct Case {
        const char* name;
        std::function<void(const QString& path)> check;
    };
    const Case cases[] = {
        {"chart.png",
         [&](const QString& path) {
             const QImage image(path);
             ASSERT_FALSE(image.isNull());
             // The PNG is written at twice the plot's size, four times the pixels, which is why it
             // needs four times the blue.
             EXPECT_EQ(image.size(), plot()->size() * 2);
             EXPECT_GT(CountColour(image, blue), minBlue * 4);
         }},
        {"chart.PDF",
         [&](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
             const QString text = RunTool("pdftotext", {"-layout", path, "-"});
             // pdftotext output is compared with simplified() because the title's double space
             // comes out as one.
             EXPECT_TRUE(text.contains(title.simplified())) << text.toStdString(); // the text keeps one blank
             EXPECT_TRUE(text.contains("Payload 3v3 Temp")) << text.toStdString();
             const QString prefix = QString::fromStdString(dir.File("rendered"));
             // At 72 dpi the rendered page has the plot's size in pixels.
             RunTool("pdftoppm", {"-png", "-r", "72", "-singlefile", path, prefix});
             const QImage image(prefix + ".png");
             ASSERT_FALSE(image.isNull());
             EXPECT_EQ(image.size(), plot()->size());
             EXPECT_GT(CountColour(image, blue), minBlue);
         }},
        {"chart.svg",
         [&](const QString& path) {
             QSvgRenderer svg(path);
             ASSERT_TRUE(svg.isValid());
             QImage image(plot()->size(), QImage::Format_RGB32);
             image.fill(Qt::white);
             QPainter painter(&image);
             svg.render(&painter);
             painter.end();
             EXPECT_GT(CountColour(image, blue), minBlue);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             const QString xml = QString::fromUtf8(file.readAll());
             EXPECT_TRUE(xml.contains(">" + fileTitle + "<")) << "title";
             // The legend may be written with or without its trailing space.
             EXPECT_TRUE(xml.contains(">Payload 3v3 Temp <") || xml.contains(">Payload 3v3 Temp<")) << "legend";
         }},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromStdString(dir.File(c.name));
        window->chartFrame()->setSaveDialog([&](QWidget*, const QString& suggested) {
            // The suggested name is the same for every case, whatever extension the chosen path
            // has.
            EXPECT_EQ(suggested, "Payload-3v3-Temp-C.png");
            return path;
        });
        Choose("ChartSaveAs");
        EXPECT_EQ(status(), "chart saved to " + path);
        SCOPED_TRACE(c.name);
        c.check(path);
    }
}

// While connected the screen's chart is drawn without antialiasing; a saved
// chart is drawn as ever.
TEST_F(ChartExploring, ChartDrawnFastOnScreenIsSavedAsEver)
{
    Fill(30);
    Select(3);
    const QString title = window->chartFrame()->title();
    for (const char* name : {"chart.png", "chart.svg"}) {
        SCOPED_TRACE(name);
        const QString fine = QString::fromStdString(dir.File(std::string("fine-") + name));
        const QString fast = QString::fromStdString(dir.File(std::string("fast-") + name));
        window->chartFrame()->setAntialiased(true);
        ASSERT_EQ(ardune::SaveChartFile(plot(), fine, title), QString());
        window->chartFrame()->setAntialiased(false);
        ASSERT_EQ(ardune::SaveChartFile(plot(), fast, title), QString());
        // Saving leaves the screen's setting as it was: plottables drawn without antialiasing.
        EXPECT_EQ(plot()->notAntialiasedElements(), QCP::aePlottables); // the screen's setting kept
        QFile a(fine);
        QFile b(fast);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Both files must be byte for byte the same, so saving does not depend on how the screen
        // draws.
        EXPECT_TRUE(a.readAll() == b.readAll());
    }
}

TEST_F(ChartExploring, SaveChartFailureIsReportedWithTheReason)
{
    Fill(3);
    Select(3);
    const QString notAFolder = QString::fromStdString(dir.File("file"));
    // A plain file is created at this path, so a path below it cannot be written.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QString path = notAFolder + "/chart.svg";
    window->chartFrame()->setSaveDialog([&](QWidget*, const QString&) { return path; });
    action("ChartSaveAs")->trigger();
    EXPECT_TRUE(status().startsWith(path + " could not be saved: ")) << status().toStdString();
    // The prefix " could not be saved: " has 21 characters, so at least two characters of reason
    // must follow it.
    EXPECT_GT(status().size(), path.size() + 22);
    // An empty path from the dialog counts as cancelled and leaves the status untouched.
    window->chartFrame()->setSaveDialog([](QWidget*, const QString&) { return QString(); }); // cancelled
    action("ChartSaveAs")->trigger();
    EXPECT_TRUE(status().startsWith(path)); // unchanged
}

TEST_F(ChartExploring, CopyValuesOfTheRecordsInView)
{
    Fill(1000);
    Select(0);
    // Ten notches around record 40 leave fewer than 200 rows in view.
    Wheel(At(40), 1200);
    const int first = static_cast<int>(std::ceil(shown().lower));
    const int last = static_cast<int>(std::floor(shown().upper));
    ASSERT_LT(last - first, 200);
    Choose("ChartCopyValues");
    // The header names the channel with its unit, and each row holds the record number, the
    // reception time and a value with the comma separator.
    QString expected = "Record\tReception time\tCPU Current (A)\n";
    for (int n = first; n <= last; ++n)
        expected += QStringLiteral("%1\t%2\t%3,25\n").arg(n).arg(TimeOf(n)).arg(n);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_EQ(status(), QStringLiteral("%1 records copied").arg(last - first + 1));
}

TEST_F(ChartExploring, TimeAxisShowsTheGapAndLeavesOutUnreadableTimes)
{
    Fill(30);
    // Record 25's time cannot be read, so the time axis leaves it out and shows 29 bars.
    window->state().Records[25].RxTime = "no time";
    Select(3);
    Choose("ChartTimeAxis");
    EXPECT_TRUE(viewport()->timeAxis());
    EXPECT_TRUE(plot()->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>());
    // Ten seconds between records, 95 minutes between the passes.
    EXPECT_NEAR(shown().size(), (15 * 60 + 41.5 - 14 * 60 - 5) * 60 + 10, 1e-6);
    auto* bars = qobject_cast<QCPBars*>(plot()->plottable(0));
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->dataCount(), 29);
    // keys() is indexed by record number minus one, so keys()[20] is record 21, the first of the
    // second pass.
    QTest::mouseMove(plot(), QPoint(plot()->xAxis->coordToPixel(viewport()->keys()[20]), At(1).y()));
    EXPECT_EQ(readout()->text(), "#21  2026-03-01 15:40:00\nPayload 3v3 Temp: 21,00 \xC2\xB0"
                                 "C\n1 records without a readable time left out");
    const auto pointAt = [this](int record) {
        return QPoint(static_cast<int>(plot()->xAxis->coordToPixel(viewport()->keys()[record - 1])), At(1).y());
    };
    // Forty-nine pixels lie between the two passes, so records ten seconds apart need zooming
    // before a click can hit one.
    for (int notch = 0; notch < 30; ++notch) // records ten seconds apart lie a pixel apart: zoom in
        Wheel(pointAt(2), 120);
    // The zoom stops at 50 seconds, the time of five records.
    EXPECT_NEAR(shown().size(), 50, 1e-6); // five records' time at the most
    QTest::mouseClick(plot(), Qt::LeftButton, {}, pointAt(2));
    EXPECT_EQ(scroll()->value(), 2);

    // Switching back restores the whole record-axis view instead of keeping the zoom.
    Choose("ChartTimeAxis"); // back to one row per record
    EXPECT_FALSE(viewport()->timeAxis());
    EXPECT_EQ(shown(), QCPRange(0.5, 30.5));
    Choose("ChartTimeAxis");
    EXPECT_TRUE(viewport()->timeAxis());
    Select(4); // a new chart starts on the record axis
    EXPECT_FALSE(viewport()->timeAxis());
    EXPECT_EQ(shown(), QCPRange(0.5, 30.5));
    EXPECT_EQ(qobject_cast<QCPBars*>(plot()->plottable(0))->dataCount(), 30);
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, plot()->mapTo(window.get(), At(3)));
    EXPECT_FALSE(action("ChartTimeAxis")->isChecked()); // the menu says so too
    plot()->findChild<QMenu*>("ChartMenu")->close();
}

// Records over two days: both axes put the date before the first time and
// where the date changes, and a saved chart's title names both dates.
TEST_F(ChartExploring, DatesOnTheAxesAndInTheSavedTitleWhenRecordsSpanDays)
{
    Fill(30);
    // Records is indexed by record number, so these are records 21 to 30, moved to 01:00:21 to
    // 01:00:30 of the next day.
    for (int n = 21; n <= 30; ++n) // the second pass after midnight, less than a day later
        window->state().Records[static_cast<std::size_t>(n)].RxTime =
            QStringLiteral("2026-03-02 01:00:%1").arg(n, 2, 10, QLatin1Char('0')).toStdString();
    Select(3);
    const auto labels = [this] {
        // A replot is needed so that the tick labels are worked out again before they are read.
        plot()->replot();
        return plot()->xAxis->tickVectorLabels();
    };
    const auto dated = [](const QVector<QString>& shown, const QString& date) {
        return std::count_if(shown.begin(), shown.end(), [&](const QString& l) { return l.startsWith(date + " "); });
    };
    for (const bool timeAxis : {false, true}) {
        SCOPED_TRACE(timeAxis ? "time axis" : "record axis");
        if (timeAxis)
            Choose("ChartTimeAxis");
        const QVector<QString> shown = labels();
        ASSERT_FALSE(shown.isEmpty());
        // The first label carries the first date, and each date appears exactly once: at the start
        // and where the day changes.
        EXPECT_TRUE(shown.front().startsWith("2026-03-01 ")) << shown.front().toStdString();
        EXPECT_EQ(dated(shown, "2026-03-01"), 1);
        EXPECT_EQ(dated(shown, "2026-03-02"), 1);
    }
    const QString path = QString::fromStdString(dir.File("days.svg"));
    window->chartFrame()->setSaveDialog([&](QWidget*, const QString&) { return path; });
    Choose("ChartSaveAs");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved title names the first and the last date.
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(", 2026-03-01 to 2026-03-02<"));

    Fill(30); // one day: times alone
    Select(3);
    // With all records on one day no label carries a date, and so no '-'.
    for (const QString& label : labels())
        EXPECT_FALSE(label.contains('-')) << label.toStdString();
}

// The read-out does not stay drawn behind the chart's menu.
TEST_F(ChartExploring, ReadoutGoesWhenTheMenuOpens)
{
    Fill(30);
    Select(3);
    QTest::mouseMove(plot(), At(5));
    ASSERT_TRUE(readout()->isVisible());
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, plot()->mapTo(window.get(), At(5)));
    auto* menu = plot()->findChild<QMenu*>("ChartMenu");
    ASSERT_TRUE(menu && menu->isVisible());
    // Opening the menu hides the readout, and moving the pointer under the open menu does not
    // bring it back.
    EXPECT_FALSE(readout()->isVisible());
    QTest::mouseMove(plot(), At(6)); // under the open menu
    EXPECT_FALSE(readout()->isVisible());
    menu->close();
}

// A line on the time axis is not drawn across the 95 minutes between the
// passes: the graph's data holds a gap point (NaN) there. Ticking or
// unticking "B" keeps the time axis.
TEST_F(ChartExploring, TimeAxisLineBreaksBetweenPassesAndTheBBoxKeepsTheAxis)
{
    Fill(30);
    Select(3);
    Choose("ChartTimeAxis");
    QCheckBox* bars = window->chartFrame()->barCheck();
    QTest::mouseClick(bars, Qt::LeftButton);
    ASSERT_FALSE(bars->isChecked());
    EXPECT_TRUE(viewport()->timeAxis());
    auto* graph = qobject_cast<QCPGraph*>(plot()->plottable(0));
    ASSERT_TRUE(graph);
    const std::vector<double>& keys = viewport()->keys();
    std::vector<double> breaks;
    int points = 0;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
        if (std::isnan(it->value))
            breaks.push_back(it->key);
        else
            ++points;
    }
    EXPECT_EQ(points, 30);
    ASSERT_EQ(breaks.size(), 1u);
    // The gap point lies midway between the keys of records 20 and 21, the last of the first pass
    // and the first of the second.
    EXPECT_EQ(breaks[0], (keys[19] + keys[20]) / 2);

    // On screen: no line pixel in the middle of the gap, the line within a pass.
    plot()->replot();
    const QImage picture = plot()->toPixmap().toImage();
    const auto inkAt = [&](double key) {
        const int x = static_cast<int>(std::lround(plot()->xAxis->coordToPixel(key)));
        int ink = 0;
        for (int y = plot()->axisRect()->top(); y <= plot()->axisRect()->bottom(); ++y)
            ink += qBlue(picture.pixel(x, y)) - qRed(picture.pixel(x, y)) > 40 ? 1 : 0; // the line's blue
        return ink;
    };
    EXPECT_EQ(inkAt(breaks[0]), 0);
    // Between records 10 and 11, inside one pass, the line is drawn.
    EXPECT_GT(inkAt((keys[9] + keys[10]) / 2), 0);

    QTest::mouseClick(bars, Qt::LeftButton); // bars again, still on the time axis
    EXPECT_TRUE(bars->isChecked());
    EXPECT_TRUE(viewport()->timeAxis());
    EXPECT_TRUE(qobject_cast<QCPBars*>(plot()->plottable(0)));
    // Bars get no gap point, so all 30 records are there as data.
    EXPECT_EQ(qobject_cast<QCPBars*>(plot()->plottable(0))->dataCount(), 30);
}

} // namespace
