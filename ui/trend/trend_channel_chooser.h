// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"

#include <QColor>
#include <QTreeWidget>

#include <functional>
#include <vector>

namespace ardune {

// The trend window's channel chooser: the channels of the two pages, each
// with a tick box, in the pages' order, then the derived channels of the
// list in the list's order. Remembers the order in which the
// channels were ticked; a charted channel carries its line's colour.
class TrendChannelChooser : public QTreeWidget {
    Q_OBJECT
public:
    explicit TrendChannelChooser(QWidget* parent = nullptr);

    // The ticked channels, in the order they were ticked.
    const std::vector<int>& channels() const { return channels_; }
    // Ticks these channels (and unticks the others), without channelsChosen.
    void setChannels(const std::vector<int>& channels);
    // The derived channels of `list` after the 100 (none: no page for
    // them). A ticked derived channel the list no longer has is unticked,
    // without channelsChosen.
    void setDerivedChannels(const ChannelList& list);
    // Marks the charted channels with the colour `colourOf` gives their
    // place in channels(); the others with none.
    void ShowColours(const std::function<QColor(std::size_t place)>& colourOf);

signals:
    // The user ticked or unticked a channel.
    void channelsChosen(const std::vector<int>& channels);

private:
    // Calls `each` with every channel's item, page by page.
    void forEachChannelItem(const std::function<void(QTreeWidgetItem*, int channel)>& each);
    void itemTicked(QTreeWidgetItem* item);

    QTreeWidgetItem* addChannel(QTreeWidgetItem* page, int channel, const QString& caption, const QString& unit);

    std::vector<int> channels_;
    QTreeWidgetItem* derivedPage_ = nullptr;
};

} // namespace ardune
