// SPDX-License-Identifier: MIT
#include "ui/channel_pages.h"

#include "core/channel_table.h"
#include "text/number_text.h"
#include "ui/debug_log.h"
#include "ui/form_layout.h"
#include "ui/latin1.h"
#include "ui/limit_texts.h"
#include "ui/value_box.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ardune {
namespace {

// A page that covers the whole tab control, so that its children are placed in
// the tab control's coordinates, and draws the tab frame below the strip.
class TabPage : public QWidget {
public:
    // Keeps the strip only to read its height and size while painting. The strip is a child of the
    // same ChannelPages, so it lives as long as this page.
    TabPage(QTabBar* tabBar, QWidget* parent) : QWidget(parent), tabBar_(tabBar) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        // The frame's top edge is one pixel above the strip's lower edge: for a 21-pixel strip the
        // frame starts at y = 20 of the page.
        frame.rect = rect().adjusted(0, tabBar_->height() - 1, 0, 0);
        frame.tabBarSize = tabBar_->size();
        frame.shape = QTabBar::RoundedNorth;
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
    }

private:
    QTabBar* tabBar_;
};

// The option buttons are 129 pixels wide, as wide as the longest caption
// ("Long Duration Counter") with the indicator and a narrow gap.
class CompactOptionStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // Only the gap between the indicator and the caption changes, to 3 pixels; every other
        // metric comes from the wrapped style.
        if (metric == PM_RadioButtonLabelSpacing)
            return 3;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Leaves the palette alone when the base colour already matches. Highlight calls this for every
// box on every selection, so most calls end here.
void SetBoxBackground(QLineEdit* box, const QColor& colour)
{
    QPalette pal = box->palette();
    if (pal.color(QPalette::Base) == colour)
        return;
    pal.setColor(QPalette::Base, colour);
    box->setPalette(pal);
}

// The 8-bit text of a control, as the files take it.
std::string Latin1Bytes(const QString& text)
{
    // Characters outside Latin-1 turn into '?' in the bytes.
    return text.toLatin1().toStdString();
}

QFont ValueFont()
{
    // The style hint lets Qt fall back to a sans-serif font when this family is missing.
    QFont narrow(QStringLiteral("Liberation Sans Narrow"));
    narrow.setStyleHint(QFont::SansSerif);
    narrow.setPointSizeF(7.5);
    return narrow;
}

} // namespace

