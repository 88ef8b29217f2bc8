// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/xy_points.h"
#include "ui/plots/plot_window.h"

#include <QColor>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace ardune {

// The colour of the pass of colour rank `rank` (PassColourRank): ten that
// differ, the newest strongest; grey for -1.
QColor PassColour(int rank);

// "X-Y Plot": one channel's value against another's, one point per record
// that has both, in the colours of their passes (the newest ten; older ones
// grey under one legend entry). Either over the loaded records (the store,
// read again on Refresh, so a live stream's new records appear; the record on
// show ringed; the last records joined as a trail while live) or over a
// range of the mission archive (points handed over once). Where many points
// fall into one pixel only one is drawn; the status line says "N of M
// records shown". Top-level, not modal.
class XyWindow : public PlotWindow {
    Q_OBJECT
public:
    explicit XyWindow(QWidget* parent = nullptr);

    // The channels to choose from; the chosen ones stay chosen while the list
    // has them.
    void setChannels(const ChannelList& list);
    // The slots of X and Y (TelemetryRecord::Value).
    int xSlot() const;
    int ySlot() const;
    void setSlots(int xSlot, int ySlot);
    void setPassGap(double minutes) { passGap_ = minutes; }

    // Plots the records of `store` (which outlives this window) from now on;
    // Refresh reads them again.
    void ShowStore(const DecoderState* store);
    void Refresh();
    // Plots points handed over (of the archive: `records` read in all),
    // named by `source` in the status line; the store is no longer followed.
    // A click on one of them goes nowhere.
    void ShowPoints(std::vector<XyPoint> points, int passCount, int records, const QString& source);

    // The record on show in the main window, ringed (0: none).
    void setCurrentRecord(int record);
    // While live the last trailLength() records are joined by a trail.
    void setLive(bool live);
    int trailLength() const;
    void setTrailLength(int records);
    bool joined() const;
    void setJoined(bool on);

    // What the plot shows: every point, and the indices of those drawn.
    const std::vector<XyPoint>& points() const { return points_; }
    const std::vector<std::size_t>& drawnPoints() const { return drawn_; }
    int recordCount() const { return records_; }
    // Whether the plot follows the store (else it shows points handed over).
    bool showsStore() const { return store_ != nullptr; }

signals:
    // The user chose other channels.
    void slotsChosen(int xSlot, int ySlot);

protected:
    std::optional<std::pair<KeyRange, KeyRange>> wholeRanges() const override;
    void drawView() override;
    std::optional<Picked> pick(QPoint pos) const override;
    std::pair<std::string, int> valuesInView() const override;
    QString plotTitle() const override;

private:
    void buildControls();
    void rebuild();
    void chosen();
    void drawPass(int rank, const std::vector<std::size_t>& indices, const QString& legend);
    void drawTrail();
    void drawCurrent();
    QString channelText(int slot, double value) const;
    QString channelLabel(int slot) const;

    ChannelList list_;
    QComboBox* xBox_ = nullptr;
    QComboBox* yBox_ = nullptr;
    QCheckBox* joinBox_ = nullptr;
    QCheckBox* equalBox_ = nullptr;
    QSpinBox* trailBox_ = nullptr;
    const DecoderState* store_ = nullptr;
    QString source_;
    double passGap_ = kDefaultPassGapMinutes;
    std::vector<XyPoint> points_;
    std::vector<std::size_t> drawn_;
    int passCount_ = 0;
    int records_ = 0;
    int current_ = 0;
    bool live_ = false;
};

} // namespace ardune
