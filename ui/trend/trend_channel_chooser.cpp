// SPDX-License-Identifier: MIT
#include "ui/trend/trend_channel_chooser.h"

#include "core/channel_table.h"
#include "ui/form_layout.h"
#include "ui/latin1.h"
#include "ui/trend/trend_plot.h"

#include <QPixmap>

#include <algorithm>

namespace ardune {

// The pages are filled before itemChanged is connected, so setting each new item's initial
// Unchecked state never reaches itemTicked.
TrendChannelChooser::TrendChannelChooser(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("channels"));
    setHeaderHidden(true);
    setMinimumWidth(220);
    // The lambda is generic so that it accepts either page's cell table. Slots holding kNoCell
    // leave no item.
    const auto addPage = [this](const QString& title, const auto& cells) {
        auto* page = new QTreeWidgetItem(this, QStringList{title});
        // A page item has neither a tick box nor UserRole data. itemTicked relies on the missing
        // data to ignore pages.
        page->setFlags(Qt::ItemIsEnabled);
        for (const layout::CellRow& row : cells) {
            for (const int channel : row.channels) {
                if (channel == layout::kNoCell)
                    continue;
                addChannel(page, channel, Latin1(TrendCaption(channel)), Latin1(ChannelTable[channel].unit));
            }
        }
        page->setExpanded(true);
    };
    addPage(QStringLiteral("SysMgr Data"), layout::kPage1Cells);
    addPage(QStringLiteral("COMM / PL / ADCS Data"), layout::kPage2Cells);
    connect(this, &QTreeWidget::itemChanged, this, &TrendChannelChooser::itemTicked);
}

// The channel index goes into UserRole, where forEachChannelItem and itemTicked read it back. A
// tooltip is set only when there is a unit, e.g. "Caption (V)".
QTreeWidgetItem* TrendChannelChooser::addChannel(QTreeWidgetItem* page, int channel, const QString& caption,
                                                 const QString& unit)
{
    auto* item = new QTreeWidgetItem(page, QStringList{caption});
    item->setData(0, Qt::UserRole, channel);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(0, Qt::Unchecked);
    if (!unit.isEmpty())
        item->setToolTip(0, caption + QStringLiteral(" (") + unit + QLatin1Char(')'));
    return item;
}

void TrendChannelChooser::setDerivedChannels(const ChannelList& list)
{
    // The blocker keeps rebuilding and re-ticking from emitting itemChanged, and so from emitting
    // channelsChosen.
    const QSignalBlocker block(this);
    // Deleting the page also removes its child items from the tree. On the first call derivedPage_
    // is null and the delete does nothing.
    delete derivedPage_;
    derivedPage_ = nullptr;
    // Only derived indices (kChannelCount and up) that the new list lacks are dropped; telemetry
    // channels stay ticked.
    std::erase_if(channels_, [&list](int channel) { return channel >= kChannelCount && !list.ByIndex(channel); });
    if (!list.HasDerived())
        return;
    derivedPage_ = new QTreeWidgetItem(this, QStringList{QStringLiteral("Derived Channels")});
    derivedPage_->setFlags(Qt::ItemIsEnabled);
    for (const ListedChannel& channel : list.Derived()) {
        QTreeWidgetItem* item = addChannel(derivedPage_, channel.index, QString::fromUtf8(channel.caption),
                                           QString::fromUtf8(channel.unit));
        if (!channel.tooltip.empty())
            item->setToolTip(0, item->toolTip(0) + (item->toolTip(0).isEmpty() ? QString() : QStringLiteral("\n")) +
                                    QString::fromUtf8(channel.tooltip));
        // A derived channel still in channels_ is ticked again and keeps its place in the tick
        // order, and with it its colour.
        if (std::find(channels_.begin(), channels_.end(), channel.index) != channels_.end())
            item->setCheckState(0, Qt::Checked);
    }
    derivedPage_->setExpanded(true);
}

// Only the children of top-level items are visited, so the pages themselves are never passed to
// `each`.
void TrendChannelChooser::forEachChannelItem(const std::function<void(QTreeWidgetItem*, int channel)>& each)
{
    for (int p = 0; p < topLevelItemCount(); ++p) {
        QTreeWidgetItem* page = topLevelItem(p);
        for (int i = 0; i < page->childCount(); ++i)
            each(page->child(i), page->child(i)->data(0, Qt::UserRole).toInt());
    }
}

// The boxes are set first, with signals blocked. channels_ is then rebuilt in the given order,
// skipping channels with no item and repeats: {5, 5, 999}, with no item for 999, becomes {5}.
void TrendChannelChooser::setChannels(const std::vector<int>& channels)
{
    {
        const QSignalBlocker block(this);
        forEachChannelItem([&channels](QTreeWidgetItem* item, int channel) {
            const bool on = std::find(channels.begin(), channels.end(), channel) != channels.end();
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        });
    }
    std::vector<int> known;
    forEachChannelItem([&known](QTreeWidgetItem*, int channel) { known.push_back(channel); });
    channels_.clear();
    for (const int channel : channels) {
        if (std::find(known.begin(), known.end(), channel) != known.end() &&
            std::find(channels_.begin(), channels_.end(), channel) == channels_.end())
            channels_.push_back(channel);
    }
}

// A newly ticked channel is appended to the end. An unticked one is erased, which moves every
// later channel one place down and so changes its colour. A change that leaves the tick state as
// it was still emits channelsChosen with channels_ unchanged.
void TrendChannelChooser::itemTicked(QTreeWidgetItem* item)
{
    const QVariant channelData = item->data(0, Qt::UserRole);
    if (!channelData.isValid())
        return;
    const int channel = channelData.toInt();
    const auto it = std::find(channels_.begin(), channels_.end(), channel);
    if (item->checkState(0) == Qt::Checked && it == channels_.end())
        channels_.push_back(channel);
    else if (item->checkState(0) != Qt::Checked && it != channels_.end())
        channels_.erase(it);
    emit channelsChosen(channels_);
}

// The place is the channel's index in channels_. Signals are blocked so that setIcon does not
// raise itemChanged and run itemTicked.
void TrendChannelChooser::ShowColours(const std::function<QColor(std::size_t place)>& colourOf)
{
    const QSignalBlocker block(this);
    forEachChannelItem([this, &colourOf](QTreeWidgetItem* item, int channel) {
        const auto it = std::find(channels_.begin(), channels_.end(), channel);
        if (it == channels_.end()) {
            item->setIcon(0, QIcon());
            return;
        }
        QPixmap swatch(12, 12);
        swatch.fill(colourOf(static_cast<std::size_t>(it - channels_.begin())));
        item->setIcon(0, QIcon(swatch));
    });
}

} // namespace ardune