QFont WindowFont(double pointSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

// Pages are added in order, so SysMgr is index 0, Comm is 1 and debug is 2. A Derived page
// inserted later at index 2 moves debug to 3.
ChannelPages::ChannelPages(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SSTab1"));
    stack_ = new QStackedWidget(this);
    tabBar_ = new QTabBar(this);
    tabBar_->setObjectName(QStringLiteral("SSTab1_tabs"));
    tabBar_->setDrawBase(false);
    tabBar_->setExpanding(true);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    // The proxy wraps a new instance of the style now in use and takes ownership of it. As a child
    // of this widget, the proxy is deleted along with it.
    optionStyle_ = new CompactOptionStyle(QStyleFactory::create(style()->name()));
    optionStyle_->setParent(this);

    QWidget* page1 = addPage(QStringLiteral("SysMgr Data"));
    QWidget* page2 = addPage(QStringLiteral("COMM / PL / ADCS Data"));
    debugPage_ = addPage(QStringLiteral("debug"));
    // Page 1 has three cells in every row. Page 2 skips the columns marked kNoCell.
    for (const auto& row : layout::kPage1Cells) {
        for (std::size_t col = 0; col < 3; ++col)
            addCell(page1, row.channels[col], layout::kCellColumns[col], row.top);
    }
    for (const auto& row : layout::kPage2Cells) {
        for (std::size_t col = 0; col < 3; ++col) {
            if (row.channels[col] != layout::kNoCell)
                addCell(page2, row.channels[col], layout::kCellColumns[col], row.top);
        }
    }
    addPage2Labels(page2);
    addDebugControls(debugPage_);

    // The tab bar drives the stack. The group's button id is the channel number, so idClicked
    // passes on the channel directly.
    connect(tabBar_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
    connect(group_, &QButtonGroup::idClicked, this, &ChannelPages::channelClicked);
    // The pages cover the whole control, strip area included. The strip must therefore stay above
    // the stack to be seen and clicked.
    tabBar_->raise();
    // Switches through the tab bar, whose currentChanged moves the stack along with it.
    setCurrentIndex(CommPage);
}

QWidget* ChannelPages::addPage(const QString& title)
{
    // The page number comes from the count before adding: SSTab1_page1, SSTab1_page2,
    // SSTab1_page3.
    auto* page = new TabPage(tabBar_, stack_);
    page->setObjectName(QStringLiteral("SSTab1_page%1").arg(stack_->count() + 1));
    stack_->addWidget(page);
    tabBar_->addTab(title);
    return page;
}

void ChannelPages::addCell(QWidget* page, int channel, int left, int top)
{
    // Each control is named "<kind>_<channel>", for example "Option1_42". The left edge is the
    // cell's column offset plus the placement's own left; all three controls share the row's top.
    const auto place = [&](QWidget* w, const layout::Placement& p, const char* name) {
        w->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(channel));
        w->setGeometry(layout::PxRect({p.name, left + p.left, top, p.width, p.height}));
        w->setFont(WindowFont());
    };
    auto* option = new QRadioButton(page);
    place(option, layout::Option1, "Option1");
    option->setStyle(optionStyle_);
    // The id in the group is the channel, or for a derived channel its slot of
    // TelemetryRecord::Value.
    group_->addButton(option, channel);

    auto* value = new ValueBox(page);
    place(value, layout::Text1, "Text1");
    value->setBaseFont(ValueFont());
    // Highlight later turns every box white, and the selected one yellow.
    SetBoxBackground(value, QColor(240, 240, 240)); // the window's grey until a channel is selected

    auto* unit = new QLabel(page);
    place(unit, layout::Label2, "Label2");
    unit->setTextFormat(Qt::PlainText);

    // The channel indexes the three arrays, so it must be below kAllChannelCount.
    const auto i = static_cast<std::size_t>(channel);
    options_[i] = option;
    values_[i] = value;
    units_[i] = unit;
}

void ChannelPages::addPage2Labels(QWidget* page)
{
    for (const auto& label : layout::kPage2Labels) {
        auto* w = new QLabel(QString::fromLatin1(label.text), page);
        w->setObjectName(QLatin1String(label.place.name));
        w->setGeometry(layout::PxRect(label.place));
        w->setFont(WindowFont(8.25, label.bold));
        w->setTextFormat(Qt::PlainText); // the call labels show heard-station calls from captures
    }
    // The call labels are looked up by the names that kPage2Labels gave them just above.
    calls_ = {page->findChild<QLabel*>(QStringLiteral("Label8")), page->findChild<QLabel*>(QStringLiteral("Label9")),
              page->findChild<QLabel*>(QStringLiteral("Label10"))};
}

void ChannelPages::addDebugControls(QWidget* page)
{
    debugLog_ = new DebugLog(page);
    debugLog_->setObjectName(QLatin1String(layout::Text5.name));
    debugLog_->setGeometry(layout::PxRect(layout::Text5));

    headerLabel_ = new QLabel(page);
    headerLabel_->setObjectName(QLatin1String(layout::Label7.name));
    headerLabel_->setGeometry(layout::PxRect(layout::Label7));
    headerLabel_->setFont(WindowFont());
    headerLabel_->setTextFormat(Qt::PlainText); // the header line holds calls from the capture
}

int ChannelPages::currentIndex() const
{
    return tabBar_->currentIndex();
}

// A cell's parent is its page, so the stack index of that parent is the page number.
int ChannelPages::pageOf(int channel) const
{
    const QRadioButton* button = option(channel);
    return button ? stack_->indexOf(button->parentWidget()) : -1;
}

// Found by lookup rather than fixed, because the debug page is index 2 without a Derived page and
// 3 with one.
int ChannelPages::debugPage() const
{
    return stack_->indexOf(debugPage_);
}

void ChannelPages::removeDerivedPage()
{
    if (!derivedPage_)
        return;
    // Read before the tab is removed, since removing it shifts the indices.
    const bool shown = currentIndex() == DerivedPage;
    for (int slot = kChannelCount; slot < kAllChannelCount; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        // Derived buttons leave the group before they are deleted. Their slots are set to null, so
        // option(), valueBox() and unitLabel() then return null for those channels.
        if (options_[i])
            group_->removeButton(options_[i]);
        options_[i] = nullptr;
        values_[i] = nullptr;
        units_[i] = nullptr;
    }
    stack_->removeWidget(derivedPage_);
    // Deleting the page also deletes the cells on it.
    delete std::exchange(derivedPage_, nullptr);
    tabBar_->removeTab(DerivedPage);
    if (shown)
        setCurrentIndex(CommPage);
}

void ChannelPages::SetDerivedChannels(const ChannelList& list, const std::vector<int>& order)
{
    // Which page was on show is noted before the removal shifts the indices. For example, debug
    // shown at 3 with a Derived page returns as 3 when the page is rebuilt, or as 2 without one.
    const bool derivedShown = hasDerivedPage() && currentIndex() == DerivedPage;
    const bool debugShown = currentIndex() == debugPage();
    removeDerivedPage();
    list_ = &list;
    if (!order.empty())
        addDerivedPage(list, order);
    // The page that was on show stays on show.
    if (debugShown)
        setCurrentIndex(debugPage());
    else if (derivedShown && hasDerivedPage())
        setCurrentIndex(DerivedPage);
    // The stack is set from the tab bar directly: currentChanged fires only when the index number
    // changes, which need not happen when pages are removed and inserted around the current one.
    stack_->setCurrentIndex(currentIndex());
}

void ChannelPages::addDerivedPage(const ChannelList& list, const std::vector<int>& order)
{
    // Created without a parent; inserting it into the stack makes the stack its parent. It goes in
    // at index 2, ahead of the debug page.
    derivedPage_ = new TabPage(tabBar_, nullptr);
    derivedPage_->setObjectName(QStringLiteral("SSTab1_derived"));
    stack_->insertWidget(DerivedPage, derivedPage_);
    tabBar_->insertTab(DerivedPage, QStringLiteral("Derived"));
    // Row by row over the columns of the other pages, in the rows of page 1
    // (3 x 19 cells: room for every derived channel a file can have).
    for (std::size_t n = 0; n < order.size(); ++n) {
        // Cells fill a row's columns first, then move to the next row of page 1. With 3 columns
        // and 19 rows, n = 4 lands in row 1, column 1, and n = 57 wraps back to row 0.
        const layout::CellRow& row =
            layout::kPage1Cells[(n / layout::kCellColumns.size()) % layout::kPage1Cells.size()];
        addCell(derivedPage_, order[n], layout::kCellColumns[n % layout::kCellColumns.size()], row.top);
        const ListedChannel* listed = list.ByIndex(order[n]);
        // A slot the list does not know keeps its cell, with no caption, tool tip or unit.
        if (!listed)
            continue;
        option(order[n])->setText(QString::fromStdString(listed->caption));
        option(order[n])->setToolTip(QString::fromStdString(listed->tooltip));
        unitLabel(order[n])->setText(QString::fromStdString(listed->unit));
    }
    tabBar_->raise();
}

void ChannelPages::setCurrentIndex(int index)
{
    tabBar_->setCurrentIndex(index);
}

void ChannelPages::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stack covers the whole control, strip area included. The strip spans the top edge at its
    // hinted height.
    stack_->setGeometry(rect());
    tabBar_->setGeometry(0, 0, width(), tabBar_->sizeHint().height());
}

