// SPDX-License-Identifier: MIT
#include "ui/report/report_pages.h"

#include "core/utc_time.h"
#include "core/utf8_text.h"
#include "output/file_places.h"
#include "text/number_text.h"
#include "ui/channel_pages.h"
#include "ui/chart/chart_description.h"
#include "ui/chart/chart_limits.h"
#include "ui/limit_palette.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ardune {
namespace {

using report::ChannelStats;
using report::PassReport;

// This is the creator name stored in each PDF's metadata.
const QString kReportCreator = QStringLiteral("Ardune Telemetry Viewer");
// The chart size in pixels. It is the SVG's size and viewBox, and in the PDF it fixes the chart's
// aspect ratio.
constexpr int kChartWidth = 720;
constexpr int kChartHeight = 230;

// The explicit length converts the whole string, including any embedded NUL bytes.
QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The 8-bit texts of a record (its source call) and file-system bytes.
QString AnyText(const std::string& text)
{
    return Utf8(AsUtf8(text));
}

QString Html(const QString& text)
{
    return text.toHtmlEscaped();
}

// A non-empty `writtenDate` is used as given. Otherwise the page gets today's date in UTC as
// yyyy-MM-dd.
QString WrittenDate(const ReportPageInput& input)
{
    if (!input.writtenDate.empty())
        return Utf8(input.writtenDate);
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd"));
}

// ByIndex may return null for a slot the list does not have. Every caller below checks for that.
const ListedChannel* ChannelOf(const ReportPageInput& input, int slot)
{
    return input.list->ByIndex(slot);
}

QString CaptionOf(const ReportPageInput& input, int slot)
{
    const ListedChannel* c = ChannelOf(input, slot);
    // A slot the list does not have is shown by its number.
    return c ? Utf8(c->caption).trimmed() : QString::number(slot);
}

QString UnitOf(const ReportPageInput& input, int slot)
{
    const ListedChannel* c = ChannelOf(input, slot);
    return c ? Utf8(c->unit) : QString();
}

QString ReportValueText(const ReportPageInput& input, int slot, double value)
{
    const ListedChannel* c = ChannelOf(input, slot);
    // A slot without a listed channel is formatted with the General format.
    return Utf8(DisplayText(c ? c->format : DisplayFormat::General, value, input.separator));
}

QString Plural(std::int64_t n, const char* one, const char* many)
{
    // Example: 1 gives "1 record", while 0 and 2 give "0 records" and "2 records".
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString NamesOf(const ReportPageInput& input, const std::vector<int>& chosen)
{
    QStringList names;
    for (const int slot : chosen)
        names << CaptionOf(input, slot);
    return names.join(QStringLiteral(", "));
}

// --- the summary, in sentences --------------------------------------------

QString HeardSentence(const ReportPageInput& input)
{
    // There are three time cases: no readable time; a single time (first equals last), giving "at
    // HH UTC"; or a range with its duration, where a missing duration is shown as 0.
    const PassReport& p = *input.pass;
    const QString satellite = p.satellite.empty() ? QStringLiteral("The satellite") : AnyText(p.satellite);
    QString text;
    if (p.firstTime.empty())
        text = satellite + QStringLiteral(" was heard at times the records do not tell");
    else if (p.firstTime == p.lastTime)
        text = satellite + QStringLiteral(" was heard at %1 UTC").arg(Utf8(p.firstTime));
    else
        text = satellite +
               QStringLiteral(" was heard from %1 to %2 UTC (%3)")
                   .arg(Utf8(p.firstTime), Utf8(p.lastTime), Utf8(report::DurationText(p.durationSeconds.value_or(0))));
    // Example: "… : 42 records from 45 frames (3 copies merged)."
    text += QStringLiteral(": %1 from %2")
                .arg(Plural(static_cast<std::int64_t>(p.records), "record", "records"),
                     Plural(p.frames, "frame", "frames"));
    if (p.mergedCopies > 0)
        text += QStringLiteral(" (%1 merged)").arg(Plural(p.mergedCopies, "copy", "copies"));
    return text + QLatin1Char('.');
}

QString SourcesSentence(const PassReport& p)
{
    QStringList names;
    for (const std::string& s : p.sources)
        names << AnyText(s);
    // Without sources the sentence is empty, and SummarySentences drops it.
    if (names.isEmpty())
        return {};
    return QStringLiteral("It came from %1: %2.")
        .arg(Plural(static_cast<std::int64_t>(names.size()), "station or file", "stations or files"),
             names.join(QStringLiteral(", ")));
}

QString GapsSentence(const PassReport& p)
{
    // Without a median spacing, for instance with too few timed records, no gaps sentence is
    // written.
    if (!p.medianSpacingSeconds)
        return {};
    // Six significant digits, so 8.0 prints as "8 s" and 2.5 as "2.5 s".
    const QString median = QString::number(*p.medianSpacingSeconds, 'g', 6) + QStringLiteral(" s");
    if (p.gaps.empty())
        return QStringLiteral("Records came every %1 (median), with no gap over twice that.").arg(median);
    QStringList gaps;
    for (const report::SpacingGap& g : p.gaps)
        gaps << QStringLiteral("%1 to %2 (%3)").arg(Utf8(g.from), Utf8(g.to), Utf8(report::DurationText(g.seconds)));
    // Example: "Records came every 10 s (median); 2 gaps over twice that: a to b (1 min); c to d
    // (40 s)."
    return QStringLiteral("Records came every %1 (median); %2 over twice that: %3.")
        .arg(median, Plural(static_cast<std::int64_t>(p.gaps.size()), "gap", "gaps"), gaps.join(QStringLiteral("; ")));
}

QString LimitsSentence(const ReportPageInput& input)
{
    const PassReport& p = *input.pass;
    // No table and an empty table read alike, as "No limits were in use".
    if (!input.table || input.table->Empty())
        return QStringLiteral("No limits were in use.");
    // The count is the size of the red list plus the size of the yellow list.
    const std::size_t out = p.redChannels.size() + p.yellowChannels.size();
    if (out == 0)
        return QStringLiteral("Every channel stayed within its limits.");
    QString text =
        Plural(static_cast<std::int64_t>(out), "channel", "channels") + QStringLiteral(" went out of limits");
    QStringList parts;
    if (!p.redChannels.empty())
        parts << QStringLiteral("%1 red (%2)").arg(p.redChannels.size()).arg(NamesOf(input, p.redChannels));
    if (!p.yellowChannels.empty())
        parts << QStringLiteral("%1 yellow (%2)").arg(p.yellowChannels.size()).arg(NamesOf(input, p.yellowChannels));
    return text + QStringLiteral(": ") + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QStringList SummarySentences(const ReportPageInput& input)
{
    QStringList sentences{HeardSentence(input), SourcesSentence(*input.pass), GapsSentence(*input.pass),
                          LimitsSentence(input)};
    // This drops the empty sentences that SourcesSentence and GapsSentence return when they have
    // nothing to say.
    sentences.removeAll(QString());
    return sentences;
}

QString Title(const ReportPageInput& input)
{
    const PassReport& p = *input.pass;
    const QString when =
        p.firstTime.empty() ? QStringLiteral("time unknown") : Utf8(p.firstTime) + QStringLiteral(" UTC");
    return QStringLiteral("Pass report: %1, %2")
        .arg(p.satellite.empty() ? QStringLiteral("Ardune") : AnyText(p.satellite), when);
}

// The few numbers beside the sentences.
std::vector<std::pair<QString, QString>> KeyNumbers(const ReportPageInput& input)
{
    const PassReport& p = *input.pass;
    // The HTML boxes and the PDF line both list these numbers in this order.
    return {{QStringLiteral("Records"), QString::number(p.records)},
            {QStringLiteral("Frames"), QString::number(p.frames)},
            {QStringLiteral("Merged copies"), QString::number(p.mergedCopies)},
            {QStringLiteral("Duration"),
             p.durationSeconds ? Utf8(report::DurationText(*p.durationSeconds)) : QStringLiteral("-")},
            {QStringLiteral("Sources"), QString::number(p.sources.size())},
            {QStringLiteral("Gaps"), QString::number(p.gaps.size())},
            {QStringLiteral("Channels red"), QString::number(p.redChannels.size())},
            {QStringLiteral("Channels yellow"), QString::number(p.yellowChannels.size())}};
}

// --- the table --------------------------------------------------------------

const QStringList kTableHeads = {QStringLiteral("Ch"),      QStringLiteral("Channel"), QStringLiteral("Unit"),
                                 QStringLiteral("Records"), QStringLiteral("Min"),     QStringLiteral("Max"),
                                 QStringLiteral("Mean"),    QStringLiteral("First"),   QStringLiteral("Last"),
                                 QStringLiteral("Yellow"),  QStringLiteral("Red"),     QStringLiteral("First out")};

// `position` indexes the channel list and the pass's channel statistics in parallel. Callers keep
// it below both sizes.
QStringList TableRow(const ReportPageInput& input, std::size_t position)
{
    const ListedChannel& c = (*input.list)[position];
    const ChannelStats& s = input.pass->channels[position];
    // A channel with no records gets blank value cells instead of formatted statistics.
    const auto value = [&](double v) { return s.records ? ReportValueText(input, s.slot, v) : QString(); };
    return {Utf8(c.id),
            Utf8(c.caption).trimmed(),
            Utf8(c.unit),
            QString::number(s.records),
            value(s.min),
            value(s.max),
            value(s.mean),
            value(s.first),
            value(s.last),
            s.yellow ? QString::number(s.yellow) : QString(),
            s.red ? QString::number(s.red) : QString(),
            Utf8(s.firstOut)};
}

limits::Severity RowSeverity(const ChannelStats& s)
{
    // Red wins over yellow. A row is tinted red if any red record exists, even when yellow ones do
    // too.
    return s.red ? limits::Severity::Red : s.yellow ? limits::Severity::Yellow : limits::Severity::Nominal;
}

QStringList EventRow(const ReportPageInput& input, const report::PassEvent& e)
{
    // The unit follows the value after a space, and the space is kept even when the unit is empty.
    return {Utf8(e.time), CaptionOf(input, e.event.channel), Utf8(std::string(limits::StateCaption(e.event.from))),
            Utf8(std::string(limits::StateCaption(e.event.to))),
            ReportValueText(input, e.event.channel, e.event.value) + QLatin1Char(' ') + UnitOf(input, e.event.channel)};
}

const QStringList kEventHeads = {QStringLiteral("Time (UTC)"), QStringLiteral("Channel"), QStringLiteral("From"),
                                 QStringLiteral("To"), QStringLiteral("Value")};

// --- the charts -------------------------------------------------------------

// Keeps the limit bands and lines inside the axis rect whatever the output
// does with clipping (an SVG has none): a band's plot coordinates are held
// to the value range, a line beyond it is hidden.
void HoldLimitsInside(QCustomPlot& plot)
{
    // The y range must already be final, and the limit items must already exist. MakeChart calls
    // this last for that reason.
    const QCPRange range = plot.yAxis->range();
    for (int i = 0; i < plot.itemCount(); ++i) {
        QCPAbstractItem* item = plot.item(i);
        if (auto* rect = qobject_cast<QCPItemRect*>(item)) {
            // Only corners placed in plot coordinates are clamped; corners placed relative to the
            // axis rect are left as they are.
            for (QCPItemPosition* corner : {rect->topLeft, rect->bottomRight}) {
                if (corner->typeY() == QCPItemPosition::ptPlotCoords)
                    corner->setCoords(corner->coords().x(), std::clamp(corner->coords().y(), range.lower, range.upper));
            }
        } else if (auto* line = qobject_cast<QCPItemStraightLine*>(item)) {
            // A straight line is judged by its first point's y alone. It is hidden, not moved,
            // when that y is outside the range.
            line->setVisible(range.contains(line->point1->coords().y()));
        }
    }
}

// A chart of one channel over the pass's readable times, with its limits
// as the main chart draws them; the line breaks across gaps.
std::unique_ptr<QCustomPlot> MakeChart(const ReportPageInput& input, int slot)
{
    auto plot = std::make_unique<QCustomPlot>();
    plot->setAttribute(Qt::WA_DontShowOnScreen);
    plot->resize(kChartWidth, kChartHeight);
    QCPGraph* graph = plot->addGraph();
    graph->setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 1.6));
    // Adaptive sampling is off, so every point is kept, including the NaN points that break the
    // line.
    graph->setAdaptiveSampling(false);
    QVector<double> keys;
    QVector<double> values;
    // A break comes after any step longer than twice the median spacing. Without a median the
    // threshold is 0, and the line never breaks.
    const double gap = input.pass->medianSpacingSeconds.value_or(0) * 2;
    for (const TelemetryRecord* r : input.records) {
        const std::optional<std::int64_t> seconds = UtcSeconds(r->RxTime);
        const double v = r->Value[static_cast<std::size_t>(slot)];
        // Records with an unreadable time or a non-finite value are skipped altogether.
        if (!seconds || !std::isfinite(v))
            continue;
        const auto key = static_cast<double>(*seconds);
        // A NaN point between two far-apart keys breaks the drawn line. Example: median 10 s gives
        // a threshold of 20 s. Keys 100 then 130 differ by 30, so a NaN goes in at 115.
        if (!keys.isEmpty() && gap > 0 && key - keys.back() > gap) {
            keys << (key + keys.back()) / 2;
            values << std::nan("");
        }
        keys << key;
        values << v;
    }
    // The third argument tells QCustomPlot the keys are already ascending, so it does not sort
    // them.
    graph->setData(keys, values, true);
    // Under 80 points, each one also gets a small disc, so sparse passes remain visible.
    if (keys.size() < 80)
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 3.5));
    const QString unit = UnitOf(input, slot);
    // A new row 0 above the axis rect holds the chart's title: the caption, plus the unit in
    // parentheses when there is one.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0,
        new QCPTextElement(plot.get(),
                           CaptionOf(input, slot) +
                               (unit.isEmpty() ? QString() : QStringLiteral(" (") + unit + QLatin1Char(')')),
                           WindowFont(9, true)));
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setTimeZone(QTimeZone::utc());
    ticker->setTickCount(6);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd\nHH:mm:ss"));
    plot->xAxis->setTicker(ticker);
    plot->xAxis->setTickLabelFont(WindowFont(8));
    plot->yAxis->setTickLabelFont(WindowFont(8));
    plot->xAxis->setLabel(QStringLiteral("UTC"));
    plot->xAxis->setLabelFont(WindowFont(7.5));
    plot->rescaleAxes();
    QCPRange x = plot->xAxis->range();
    // A single timed record gives a zero-width range, which is widened by 30 s on each side.
    if (x.size() <= 0)
        x = QCPRange(x.lower - 30, x.upper + 30);
    // This adds a 2% margin on each side. Example: 1000..2000 becomes 980..2020.
    plot->xAxis->setRange(x.lower - x.size() * 0.02, x.upper + x.size() * 0.02);
    // The values' own span, a little more; a flat line gets room around it.
    bool found = false;
    const QCPRange span = graph->getValueRange(found);
    const double lower = found ? span.lower : 0;
    const double upper = found ? span.upper : 1;
    const double pad = upper > lower ? (upper - lower) * 0.08 : std::max(std::abs(lower) * 0.05, 0.5);
    plot->yAxis->setRange(lower - pad, upper + pad);
    ChartDescription chart;
    ChartSeries series;
    series.channel = slot;
    // Format and unit are set on the series only for derived channels.
    if (const ListedChannel* c = ChannelOf(input, slot); c && c->IsDerived()) {
        series.format = c->format;
        series.unit = Utf8ToLatin1(c->unit);
    }
    chart.series.push_back(series);
    // Without a limit table the chart shows no limits.
    if (input.table)
        chart.limits = input.table->channels[static_cast<std::size_t>(slot)];
    // The plot is the parent of the limit items, so they are freed with it.
    auto* limitItems = new ChartLimitItems(plot.get());
    limitItems->setDecimalSeparator(input.separator);
    limitItems->Show(chart);
    HoldLimitsInside(*plot);
    return plot;
}

