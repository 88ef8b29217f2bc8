// SPDX-License-Identifier: MIT
#include "ui/plots/xy_window.h"

#include "core/utc_time.h"
#include "text/number_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ardune {
namespace {

// The newest pass first: strong, distinct colours, then paler ones.
constexpr std::array<QRgb, kPassColourCount> kPassPalette = {
    0xd62728, 0x1f77b4, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b, 0xe377c2, 0x17becf, 0xbcbd22, 0x7f7f7f,
};
// Used for every rank outside the palette, such as -1 for the earlier passes.
constexpr QRgb kGreyPass = 0xc8c8c8;
constexpr int kDefaultTrail = 100;
// A click or the pointer counts for a point this many pixels away.
constexpr double kPickPixels = 8;

// The caption of a listed channel without its trailing blanks.
QString CaptionOf(const ListedChannel& channel)
{
    // trimmed() drops leading whitespace as well as trailing.
    return QString::fromStdString(channel.caption).trimmed();
}

// A filled disc `size` pixels across in `colour`, for the points.
QPixmap PointPicture(const QColor& colour, int size)
{
    // One pixel larger than the disc, so the disc drawn at a 0.5 offset with antialiasing is not
    // clipped at the right and bottom.
    QPixmap picture(size + 1, size + 1);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.5, 0.5, size, size));
    return picture;
}

} // namespace

QColor PassColour(int rank)
{
    // Ranks 0 to kPassColourCount - 1 take the palette; -1 or anything beyond is grey.
    return QColor(rank >= 0 && rank < kPassColourCount ? kPassPalette[static_cast<std::size_t>(rank)] : kGreyPass);
}

XyWindow::XyWindow(QWidget* parent) : PlotWindow(QStringLiteral("XyWindow"), QStringLiteral("X-Y Plot"), parent)
{
    buildControls();
    plot()->legend->setVisible(true);
    plot()->legend->setFont(font());
    // The legend sits inside the plot area at its top right corner.
    plot()->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

void XyWindow::buildControls()
{
    const auto combo = [this](const QString& name) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // activated fires only on a user's choice, not on setCurrentIndex, so setSlots emits no
        // slotsChosen.
        connect(box, &QComboBox::activated, this, &XyWindow::chosen);
        return box;
    };
    xBox_ = combo(QStringLiteral("XyChannelX"));
    yBox_ = combo(QStringLiteral("XyChannelY"));
    joinBox_ = new QCheckBox(QStringLiteral("Join points"), this);
    joinBox_->setObjectName(QStringLiteral("XyJoin"));
    // Joining or a new trail length redraws and keeps the current view.
    connect(joinBox_, &QCheckBox::toggled, this, [this] { Redraw(false); });
    equalBox_ = new QCheckBox(QStringLiteral("Equal axes"), this);
    equalBox_->setObjectName(QStringLiteral("XyEqualAxes"));
    connect(equalBox_, &QCheckBox::toggled, this, &XyWindow::SetEqualAxes);
    trailBox_ = new QSpinBox(this);
    trailBox_->setObjectName(QStringLiteral("XyTrail"));
    // Any length below 2 draws no trail (see drawTrail).
    trailBox_->setRange(0, kMaxRecords);
    trailBox_->setValue(kDefaultTrail);
    trailBox_->setSuffix(QStringLiteral(" records"));
    trailBox_->setToolTip(QStringLiteral("While live, the last records are joined by a trail"));
    connect(trailBox_, &QSpinBox::valueChanged, this, [this] { Redraw(false); });

    controls()->addWidget(new QLabel(QStringLiteral("X:"), this));
    controls()->addWidget(xBox_);
    controls()->addWidget(new QLabel(QStringLiteral("Y:"), this));
    controls()->addWidget(yBox_);
    controls()->addWidget(joinBox_);
    controls()->addWidget(equalBox_);
    controls()->addWidget(new QLabel(QStringLiteral("Trail:"), this));
    controls()->addWidget(trailBox_);
    controls()->addStretch(1);
}

void XyWindow::setChannels(const ChannelList& list)
{
    // The current slots are read before the boxes are cleared and restored after, so a new list
    // keeps the choice when those channels still exist.
    const int x = xSlot();
    const int y = ySlot();
    list_ = list;
    for (QComboBox* box : {xBox_, yBox_}) {
        const QSignalBlocker quiet(box);
        box->clear();
        for (const ListedChannel& channel : list_) {
            QString text = QString::fromStdString(channel.id) + QStringLiteral(": ") + CaptionOf(channel);
            if (!channel.unit.empty())
                text += QStringLiteral(" [") + QString::fromStdString(channel.unit) + QLatin1Char(']');
            // Item data is the channel index, which xSlot and ySlot read back.
            box->addItem(text, channel.index);
        }
    }
    setSlots(x, y);
}