void ChannelPages::InitChannelLabels()
{
    // Only the table's channels; derived captions are set in addDerivedPage. An empty unit or
    // tooltip leaves the control's text as it was.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const ChannelDef& def = ChannelTable[static_cast<std::size_t>(ch)];
        option(ch)->setText(Latin1(def.caption));
        if (!def.unit.empty())
            unitLabel(ch)->setText(Latin1(def.unit));
        if (!def.tooltip.empty())
            option(ch)->setToolTip(Latin1(def.tooltip));
    }
}

QString ChannelPages::caption(int channel) const
{
    return option(channel)->text();
}

// Only the first kChannelCount channels, never derived ones.
ChannelTexts ChannelPages::captionBytes() const
{
    ChannelTexts captions;
    for (int ch = 0; ch < kChannelCount; ++ch)
        captions[static_cast<std::size_t>(ch)] = captionBytes(ch);
    return captions;
}

std::string ChannelPages::captionBytes(int channel) const
{
    return Latin1Bytes(caption(channel));
}

TlmChannels ChannelPages::tlmChannels() const
{
    TlmChannels channels;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        TlmChannel& c = channels[static_cast<std::size_t>(ch)];
        c.caption = Latin1Bytes(caption(ch));
        // The value comes from valueTexts_ rather than from the box, so after ShowNoRecord the
        // file still gets the slot's values while the boxes are empty.
        c.value = Latin1Bytes(valueTexts_[static_cast<std::size_t>(ch)]);
        c.unit = Latin1Bytes(unitLabel(ch)->text());
    }
    return channels;
}

void ChannelPages::ShowValues(const TelemetryRecord& record, char decimalSeparator)
{
    // The texts are computed first, since showTexts and the limit tool tips read them.
    setValueTexts(record, decimalSeparator);
    showTexts(&record);
    showLimitStates(&record, decimalSeparator);
}

void ChannelPages::ShowNoRecord(const TelemetryRecord& slot, char decimalSeparator)
{
    setValueTexts(slot, decimalSeparator);
    showTexts(nullptr);
    showLimitStates(nullptr, decimalSeparator);
}

