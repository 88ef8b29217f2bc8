// SPDX-License-Identifier: MIT
#pragma once

#include "archive/trend.h"
#include "core/limits.h"
#include "ui/chart/chart_gestures.h"
#include "ui/chart/chart_menu.h"
#include "ui/trend/trend_channel_chooser.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_worker.h"

#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCustomPlot;
class QHBoxLayout;
class QLabel;

namespace ardune {

class TrendReadout;

// "Mission Trend": chosen channels over the whole mission archive. Where a
// pixel column holds many records it shows their lowest-to-highest band and
// a line through their means, zoomed in far enough each record. The mouse
// makes the chart gestures of the main chart (wheel zoom, drag pan,
// double-click for the whole mission), where Ctrl+drag marks a range; a
// read-out under the chart names what lies under the pointer. Queries run on a TrendWorker: the window
// keeps its last picture until the answer comes, and asks again when the
// archive changes. Top-level, without owner, not modal.
// The status line's words while the summaries are behind the archive.
inline constexpr const char* kSummariesBehindText = "Summaries behind: wide views may miss new records";

class TrendWindow : public QWidget, private ChartGestureTarget {
    Q_OBJECT
public:
    explicit TrendWindow(const QString& archivePath, QWidget* parent = nullptr);
    ~TrendWindow() override;

    void setArchivePath(const QString& path);
    QString archivePath() const { return path_; }
    // The regional settings' separator until told otherwise.
    void setDecimalSeparator(char separator);
    // The limits drawn behind a single charted channel, as on the main
    // chart (a copy; none when the table has none for the channel).
    void setLimits(const limits::LimitTable& table);
    // The derived channels listed after the 100 and charted as they are
    // (none without a file): their summaries are made in a cache, and the
    // status line says how far while they are.
    void setDerived(const TrendDerived& derived);
    const ChannelList& channelList() const { return list_; }
    // The share of the derived channels' summaries made, as the worker last
    // said (1: all); nothing before it said any.
    std::optional<double> derivedDone() const { return derivedDone_; }
    void setSaveDialog(SaveChartDialog dialog) { saveDialog_ = std::move(dialog); }

    // The chosen channels, in the order they were chosen; choosing them
    // here ticks them in the chooser.
    std::vector<int> channels() const { return chooser_->channels(); }
    void setChannels(const std::vector<int>& channels);

    QCustomPlot* plot() const { return chart_->plot(); }
    TrendChannelChooser* chooser() const { return chooser_; }
    TrendSpan visibleSpan() const;
    std::optional<TrendSpan> markedSpan() const { return marked_; }
    std::optional<TrendSpan> wholeMission() const;
    // The answer drawn now (empty before the first).
    const TrendResult& shown() const { return shown_; }
    // The span and query asked last.
    const TrendQuery& lastQuery() const { return lastQuery_; }

    void ShowWholeMission();
    void ShowSpan(TrendSpan span);
    void MarkSpan(std::optional<TrendSpan> span);
    // The marked span, else the span in view.
    void ShowTheseRecords();
    // "Write Pass Reports…": the reports of the passes of the marked span,
    // else the span in view, from the archive's records.
    void WritePassReports();
    // The same span in the X-Y plot, in the pass overlay.
    void PlotTheseRecords();
    void OverlayThesePasses();
    void SaveChartAs();
    void CopyValues();
    // Says `text` in the status line (what "Show These Records" did) for
    // kNoteTimeMs at least: answers and a growing archive meanwhile do not
    // replace it.
    void ShowNote(const QString& text);
    static constexpr int kNoteTimeMs = 8000;

signals:
    void showRecordsRequested(qint64 fromMs, qint64 toMs);
    void reportsRequested(qint64 fromMs, qint64 toMs);
    // "X-Y Plot…" and "Overlay Passes…" of the marked span, else the span in view.
    void xyPlotRequested(qint64 fromMs, qint64 toMs);
    void passOverlayRequested(qint64 fromMs, qint64 toMs);
    // The user ticked or unticked a channel in the chooser.
    void channelsChosen(const std::vector<int>& channels);
    // A query went to the worker / its answer is drawn (the replot done).
    void asked(qint64 generation);
    void drawn(qint64 generation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The chart gestures: wheel, drag and double-click move the view,
    // Ctrl+drag marks a span, a Ctrl+click clears it.
    bool hasView() const override { return viewSet_; }
    KeyRange viewRange() const override;
    void ShowRange(KeyRange range) override;
    void ShowAll() override { ShowWholeMission(); }
    void BandMoved(const ChartBand& band) override;
    void BandEnded(const std::optional<ChartBand>& band) override;
    void Clicked(QPoint /*pos*/) override {}
    void Hovered(QPoint pos) override;
    void PointerLeft() override;

    QHBoxLayout* buildButtons();
    void startWorker();
    // What the worker said: answers, extent, progress, stations, changes.
    void readMail();
    void stopWorker();
    void channelsTicked(const std::vector<int>& channels);
    void scheduleAsk();
    void ask();
    void extentFound(const archive::TrendExtent& extent);
    void answered(const TrendResult& result);
    void draw();
    void showMenu(QPoint pos);
    // The status line: whether the summaries are behind, then `text` or
    // else what the answer in view holds.
    void setStatus(const QString& text);
    // "The mission: N records, FIRST to LAST UTC." and, while no channel is
    // chosen, how to chart one; empty before the archive's extent is known.
    QString missionText() const;
    // Says in the status line whether the summaries the answers come from
    // are behind the archive (its keeper brings them up to date).
    void showSummariesBehind(bool behind);

    QString path_;
    char separator_ = '.';
    SaveChartDialog saveDialog_;
    std::unique_ptr<TrendWorkerThread> worker_;
    TrendChannelChooser* chooser_ = nullptr;
    std::unique_ptr<TrendChart> chart_;
    ChartGestures* gestures_ = nullptr;
    TrendReadout* readout_ = nullptr;
    QLabel* status_ = nullptr;
    QString note_; // ShowNote's, while it lasts
    QTimer* noteTimer_ = nullptr;
    std::optional<archive::TrendExtent> extent_;
    bool viewSet_ = false;
    bool followWhole_ = true; // the view is the whole mission and grows with it
    bool askScheduled_ = false;
    qint64 generation_ = 0;
    TrendQuery lastQuery_;
    TrendResult shown_;
    std::optional<TrendSpan> marked_;
    QString summaryText_;
    QString derivedText_; // how far the derived channels' summaries are made
    TrendDerived derived_;
    ChannelList list_;
    std::optional<double> derivedDone_;
    QString answerText_;
};

} // namespace ardune
