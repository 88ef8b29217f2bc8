// SPDX-License-Identifier: MIT
#include "ui/chart/chart_export.h"

#include "output/file_places.h"
#include "ui/channel_pages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <qcustomplot.h>

namespace ardune {
namespace {

// Writes the chart to a PNG, PDF or SVG file, picked by the file's extension. SaveChartFile first
// turns a path in use away, then turns antialiasing on and puts a TitleRow above the chart for the
// time of the drawing. It draws into an in-memory buffer with one of the three writers and hands
// the whole bytes to ReplaceFile. PDF and SVG share DrawVector, so both are drawn at the chart's
// on-screen size. kPngScale is the pixel ratio given to toPixmap: an 800x600 chart becomes a
// 1600x1200 image.
constexpr double kPngScale = 2.0;
const QString kCreator = QStringLiteral("Ardune Telemetry Viewer");

// The title stands in a row of its own above the chart while it is written.
class TitleRow {
public:
    // insertRow(0) pushes the existing layout one row down, so the title takes the new top row.
    TitleRow(QCustomPlot* plot, const QString& title) : plot_(plot)
    {
        plot_->plotLayout()->insertRow(0);
        title_ = new QCPTextElement(plot_, title, WindowFont(9.75, true));
        plot_->plotLayout()->addElement(0, 0, title_);
    }
    // remove takes the title out, and simplify drops the row it leaves empty.
    ~TitleRow()
    {
        plot_->plotLayout()->remove(title_);
        plot_->plotLayout()->simplify();
        plot_->replot(); // the screen's layout again, for the pointer's positions
    }
    TitleRow(const TitleRow&) = delete;
    TitleRow& operator=(const TitleRow&) = delete;

private:
    QCustomPlot* plot_;
    QCPTextElement* title_ = nullptr;
};

// pmNonCosmetic scales pen widths with the device instead of keeping them one device pixel wide. A
// device that cannot begin gives false before anything is drawn.
bool DrawVector(QCustomPlot* plot, QPaintDevice* device, QSize size)
{
    QCPPainter painter;
    if (!painter.begin(device))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNonCosmetic);
    plot->toPainter(&painter, size.width(), size.height());
    return painter.end();
}

// error is set only when the write fails; the caller supplies a generic text otherwise.
bool WritePng(QCustomPlot* plot, QIODevice& file, QSize size, QString& error)
{
    QImageWriter writer(&file, "png");
    const QImage image = plot->toPixmap(size.width(), size.height(), kPngScale).toImage();
    if (writer.write(image))
        return true;
    error = writer.errorString();
    return false;
}

bool WritePdf(QCustomPlot* plot, QIODevice& file, QSize size, const QString& title)
{
    QPdfWriter pdf(&file);
    pdf.setCreator(kCreator);
    pdf.setTitle(title);
    pdf.setResolution(72); // one point per pixel of the chart on screen
    // At 72 dots per inch an 800x600 chart gets an 800x600-point page with no margins.
    pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    return DrawVector(plot, &pdf, size);
}

bool WriteSvg(QCustomPlot* plot, QIODevice& file, QSize size, const QString& title)
{
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    // A view box equal to the size maps the chart's pixels one to one onto SVG units.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(title);
    svg.setDescription(kCreator);
    return DrawVector(plot, &svg, size);
}

} // namespace

// "Chart.PDF" gives Pdf; "chart", "chart.jpg" or "chart.pdf.bak" give Png.
ChartFileFormat ChartFileFormatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return ChartFileFormat::Pdf;
    if (suffix == QLatin1String("svg"))
        return ChartFileFormat::Svg;
    return ChartFileFormat::Png;
}

QString SuggestedChartFileName(const QString& title, const QString& fallback)
{
    QString name;
    // Letters outside ASCII also count as separators. A separator before the first kept letter
    // adds nothing, and a run of them adds one '-'. Tracing "Magn X [nT]": "Magn", "-", "X", "-",
    // '[' is skipped, "nT", and ']' adds a trailing '-' that the loop below chops.
    for (const QChar c : title) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c;
        else if (!name.isEmpty() && !name.endsWith(QLatin1Char('-')))
            name += QLatin1Char('-');
    }
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return (name.isEmpty() ? fallback : name) + QStringLiteral(".png");
}

QString SaveChartFile(QCustomPlot* plot, const QString& path, const QString& title, const FilesInUse& files)
{
    const std::string target = QFile::encodeName(path).toStdString();
    // InUseBy's text completes the sentence "it ...".
    if (const QString inUse = InUseBy(target, files); !inUse.isEmpty())
        return QStringLiteral("it ") + inUse;
    // The drawing goes to memory first, so a failed drawing never touches the target file.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    const QSize size = plot->size();
    QString error;
    bool drawn = false;
    // A file is drawn finely, also while the screen's chart is drawn fast.
    const QCP::AntialiasedElements onScreen = plot->notAntialiasedElements();
    plot->setNotAntialiasedElements(QCP::aeNone);
    {
        // The block ends the title's life: its removal and replot come after the screen's
        // antialiasing is restored.
        const TitleRow row(plot, title);
        switch (ChartFileFormatOf(path)) {
        case ChartFileFormat::Png:
            drawn = WritePng(plot, file, size, error);
            break;
        case ChartFileFormat::Pdf:
            drawn = WritePdf(plot, file, size, title);
            break;
        case ChartFileFormat::Svg:
            drawn = WriteSvg(plot, file, size, title);
            break;
        }
        plot->setNotAntialiasedElements(onScreen); // before the screen's drawing again
    }
    if (!drawn)
        return error.isEmpty() ? QStringLiteral("the chart could not be drawn") : error;
    file.close();
    std::string reason;
    if (!ReplaceFile(target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), reason))
        return QString::fromLocal8Bit(reason);
    return {};
}

} // namespace ardune