int XyWindow::xSlot() const
{
    // -1 when the box is empty.
    return xBox_->currentIndex() < 0 ? -1 : xBox_->currentData().toInt();
}

int XyWindow::ySlot() const
{
    return yBox_->currentIndex() < 0 ? -1 : yBox_->currentData().toInt();
}

void XyWindow::setSlots(int xSlot, int ySlot)
{
    const auto choose = [](QComboBox* box, int slot) {
        const QSignalBlocker quiet(box);
        const int at = box->findData(slot);
        // A slot not in the list falls back to the first item, or to -1 in an empty box (min(0,
        // -1)).
        box->setCurrentIndex(at >= 0 ? at : std::min(0, box->count() - 1));
    };
    choose(xBox_, xSlot);
    choose(yBox_, ySlot);
    // New channels mean new value ranges, so the view is reset.
    rebuild();
    Redraw(true);
}

void XyWindow::chosen()
{
    // Emitted first, so the controller remembers the choice and may start an archive read; rebuild
    // does nothing while archive points are shown.
    emit slotsChosen(xSlot(), ySlot());
    rebuild();
    Redraw(true);
}

void XyWindow::ShowStore(const DecoderState* store)
{
    store_ = store;
    // An empty source removes the archive's note from the status line.
    source_.clear();
    rebuild();
    Redraw(true);
}

void XyWindow::Refresh()
{
    // Archive points do not come from the store, so a store change leaves them alone.
    if (!store_)
        return;
    rebuild();
    Redraw(false);
}

void XyWindow::ShowPoints(std::vector<XyPoint> points, int passCount, int records, const QString& source)
{
    // A null store marks archive points; the current record is cleared because store record
    // numbers do not apply to them.
    store_ = nullptr;
    source_ = source;
    points_ = std::move(points);
    passCount_ = passCount;
    records_ = records;
    current_ = 0;
    Redraw(true);
}

void XyWindow::rebuild()
{
    // Without a store or with an unset channel, the previous points stay.
    if (!store_ || xSlot() < 0 || ySlot() < 0)
        return;
    XyPointBuilder builder(xSlot(), ySlot(), passGap_);
    // Records are numbered from 1 to Count(); index 0 is not read.
    for (int r = 1; r <= store_->Count(); ++r)
        builder.Add(store_->Records[static_cast<std::size_t>(r)], r);
    points_ = builder.points();
    passCount_ = builder.passCount();
    records_ = builder.recordCount();
}

void XyWindow::setCurrentRecord(int record)
{
    if (record == current_)
        return;
    // Without a store the current record is forced to 0, so no ring is drawn.
    current_ = store_ ? record : 0;
    Redraw(false);
}

void XyWindow::setLive(bool live)
{
    live_ = live;
    Redraw(false);
}

int XyWindow::trailLength() const
{
    return trailBox_->value();
}

void XyWindow::setTrailLength(int records)
{
    trailBox_->setValue(records);
}

bool XyWindow::joined() const
{
    return joinBox_->isChecked();
}

void XyWindow::setJoined(bool on)
{
    joinBox_->setChecked(on);
}

std::optional<std::pair<KeyRange, KeyRange>> XyWindow::wholeRanges() const
{
    if (points_.empty())
        return std::nullopt;
    // Starts from the first point, then widens over every point.
    KeyRange x{points_.front().x, points_.front().x};
    KeyRange y{points_.front().y, points_.front().y};
    for (const XyPoint& p : points_) {
        x = {std::min(x.lower, p.x), std::max(x.upper, p.x)};
        y = {std::min(y.lower, p.y), std::max(y.upper, p.y)};
    }
    return std::pair{x, y};
}

