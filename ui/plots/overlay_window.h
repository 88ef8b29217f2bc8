// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"
#include "core/pass_overlay.h"
#include "ui/plots/plot_window.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace ardune {

class ChartLimitItems;

// "Overlay Passes": one channel over the seconds since each pass's first
// readable reception time, one curve per pass, so passes can be compared.
// The newest pass is drawn strongest; of the passes chosen (the last N, or a
// list typed as "1, 3-5") the newest ten have colours, the rest are grey.
// The channel's limits are drawn as on the main chart. Over the loaded
// records (read again on Refresh, so a live stream's records appear) or over
// records handed over (a range of the archive). Top-level, not modal.
class OverlayWindow : public PlotWindow {
    Q_OBJECT
public:
    explicit OverlayWindow(QWidget* parent = nullptr);

    void setChannels(const ChannelList& list);
    int slot() const;
    void setSlot(int slot);
    void setPassGap(double minutes) { passGap_ = minutes; }
    // The limits drawn behind the channel (a copy).
    void setLimits(const limits::LimitTable& table);

    // How many of the last passes are drawn while no list is typed.
    int lastPasses() const;
    void setLastPasses(int count);
    // The list typed ("" for the last passes).
    void setPassList(const QString& text);

    void ShowStore(const DecoderState* store);
    void Refresh();
    // Plots curves handed over (of the archive: `records` read in all),
    // named by `source`; the store is no longer followed. A click on one of
    // them goes nowhere.
    void ShowCurves(std::vector<OverlayCurve> curves, int records, const QString& source);
    bool showsStore() const { return store_ != nullptr; }

    // The curves of every pass, and the passes drawn (indices into them).
    const std::vector<OverlayCurve>& curves() const { return curves_; }
    const std::vector<int>& drawnPasses() const { return drawnPasses_; }

signals:
    void slotChosen(int slot);

protected:
    std::optional<std::pair<KeyRange, KeyRange>> wholeRanges() const override;
    void drawView() override;
    std::optional<Picked> pick(QPoint pos) const override;
    std::pair<std::string, int> valuesInView() const override;
    QString plotTitle() const override;

private:
    void buildControls();
    void rebuild();
    void choosePasses();
    void drawLimits();
    QString valueText(double value) const;

    ChannelList list_;
    QComboBox* channelBox_ = nullptr;
    QSpinBox* lastBox_ = nullptr;
    QLineEdit* listEdit_ = nullptr;
    ChartLimitItems* limitItems_ = nullptr;
    limits::LimitTable limits_;
    const DecoderState* store_ = nullptr;
    QString source_;
    double passGap_ = kDefaultPassGapMinutes;
    std::vector<OverlayCurve> curves_;
    std::vector<int> drawnPasses_;
    int records_ = 0;
};

} // namespace ardune