// The chart painted at the painter's origin, as vectors.
void PaintChart(QCustomPlot& plot, QCPPainter& painter, int width, int height)
{
    // Both modes end up on, because the second setMode adds its flag and does not clear the first.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNonCosmetic);
    plot.toPainter(&painter, width, height);
}

// The chart as an <svg> element for the page: QSvgGenerator's drawing with
// its own header replaced by one that names nothing outside.
QString ChartSvg(QCustomPlot& plot, const QString& label)
{
    // The SVG is collected in memory and then edited as text.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kChartWidth, kChartHeight));
    svg.setViewBox(QRect(0, 0, kChartWidth, kChartHeight));
    {
        QCPPainter painter;
        // If painting cannot begin, the buffer stays empty. No "<svg" is found, and the chart is
        // an empty string.
        if (painter.begin(&svg)) {
            PaintChart(plot, painter, kChartWidth, kChartHeight);
            painter.end();
        }
    }
    QString text = QString::fromUtf8(buffer.data());
    // The generator's opening <svg …> tag is dropped up to its '>'. Its closing </svg> is kept and
    // closes the new opening tag.
    const qsizetype open = text.indexOf(QStringLiteral("<svg"));
    const qsizetype body = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open);
    if (body < 0)
        return {};
    text = text.mid(body + 1);
    // The generator's title and description say nothing of the chart.
    text.remove(QRegularExpression(QStringLiteral("<title>.*?</title>|<desc>.*?</desc>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    // The caption is HTML-escaped because it goes inside an attribute.
    return QStringLiteral("<svg class=\"chart\" viewBox=\"0 0 %1 %2\" role=\"img\" aria-label=\"%3\">")
               .arg(kChartWidth)
               .arg(kChartHeight)
               .arg(Html(label)) +
           text;
}

// --- the HTML page ----------------------------------------------------------

const char* const kStyle = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, sans-serif; color: #1d2330; margin: 24px auto;
       max-width: 980px; padding: 0 16px; font-size: 14px; line-height: 1.45; }
h1 { font-size: 22px; margin: 0 0 4px 0; }
h2 { font-size: 17px; margin: 28px 0 8px 0; border-bottom: 2px solid #1f5fa8; padding-bottom: 3px; }
.written { color: #5a6272; font-size: 12px; margin-bottom: 14px; }
.summary p { margin: 6px 0; }
.numbers { display: flex; flex-wrap: wrap; gap: 8px; margin: 14px 0; }
.numbers div { background: #eef3fa; border-radius: 6px; padding: 6px 12px; min-width: 90px; }
.numbers b { display: block; font-size: 19px; }
.numbers span { color: #5a6272; font-size: 12px; }
table { border-collapse: collapse; width: 100%; font-size: 12px; }
th { background: #1f5fa8; color: white; text-align: left; padding: 4px 6px; position: sticky; top: 0; }
td { padding: 3px 6px; border-bottom: 1px solid #e1e5ec; }
th.n { text-align: right; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.yellow td { background: #fff3cf; }
tr.red td { background: #ffd9d6; }
td.t { white-space: nowrap; }
.charts { display: grid; grid-template-columns: repeat(auto-fill, minmax(460px, 1fr)); gap: 4px 18px; }
svg.chart { width: 100%; height: auto; display: block; margin: 6px 0 10px 0; }
.none { color: #5a6272; }
)";

// Columns firstNumber through lastNumber (inclusive) are right-aligned numbers, and `timeColumn`
// does not wrap. `classes` needs one entry per row, empty meaning no class.
QString HtmlTable(const QStringList& heads, const std::vector<QStringList>& rows, const std::vector<QString>& classes,
                  int firstNumber, int lastNumber, int timeColumn)
{
    QString html = QStringLiteral("<table>\n<tr>");
    for (int i = 0; i < heads.size(); ++i) {
        const bool number = i >= firstNumber && i <= lastNumber;
        html += (number ? QStringLiteral("<th class=\"n\">") : QStringLiteral("<th>")) + Html(heads[i]) +
                QStringLiteral("</th>");
    }
    html += QStringLiteral("</tr>\n");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The row class is indexed by r, so `classes` must be at least as long as `rows`.
        html += classes[r].isEmpty() ? QStringLiteral("<tr>") : QStringLiteral("<tr class=\"%1\">").arg(classes[r]);
        for (int i = 0; i < rows[r].size(); ++i) {
            const bool number = i >= firstNumber && i <= lastNumber;
            const bool time = i == timeColumn;
            html += (number ? QStringLiteral("<td class=\"n\">")
                     : time ? QStringLiteral("<td class=\"t\">")
                            : QStringLiteral("<td>")) +
                    Html(rows[r][i]) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</table>\n");
}

QString ChannelTableHtml(const ReportPageInput& input)
{
    std::vector<QStringList> rows;
    std::vector<QString> classes;
    // The loop is bounded by both sizes, so a list and statistics of unequal length stop at the
    // shorter one.
    for (std::size_t i = 0; i < input.list->size() && i < input.pass->channels.size(); ++i) {
        rows.push_back(TableRow(input, i));
        const limits::Severity s = RowSeverity(input.pass->channels[i]);
        classes.push_back(s == limits::Severity::Red      ? QStringLiteral("red")
                          : s == limits::Severity::Yellow ? QStringLiteral("yellow")
                                                          : QString());
    }
    // Columns 3–10 (Records through Red) are numeric, and column 11, First out, is kept on one
    // line.
    return HtmlTable(kTableHeads, rows, classes, 3, 10, 11);
}

QString EventsHtml(const ReportPageInput& input)
{
    if (input.pass->events.empty())
        return QStringLiteral("<p class=\"none\">No limit events in this pass.</p>\n");
    std::vector<QStringList> rows;
    std::vector<QString> classes;
    for (const report::PassEvent& e : input.pass->events) {
        rows.push_back(EventRow(input, e));
        const limits::Severity s = limits::SeverityOf(e.event.to);
        classes.push_back(s == limits::Severity::Red      ? QStringLiteral("red")
                          : s == limits::Severity::Yellow ? QStringLiteral("yellow")
                                                          : QString());
    }
    // Only the Value column is right-aligned, and column 0, the time, does not wrap.
    return HtmlTable(kEventHeads, rows, classes, 4, 4, 0);
}

QString ChartsHtml(const ReportPageInput& input)
{
    // An empty chart list yields a note instead of an empty grid.
    if (input.chartSlots.empty())
        return QStringLiteral("<p class=\"none\">No charts were asked for.</p>\n");
    QString html = QStringLiteral("<div class=\"charts\">\n");
    for (const int slot : input.chartSlots) {
        // Each plot is built, turned into SVG and freed before the next one.
        const std::unique_ptr<QCustomPlot> plot = MakeChart(input, slot);
        html += ChartSvg(*plot, CaptionOf(input, slot)) + QLatin1Char('\n');
    }
    return html + QStringLiteral("</div>\n");
}

// --- the PDF ----------------------------------------------------------------

// Lays the report out down A4 pages: text, tables and charts, a new page
// whenever the next piece does not fit, each page with its number and the
// date the report was written.
class PdfPages {
public:
    PdfPages(QPdfWriter& pdf, QCPPainter& painter, QString written)
        : pdf_(pdf), painter_(painter), written_(std::move(written))
    {
        // Width and height are in device units at the writer's resolution. The lowest 28 units are
        // kept for the footer.
        width_ = painter_.device()->width();
        bottom_ = painter_.device()->height() - 28;
    }

    void Text(const QString& text, const QFont& font, const QColor& colour = QColor(0x1D, 0x23, 0x30), int after = 6)
    {
        painter_.setFont(font);
        // The wrapped height is measured in a very tall rectangle, so Room can move the text to a
        // new page before it is drawn.
        const QRect bound = painter_.boundingRect(QRect(0, 0, width_, 100000), Qt::TextWordWrap, text);
        Room(bound.height());
        painter_.setPen(colour);
        painter_.drawText(QRect(0, y_, width_, bound.height()), Qt::TextWordWrap, text);
        y_ += bound.height() + after;
    }

    void Heading(const QString& text)
    {
        // Room for 60 units keeps a heading from ending a page with nothing under it.
        Room(60); // never alone at the foot of a page
        y_ += 10;
        Text(text, WindowFont(12, true), QColor(0x1F, 0x5F, 0xA8), 2);
        painter_.setPen(QPen(QColor(0x1F, 0x5F, 0xA8), 1.5));
        painter_.drawLine(QLineF(0, y_, width_, y_));
        y_ += 6;
    }

    // A table whose columns take `widths` (shares of the page's width).
    void Table(const QStringList& heads, const std::vector<QStringList>& rows,
               const std::vector<limits::Severity>& severities, const std::vector<double>& widths, int firstNumber,
               int lastNumber)
    {
        const QFont font = WindowFont(6.5);
        const QFont bold = WindowFont(6.5, true);
        // The row height is measured on the PDF device, with 4 units added for spacing.
        const int rowHeight = QFontMetrics(font, &pdf_).height() + 4;
        const auto row = [&](const QStringList& cells, bool head, limits::Severity severity) {
            if (head) {
                painter_.fillRect(QRect(0, y_, width_, rowHeight), QColor(0x1F, 0x5F, 0xA8));
            } else if (severity != limits::Severity::Nominal) {
                // The band colour is made opaque and slightly lighter, so the tint fills the row
                // solidly behind the text.
                QColor tint = LimitBandColour(severity);
                tint.setAlpha(255);
                painter_.fillRect(QRect(0, y_, width_, rowHeight), tint.lighter(105));
            }
            painter_.setFont(head ? bold : font);
            painter_.setPen(head ? QColor(Qt::white) : QColor(0x1D, 0x23, 0x30));
            double x = 0;
            // Cells beyond the given widths are not drawn.
            for (int i = 0; i < cells.size() && i < static_cast<int>(widths.size()); ++i) {
                const double w = widths[static_cast<std::size_t>(i)] * width_;
                const bool number = i >= firstNumber && i <= lastNumber;
                painter_.drawText(QRectF(x + 3, y_, w - 6, rowHeight),
                                  Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), cells[i]);
                x += w;
            }
            y_ += rowHeight;
            if (!head) {
                painter_.setPen(QPen(QColor(0xE1, 0xE5, 0xEC), 0.5));
                painter_.drawLine(QLineF(0, y_, width_, y_));
            }
        };
        // This leaves room for the head and two rows before the table starts.
        Room(rowHeight * 3);
        row(heads, true, limits::Severity::Nominal);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // On each new page, the head row is drawn again above the rows that follow.
            if (y_ + rowHeight > bottom_) {
                NewPage();
                row(heads, true, limits::Severity::Nominal);
            }
            // `severities` needs one entry per row.
            row(rows[r], false, severities[r]);
        }
        y_ += 8;
    }

    void Chart(QCustomPlot& plot)
    {
        // The height keeps the 720:230 ratio. Example: a width of 700 gives 223.
        const int height = width_ * kChartHeight / kChartWidth;
        Room(height);
        painter_.save();
        // The chart paints at its own origin, so the painter is moved down to y_ and restored
        // afterwards.
        painter_.translate(0, y_);
        PaintChart(plot, painter_, width_, height);
        painter_.restore();
        y_ += height + 10;
    }

    // This draws the last page's footer and must be called once, after everything else.
    void Finish() { Footer(); }

private:
    void Room(int height)
    {
        // On a page with nothing drawn yet (y_ of 0), even a too-tall piece stays, so pages are
        // never left blank.
        if (y_ > 0 && y_ + height > bottom_)
            NewPage();
    }
    void NewPage()
    {
        // The footer is drawn before the break, so each page carries its own number.
        Footer();
        pdf_.newPage();
        ++page_;
        y_ = 0;
    }
    void Footer()
    {
        painter_.setFont(WindowFont(7));
        painter_.setPen(QColor(0x5A, 0x62, 0x72));
        // The footer box runs from 10 to 28 units below `bottom_`, inside the reserved strip.
        const QRect foot(0, bottom_ + 10, width_, 18);
        painter_.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Written %1").arg(written_));
        painter_.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1").arg(page_));
    }

    QPdfWriter& pdf_;
    QCPPainter& painter_;
    QString written_;
    int width_ = 0;
    int bottom_ = 0;
    int y_ = 0;
    int page_ = 1;
};

void LayOutPdf(const ReportPageInput& input, QPdfWriter& pdf, QCPPainter& painter)
{
    // The same pieces as the HTML page, in the same order.
    PdfPages pages(pdf, painter, WrittenDate(input));
    pages.Text(Title(input), WindowFont(16, true), QColor(0x1D, 0x23, 0x30), 2);
    pages.Text(QStringLiteral("Written %1").arg(WrittenDate(input)), WindowFont(8), QColor(0x5A, 0x62, 0x72), 10);
    for (const QString& sentence : SummarySentences(input))
        pages.Text(sentence, WindowFont(9.5));
    QStringList numbers;
    for (const auto& [name, value] : KeyNumbers(input))
        numbers << name + QStringLiteral(": ") + value;
    pages.Text(numbers.join(QStringLiteral("   \u00B7   ")), WindowFont(9, true), QColor(0x1F, 0x5F, 0xA8), 6);

    pages.Heading(QStringLiteral("Channels"));
    std::vector<QStringList> rows;
    std::vector<limits::Severity> severities;
    for (std::size_t i = 0; i < input.list->size() && i < input.pass->channels.size(); ++i) {
        rows.push_back(TableRow(input, i));
        severities.push_back(RowSeverity(input.pass->channels[i]));
    }
    // There are twelve shares, one per head, summing to 0.99.
    pages.Table(kTableHeads, rows, severities,
                {0.04, 0.19, 0.05, 0.06, 0.08, 0.08, 0.08, 0.08, 0.08, 0.055, 0.045, 0.15}, 3, 10);

    pages.Heading(QStringLiteral("Limit events"));
    if (input.pass->events.empty()) {
        pages.Text(QStringLiteral("No limit events in this pass."), WindowFont(9), QColor(0x5A, 0x62, 0x72));
    } else {
        std::vector<QStringList> events;
        std::vector<limits::Severity> eventSeverities;
        for (const report::PassEvent& e : input.pass->events) {
            events.push_back(EventRow(input, e));
            eventSeverities.push_back(limits::SeverityOf(e.event.to));
        }
        // There are five shares, one per head, summing to 1.
        pages.Table(kEventHeads, events, eventSeverities, {0.2, 0.3, 0.15, 0.15, 0.2}, 4, 4);
    }

    pages.Heading(QStringLiteral("Charts"));
    for (const int slot : input.chartSlots) {
        const std::unique_ptr<QCustomPlot> plot = MakeChart(input, slot);
        pages.Chart(*plot);
    }
    pages.Finish();
}

} // namespace

std::string ReportHtml(const ReportPageInput& input)
{
    // The page needs no other files: its style is inline and its charts are inline SVG.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    html += QStringLiteral("<title>") + Html(Title(input)) + QStringLiteral("</title>\n<style>") +
            QLatin1String(kStyle) + QStringLiteral("</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>") + Html(Title(input)) + QStringLiteral("</h1>\n");
    html += QStringLiteral("<div class=\"written\">Written %1 by the Ardune Telemetry Viewer</div>\n")
                .arg(WrittenDate(input));
    html += QStringLiteral("<div class=\"summary\">\n");
    for (const QString& sentence : SummarySentences(input))
        html += QStringLiteral("<p>") + Html(sentence) + QStringLiteral("</p>\n");
    html += QStringLiteral("</div>\n<div class=\"numbers\">\n");
    for (const auto& [name, value] : KeyNumbers(input))
        html += QStringLiteral("<div><b>%1</b><span>%2</span></div>\n").arg(Html(value), Html(name));
    html += QStringLiteral("</div>\n<h2>Channels</h2>\n") + ChannelTableHtml(input);
    html += QStringLiteral("<h2>Limit events</h2>\n") + EventsHtml(input);
    html += QStringLiteral("<h2>Charts</h2>\n") + ChartsHtml(input);
    html += QStringLiteral("</body>\n</html>\n");
    // toStdString gives UTF-8, which matches the page's declared charset.
    return html.toStdString();
}

bool WriteReportPdf(const ReportPageInput& input, const std::string& path, std::string& error)
{
    // The whole PDF is built in memory, and the file is touched only once it is complete.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and destroys the writer before the buffer's bytes are
        // taken.
        QPdfWriter pdf(&buffer);
        pdf.setCreator(kReportCreator);
        pdf.setTitle(Title(input));
        // At 96 dpi the page's device units are close in size to the chart's pixels and to the
        // fixed offsets PdfPages uses.
        pdf.setResolution(96);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(14, 14, 14, 12),
                                      QPageLayout::Millimeter));
        QCPPainter painter;
        // If drawing cannot begin, nothing is written to `path`.
        if (!painter.begin(&pdf)) {
            error = "the PDF could not be drawn";
            return false;
        }
        LayOutPdf(input, pdf, painter);
        painter.end();
    }
    const QByteArray& bytes = buffer.data();
    return ReplaceFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

WrittenReport WritePassReport(const ReportPageInput& input, const std::string& folder)
{
    WrittenReport result;
    std::error_code made;
    // A failure to create the folder is ignored here; it shows up when reserving or writing the
    // files.
    std::filesystem::create_directories(folder, made);
    std::string error;
    // On success this fills `result.files` with the three paths. The failure message names the
    // HTML path.
    if (!report::ReserveReportFiles(folder, report::ReportBaseName(*input.pass), result.files, error)) {
        result.error = "could not write " + result.files.html + ": " + error;
        return result;
    }
    // `failed` takes the message from the last call's `error` and releases the reserved files.
    const auto failed = [&](const std::string& path) {
        result.error = "could not write " + path + ": " + error;
        report::ReleaseReportFiles(result.files);
        return result;
    };
    // The files are written as CSV, then HTML, then PDF, and the first failure stops the rest.
    if (!ReplaceFile(result.files.csv, report::ReportCsv(*input.pass, *input.list, input.separator), error))
        return failed(result.files.csv);
    if (!ReplaceFile(result.files.html, ReportHtml(input), error))
        return failed(result.files.html);
    if (!WriteReportPdf(input, result.files.pdf, error))
        return failed(result.files.pdf);
    result.written = true;
    return result;
}

std::vector<WrittenReport> WritePassReports(std::span<const TelemetryRecord* const> records, double gapMinutes,
                                            const ChannelList& list, const limits::LimitTable* table,
                                            const std::vector<int>& chartSlots, char separator,
                                            const std::string& folder)
{
    std::vector<WrittenReport> written;
    int number = 0;
    // Passes are numbered from 1 in the order SplitPasses returns them.
    for (const report::PassSpan& span : report::SplitPasses(records, gapMinutes)) {
        const auto passRecords = records.subspan(span.begin, span.size());
        const report::PassReport pass = report::BuildPassReport(passRecords, list, table, ++number);
        ReportPageInput input{&pass, passRecords, &list, table, chartSlots, separator, {}};
        written.push_back(WritePassReport(input, folder));
        // This stops at the first pass that fails. Callers read the last entry to tell whether all
        // passes were written.
        if (!written.back().written)
            break;
    }
    return written;
}

} // namespace ardune