void XyWindow::drawView()
{
    // clearPlottables deletes all curves, including the trail and ring; the band item survives.
    plot()->clearPlottables();
    plot()->xAxis->setLabel(channelLabel(xSlot()));
    plot()->yAxis->setLabel(channelLabel(ySlot()));
    const QCPRange x = plot()->xAxis->range();
    const QCPRange y = plot()->yAxis->range();
    // ThinToCells picks the indices to draw for the view's pixel grid. pick also uses drawn_, so
    // hovering only finds drawn points.
    drawn_ = ThinToCells(points_, {x.lower, x.upper, y.lower, y.upper, plotColumns(), plotRows()});
    // The drawn points by colour, the grey ones first so the newest lie on top.
    std::array<std::vector<std::size_t>, kPassColourCount + 1> byRank;
    // Rank -1 (earlier passes, grey) goes to bucket 0 and rank r to bucket r + 1.
    for (const std::size_t i : drawn_)
        byRank[static_cast<std::size_t>(PassColourRank(points_[i].pass, passCount_) + 1)].push_back(i);
    // When EarlierPassesText is empty, drawPass skips the grey bucket.
    drawPass(-1, byRank[0], QString::fromStdString(EarlierPassesText(passCount_)));
    // Added from the highest rank down to rank 0, so the newest pass is added last and lies on
    // top. With passCount_ 3, rank 2 is "Pass 1" and rank 0 is "Pass 3"; ranks whose pass would be
    // negative are skipped.
    for (int rank = kPassColourCount - 1; rank >= 0; --rank) {
        const int pass = passCount_ - 1 - rank;
        if (pass >= 0)
            drawPass(rank, byRank[static_cast<std::size_t>(rank + 1)], QStringLiteral("Pass %1").arg(pass + 1));
    }
    // Passes were added oldest first, so the legend is reversed to list the newest first.
    listNewestFirst();
    // Trail and ring are added after the passes and so lie above them.
    drawTrail();
    drawCurrent();
    const int shown = static_cast<int>(drawn_.size());
    QString text = QStringLiteral("%1 of %2 records shown").arg(shown).arg(records_);
    if (!source_.isEmpty())
        text += QStringLiteral(" (") + source_ + QLatin1Char(')');
    setStatusText(text);
}

void XyWindow::drawPass(int rank, const std::vector<std::size_t>& indices, const QString& legend)
{
    // An empty legend means nothing is drawn for this rank, line included.
    if (legend.isEmpty())
        return;
    const QColor colour = PassColour(rank);
    if (joined()) {
        // Joined in record order through every point of the pass, not only
        // the drawn ones, so a line never skips a record.
        auto* line = new QCPCurve(plot()->xAxis, plot()->yAxis);
        // Coloured lines are 30 % lighter than their dots; the grey one keeps its colour
        // (lighter(100)).
        line->setPen(QPen(colour.lighter(rank < 0 ? 100 : 130), 1));
        line->setAntialiased(false); // thin lines through many points: as fast as the points
        QVector<QCPCurveData> curvePoints;
        for (const XyPoint& p : points_) {
            // Walks all points in stored order, thinned-out ones too, so the line passes through
            // every record of the pass.
            if (PassColourRank(p.pass, passCount_) == rank)
                curvePoints.append(QCPCurveData(curvePoints.size(), p.x, p.y));
        }
        // The key is the running position, already sorted (true), so QCPCurve keeps record order
        // instead of sorting by x.
        line->data()->set(curvePoints, true);
        // Only the dots carry the legend entry.
        line->removeFromLegend();
    }
    auto* dots = new QCPCurve(plot()->xAxis, plot()->yAxis);
    dots->setName(legend);
    dots->setLineStyle(QCPCurve::lsNone);
    // A disc drawn once as a picture: tens of thousands of points are then
    // copies of it rather than as many ellipses.
    dots->setScatterStyle(QCPScatterStyle(PointPicture(colour, rank < 0 ? 3 : 4)));
    dots->setAntialiasedScatters(false);
    dots->setPen(QPen(colour));
    QVector<QCPCurveData> curvePoints;
    curvePoints.reserve(static_cast<int>(indices.size()));
    for (const std::size_t i : indices)
        curvePoints.append(QCPCurveData(curvePoints.size(), points_[i].x, points_[i].y));
    dots->data()->set(curvePoints, true);
}

void XyWindow::drawTrail()
{
    // A trail appears only live over the store and with at least 2 records.
    if (!live_ || !store_ || trailLength() < 2)
        return;
    auto* trail = new QCPCurve(plot()->xAxis, plot()->yAxis);
    trail->setName(QStringLiteral("Last %1 records").arg(trailLength()));
    trail->setPen(QPen(QColor(20, 20, 20), 1.5));
    QVector<QCPCurveData> curvePoints;
    for (const XyPoint& p : points_) {
        // Keeps the last trailLength records: records_ 500 and trail 100 keep records 401 to 500.
        if (p.record > records_ - trailLength())
            curvePoints.append(QCPCurveData(curvePoints.size(), p.x, p.y));
    }
    trail->data()->set(curvePoints, true);
}

