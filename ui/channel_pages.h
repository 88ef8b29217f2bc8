// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"
#include "output/text_exports.h"

#include <QWidget>

#include <array>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;
class QStyle;
class QTabBar;

namespace ardune {

class DebugLog;

// The tab control SSTab1: tab 1 and 2 hold the 100 channel cells (option
// button, value box, unit label), tab 2 also the heard-station call labels,
// then, with a derived-channels file, the "Derived" page with a cell per
// derived channel, and last the debug log. Controls are placed in the tab
// control's own coordinates, tab strip included. All option buttons form one
// exclusive group across the pages; a derived channel's id in it is its slot
// of TelemetryRecord::Value.
class ChannelPages : public QWidget {
    Q_OBJECT
public:
    // The Derived page, when there is one, stands before the debug page.
    enum Page { SysMgrPage = 0, CommPage = 1, DerivedPage = 2 };

    explicit ChannelPages(QWidget* parent = nullptr);

    QRadioButton* option(int channel) const { return options_[static_cast<std::size_t>(channel)]; }
    QLineEdit* valueBox(int channel) const { return values_[static_cast<std::size_t>(channel)]; }
    QLabel* unitLabel(int channel) const { return units_[static_cast<std::size_t>(channel)]; }
    // Label8, Label9 and Label10: the three heard-station entries.
    QLabel* callLabel(int index) const { return calls_[static_cast<std::size_t>(index)]; }
    DebugLog* debugLog() const { return debugLog_; }
    QLabel* headerLabel() const { return headerLabel_; }
    QButtonGroup* optionGroup() const { return group_; }

    int currentIndex() const;
    // The page that holds `channel`'s cell (SysMgrPage, CommPage or
    // DerivedPage); -1 for a derived slot without a cell.
    int pageOf(int channel) const;
    // The debug log's page: the last one.
    int debugPage() const;
    bool hasDerivedPage() const { return derivedPage_ != nullptr; }
    void setCurrentIndex(int index);

    // The derived channels of `list` in the cells of the Derived page, in
    // the order of `order` (the file's order); no Derived page when `list`
    // has none. Their values show at the next ShowValues. `list` outlives
    // this page's use of it.
    void SetDerivedChannels(const ChannelList& list, const std::vector<int>& order);

    // Writes the channel captions, the units of the channels that have one
    // and the tooltips of channels 91 to 99 from the channel table.
    void InitChannelLabels();

    // The caption of a channel's option button.
    QString caption(int channel) const;
    // The captions as 8-bit texts, as the CSV header and the charts take them.
    ChannelTexts captionBytes() const;
    std::string captionBytes(int channel) const;
    // Caption, value box and unit of every channel as shown, for the TLM file.
    TlmChannels tlmChannels() const;
    // Shows a record's values (with `decimalSeparator`), header and calls.
    void ShowValues(const TelemetryRecord& record, char decimalSeparator);
    // An empty store: empty value boxes and call labels and no header, while
    // the TLM file still takes the values of `slot` (the slot under the
    // scroll bar as it stands) as ShowValues would show them.
    void ShowNoRecord(const TelemetryRecord& slot, char decimalSeparator);
    // Empties the value boxes and the values the TLM file takes.
    void ClearValues();
    // The limits the value boxes are checked against (null: none); the
    // record on show is checked again at its next ShowValues.
    void setLimits(const limits::LimitTable* table) { limits_ = table; }
    // Marks the tab of each channel page that holds a channel of `out` with
    // the severity's mark (red where any is red) and names them in its tool
    // tip; the other tabs lose their mark.
    void ShowOutOfLimits(const limits::OutOfLimits& out);
    // Marks `channel` selected: its box light yellow, every other box white
    // and its option button unchecked.
    void Highlight(int channel);

signals:
    // The option button of a channel was clicked.
    void channelClicked(int channel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* addPage(const QString& title);
    void addCell(QWidget* page, int channel, int left, int top);
    void addDerivedPage(const ChannelList& list, const std::vector<int>& order);
    void removeDerivedPage();
    void addPage2Labels(QWidget* page);
    void addDebugControls(QWidget* page);
    void setValueTexts(const TelemetryRecord& record, char decimalSeparator);
    void showTexts(const TelemetryRecord* record);
    void showLimitStates(const TelemetryRecord* record, char decimalSeparator);

    QTabBar* tabBar_ = nullptr;
    QStyle* optionStyle_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QButtonGroup* group_ = nullptr;
    // By slot; null for a derived slot the list has not.
    std::array<QRadioButton*, kAllChannelCount> options_{};
    std::array<QLineEdit*, kAllChannelCount> values_{};
    // The value texts of the record shown, as the TLM file takes them (the
    // 100), and the derived channels' texts.
    std::array<QString, kAllChannelCount> valueTexts_{};
    std::array<QLabel*, kAllChannelCount> units_{};
    std::array<QLabel*, 3> calls_{};
    DebugLog* debugLog_ = nullptr;
    QWidget* debugPage_ = nullptr;
    QWidget* derivedPage_ = nullptr;
    const ChannelList* list_ = &ChannelList::Telemetry();
    QLabel* headerLabel_ = nullptr;
    const limits::LimitTable* limits_ = nullptr;
};

// A font of the window's look: the sans-serif window font at the given point
// size, bold or not.
QFont WindowFont(double pointSize = 8.25, bool bold = false);

} // namespace ardune