void ChannelPages::ClearValues()
{
    valueTexts_.fill(QString());
    for (QLineEdit* box : values_) {
        if (box)
            box->clear();
    }
    // Without a record every box goes back to nominal with no tool tip, so the separator is never
    // used.
    showLimitStates(nullptr, '.');
}

// The border and tool tip of each box whose stored value is out of its
// limits; the frame and no tool tip for the others and without a record.
void ChannelPages::showLimitStates(const TelemetryRecord* record, char decimalSeparator)
{
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!values_[i])
            continue;
        const int ch = static_cast<int>(i);
        // A box is checked only when there is a record, a limit table and limits for that channel;
        // otherwise it counts as nominal.
        const bool checked = record && limits_ && limits_->channels[i];
        const limits::State state = checked ? limits_->StateOf(ch, record->Value[i]) : limits::State::Nominal;
        auto* box = static_cast<ValueBox*>(values_[i]);
        box->setBorderColour(LimitColour(state));
        const QString tip = state == limits::State::Nominal
                                ? QString()
                                : LimitToolTip(*limits_, ch, record->Value[i], decimalSeparator, *list_);
        // The tool tip is set only when it changes, since most refreshes leave it the same.
        if (box->toolTip() != tip)
            box->setToolTip(tip);
    }
}

void ChannelPages::setValueTexts(const TelemetryRecord& record, char decimalSeparator)
{
    // Table channels are formatted even when their value is NaN; only derived channels get the
    // empty text.
    for (std::size_t i = 0; i < ChannelTable.size(); ++i)
        valueTexts_[i] = Latin1(DisplayText(ChannelTable[i].format, record.Value[i], decimalSeparator));
    // A derived channel in its own format; an empty box where it has no value.
    for (const ListedChannel& derived : list_->Derived()) {
        const auto i = static_cast<std::size_t>(derived.index);
        valueTexts_[i] = std::isnan(record.Value[i])
                             ? QString()
                             : Latin1(DisplayText(derived.format, record.Value[i], decimalSeparator));
    }
}

// The value texts and `record`'s header and calls on screen; all empty
// without a record.
void ChannelPages::showTexts(const TelemetryRecord* record)
{
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!values_[i])
            continue;
        // Without a record the box empties, while valueTexts_ keeps what ShowNoRecord computed.
        const QString text = !record ? QString() : valueTexts_[i];
        // A box whose text stays is left alone: setting it lays it out and
        // repaints it anyway (a live refresh shows the next record, and most
        // channels change slowly).
        if (values_[i]->text() != text)
            values_[i]->setText(text);
    }
    headerLabel_->setText(record ? Latin1(record->Header) : QString());
    calls_[0]->setText(record ? Latin1(record->Call0) : QString());
    calls_[1]->setText(record ? Latin1(record->Call1) : QString());
    calls_[2]->setText(record ? Latin1(record->Call2) : QString());
}

void ChannelPages::ShowOutOfLimits(const limits::OutOfLimits& out)
{
    // The two channel pages, plus the Derived page when it exists; -1 stands for its absence and
    // is skipped.
    for (const int page : {int{SysMgrPage}, int{CommPage}, hasDerivedPage() ? int{DerivedPage} : -1}) {
        if (page < 0)
            continue;
        QStringList names;
        limits::Severity worst = limits::Severity::Nominal;
        // Red channels are named before yellow ones. worst keeps the larger of the severities
        // found on the page.
        for (const auto& [channels, severity] :
             {std::pair{&out.red, limits::Severity::Red}, std::pair{&out.yellow, limits::Severity::Yellow}}) {
            for (const int channel : *channels) {
                if (pageOf(channel) != page)
                    continue;
                names << caption(channel).trimmed();
                worst = std::max(worst, severity);
            }
        }
        // A page with no listed channel loses both its mark and its tool tip.
        tabBar_->setTabIcon(page, names.isEmpty() ? QIcon() : SeverityMark(worst));
        tabBar_->setTabToolTip(
            page, names.isEmpty() ? QString() : QStringLiteral("Out of limits: ") + names.join(QStringLiteral(", ")));
    }
}

void ChannelPages::Highlight(int channel)
{
    // An exclusive group does not let its checked button be unchecked, so exclusivity is turned
    // off while the other buttons are cleared, then turned back on.
    group_->setExclusive(false);
    for (int ch = 0; ch < kAllChannelCount; ++ch) {
        // The chosen channel's button keeps its state. Slots without a box are skipped.
        if (ch == channel || !valueBox(ch))
            continue;
        SetBoxBackground(valueBox(ch), Qt::white);
        option(ch)->setChecked(false);
    }
    group_->setExclusive(true);
    // The chosen channel must have a cell, since its box is used without a null check.
    SetBoxBackground(valueBox(channel), QColor(255, 255, 192));
}

} // namespace ardune