void XyWindow::drawCurrent()
{
    const auto at =
        std::find_if(points_.begin(), points_.end(), [this](const XyPoint& p) { return p.record == current_; });
    // current_ below 1 means no record is on show.
    if (current_ < 1 || at == points_.end())
        return;
    auto* ring = new QCPCurve(plot()->xAxis, plot()->yAxis);
    ring->setObjectName(QStringLiteral("XyCurrent"));
    ring->setLineStyle(QCPCurve::lsNone);
    // An unfilled 16-pixel black ring, so the point beneath stays visible.
    ring->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(Qt::black, 2), Qt::NoBrush, 16));
    ring->addData(at->x, at->y);
    ring->removeFromLegend();
}

QString XyWindow::channelLabel(int slot) const
{
    const ListedChannel* channel = list_.ByIndex(slot);
    // An unknown slot gives an unlabelled axis.
    if (!channel)
        return {};
    return CaptionOf(*channel) +
           (channel->unit.empty() ? QString() : QStringLiteral(" [%1]").arg(QString::fromStdString(channel->unit)));
}

QString XyWindow::channelText(int slot, double value) const
{
    const ListedChannel* channel = list_.ByIndex(slot);
    // An unknown slot gives the bare number with the separator.
    if (!channel)
        return QString::fromStdString(GeneralNumberText(value, separator()));
    QString text = CaptionOf(*channel) + QStringLiteral(": ") +
                   QString::fromStdString(DisplayText(channel->format, value, separator()));
    if (!channel->unit.empty())
        text += QLatin1Char(' ') + QString::fromStdString(channel->unit);
    return text;
}

std::optional<PlotWindow::Picked> XyWindow::pick(QPoint pos) const
{
    const XyPoint* best = nullptr;
    // The search starts at the squared radius, 64. A point 3 px right and 4 px down scores 25 and
    // is taken; on ties the later point wins because of <=.
    double bestDistance = kPickPixels * kPickPixels;
    for (const std::size_t i : drawn_) {
        const double dx = plot()->xAxis->coordToPixel(points_[i].x) - pos.x();
        const double dy = plot()->yAxis->coordToPixel(points_[i].y) - pos.y();
        if (dx * dx + dy * dy <= bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = &points_[i];
        }
    }
    if (!best)
        return std::nullopt;
    QString text = QStringLiteral("#%1").arg(best->record);
    // A non-finite time means the point has none, so it is left out.
    if (std::isfinite(best->seconds))
        text += QStringLiteral("  ") + QString::fromStdString(UtcText(static_cast<std::int64_t>(best->seconds)));
    // Passes are shown from 1, so pass index 0 reads "pass 1".
    text += QStringLiteral("  pass %1 of %2\n").arg(best->pass + 1).arg(passCount_);
    text += channelText(xSlot(), best->x) + QStringLiteral("    ") + channelText(ySlot(), best->y);
    return Picked{store_ ? best->record : 0, text}; // an archive's record is not in the store
}

std::pair<std::string, int> XyWindow::valuesInView() const
{
    const auto caption = [this](int slot) {
        const ListedChannel* channel = list_.ByIndex(slot);
        std::string text = channel ? CaptionOf(*channel).toStdString() : std::string("?");
        if (channel && !channel->unit.empty())
            text += " [" + channel->unit + "]";
        return text;
    };
    // Tab-separated header; an unknown channel is captioned "?".
    std::string text = "Record\tReception time\tPass\t" + caption(xSlot()) + "\t" + caption(ySlot()) + "\n";
    const QCPRange x = plot()->xAxis->range();
    const QCPRange y = plot()->yAxis->range();
    int lines = 0;
    // Every point inside the view counts, thinned ones included; contains takes the range's edges
    // as inside.
    for (const XyPoint& p : points_) {
        if (!x.contains(p.x) || !y.contains(p.y))
            continue;
        text += std::to_string(p.record) + "\t" +
                (std::isfinite(p.seconds) ? UtcText(static_cast<std::int64_t>(p.seconds)) : std::string()) + "\t" +
                std::to_string(p.pass + 1) + "\t" + GeneralNumberText(p.x, separator()) + "\t" +
                GeneralNumberText(p.y, separator()) + "\n";
        ++lines;
    }
    return {text, lines};
}

QString XyWindow::plotTitle() const
{
    const auto name = [this](int slot) {
        const ListedChannel* channel = list_.ByIndex(slot);
        return channel ? CaptionOf(*channel) : QString();
    };
    // For example, "Magn Y against Magn X".
    return name(ySlot()) + QStringLiteral(" against ") + name(xSlot());
}

} // namespace ardune
