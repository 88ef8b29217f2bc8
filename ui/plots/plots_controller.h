// SPDX-License-Identifier: MIT
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"
#include "core/passes.h"
#include "derived/derived_file.h"
#include "ui/plots/archive_points.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

template <typename T> class QFutureWatcher;

class QWidget;

namespace ardune {

class OverlayWindow;
class PlotWindow;
class XyWindow;

// The X-Y plot and the pass overlay of the main window: opens them (once
// each, brought to the front when open), hands them the channel list, pass
// gap, limits and decimal separator as the window has them, keeps them up to
// date with the store (after each load, while live) and with the record on
// show, and remembers their channels and sizes for the next time. A span of
// the mission archive (from the trend window) is read on Qt's thread pool
// (ReadArchivePlotData) with its progress in the window, which can cancel it;
// choosing other channels there reads the span again.
class PlotsController : public QObject {
    Q_OBJECT
public:
    // `state` is the main window's store and `parent` the main window; both
    // outlive this.
    PlotsController(const DecoderState& state, QWidget* parent);
    ~PlotsController() override;

    // The open windows; nullptr when closed.
    XyWindow* xyWindow() const;
    OverlayWindow* overlayWindow() const;

    void setChannels(const ChannelList& list);
    void setPassGap(double minutes) { passGap_ = minutes; }
    // The derived channels an archive's records get (a copy).
    void setDerivedFile(const DerivedFile& file) { derived_ = file; }
    void setLimits(const limits::LimitTable* table);
    void setDecimalSeparator(char separator);
    void setCurrentRecord(int record);
    void setLive(bool live);

    // "X-Y Plot…" and "Overlay Passes…" over the loaded records.
    void ShowXyPlot();
    void ShowPassOverlay();
    // The same over the records of [fromMs, toMs] of the archive at `path`.
    void ShowXyPlotOfRange(const QString& path, qint64 fromMs, qint64 toMs);
    void ShowPassOverlayOfRange(const QString& path, qint64 fromMs, qint64 toMs);
    // The store changed: the open windows read it again.
    void Refresh();
    // Whether a read of the archive is under way for the X-Y plot, the overlay.
    bool reading() const;

signals:
    // A point was clicked in one of the windows: the main window shows it.
    void recordChosen(int record);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    XyWindow* openXy();
    OverlayWindow* openOverlay();
    void remember(QObject* window);
    // Reads the query's span for `window` (the X-Y plot or the overlay).
    using Read = QFutureWatcher<ArchivePlotData>;
    void readArchive(PlotWindow* window, Read*& read, ArchivePlotQuery query);
    void xyRead();
    void overlayRead();
    ArchivePlotQuery queryOf(const QString& path, qint64 fromMs, qint64 toMs, std::vector<int> channels) const;

    const DecoderState& state_;
    QWidget* parent_;
    QPointer<XyWindow> xy_;
    QPointer<OverlayWindow> overlay_;
    ChannelList list_;
    limits::LimitTable limits_;
    double passGap_ = kDefaultPassGapMinutes;
    DerivedFile derived_;
    // The span each window shows while it shows the archive's, and its read.
    std::optional<ArchivePlotQuery> xyQuery_;
    std::optional<ArchivePlotQuery> overlayQuery_;
    Read* xyRead_ = nullptr;
    Read* overlayRead_ = nullptr;
    char separator_ = '.';
    int current_ = 0;
    bool live_ = false;
};

} // namespace ardune
