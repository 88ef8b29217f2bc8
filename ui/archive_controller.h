// SPDX-License-Identifier: MIT
#pragma once

#include "core/decoder_state.h"
#include "core/limits.h"
#include "core/window_hooks.h"
#include "ui/archive_batch.h"
#include "ui/archive_sources_window.h"
#include "ui/trend/trend_window.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace ardune {

class ArchiveKeeper;

// The mission archive in the window: every file loaded and every frame
// received goes into it on the keeper's own thread ("Keep Mission Archive"
// switches that off and on; remembered across starts, on until switched
// off; ARCHIVE=NO in conf.ini switches it off for the run). Its windows,
// the mission trend and the sources, and "Show These Records", which reads
// a range of the archive as the batch on show.
class ArchiveController : public QObject {
    Q_OBJECT
public:
    // The window's part of showing a range as the batch.
    struct WindowSteps {
        // Whether a load is under way: a problem waits for its summary.
        std::function<bool()> loading;
        // Empties the store as a load does, before the range's records go in.
        std::function<void()> startLoad;
    };

    // `window` is the parent of the archive's windows.
    ArchiveController(DecoderState& state, WindowHooks& hooks, WindowSteps window, QWidget* parent);

    ArchiveKeeper* keeper() const { return keeper_; }
    // ARCHIVE_PATH and ARCHIVE of conf.ini, when given.
    void Configure(const std::optional<std::string>& archivePath, std::optional<bool> keepArchive);
    bool keepArchive() const { return keepArchive_; }
    // "Keep Mission Archive": remembered for the next starts.
    void SetKeepArchive(bool on);
    void setDecimalSeparator(char separator);
    // The limits the trend draws; null without any. Kept by the caller.
    void setLimits(const limits::LimitTable* table);
    // The derived channels the trend charts (a copy; null: none) and the
    // viewer's pass gap.
    void setDerived(const DerivedFile* file, double passGapMinutes);

    // A file of a load was read (the store's InputPath); queued once the
    // load has ended (LoadEnded), so that the archive's reading does not
    // slow the load.
    void FileRead();
    void LoadEnded();
    // Says a problem met during a load after the load's summary (problem()).
    void ShowPendingProblem();
    // Gives the queued imports up to 5 s; what is left is said on stderr.
    void Finish();

    // "Archive > Mission Trend…": opens the trend window on the archive, with
    // the channels it charted last, or brings it to the front. Its "Show
    // These Records" comes to ShowRecords.
    void ShowMissionTrend();
    TrendWindow* trendWindow() const { return trendWindow_; }
    // "Archive > Sources…": opens the sources window, or brings it to the front.
    void ShowSources();
    ArchiveSourcesWindow* sourcesWindow() const { return sourcesWindow_; }

    // "Show These Records": the archive's telemetry records of [fromMs,
    // toMs] (UTC, both ends included) as a batch: the first 1000 in time
    // order, read on a thread of the pool, then decoded into the store
    // (recordsShown); their exports are named archive_<from>_<to> in the
    // Documents folder. `chartChannel`, when given, is charted and its page
    // shown instead of channel 5. False when a load or another such read
    // is under way (nothing is read). Asked by the trend window, it says
    // there what was shown and the main window comes to the front.
    bool ShowRecords(qint64 fromMs, qint64 toMs, int chartChannel = -1);
    // Whether such a read is under way (until its batch is shown).
    bool reading() const;
    // When the batch on show came from the archive: reads its range again
    // (a cancelled load, or one that chose only the program's own CSV files,
    // shows it again) and later says `leftOut` with it; false otherwise.
    bool ShowRangeAgain(const QString& leftOut = QString());
    // The archive's telemetry records of [fromMs, toMs], every one in time
    // order, read and decoded on a thread of the pool for the pass reports
    // (reportRecordsRead); asked by the trend window's "Write Pass
    // Reports…".
    void ReadReportRecords(qint64 fromMs, qint64 toMs);
    // Files replaced the batch: it no longer came from the archive.
    void ForgetRange() { range_.reset(); }
    // The archive's record before the first of the batch shown last (none
    // when the range starts the archive): the record before of the first's
    // derived values.
    const std::optional<TelemetryRecord>& recordBefore() const { return before_; }

signals:
    // Keeping the archive was switched for this run only (ARCHIVE=NO): the
    // menu's entry shows it without remembering it.
    void keepArchiveShown(bool on);
    // The trend window asked for the X-Y plot or the pass overlay of a span
    // of the archive at `path`.
    void xyPlotRequested(const QString& path, qint64 fromMs, qint64 toMs);
    void passOverlayRequested(const QString& path, qint64 fromMs, qint64 toMs);
    // For the status line.
    void status(const QString& text, bool failure);
    // "mission archive: <problem>", to follow what the status line says.
    void problem(const QString& text);
    // A problem said before is over (the archive is writable again, or a
    // newer word replaces it): `text` leaves the status line.
    void problemGone(const QString& text);
    // The range's records are in the store: `text` says what they are,
    // `leftOut` what a load left out ("" when nothing).
    void recordsShown(int chartChannel, const QString& text, const QString& leftOut);
    // The records ReadReportRecords read (empty, with `error`, when the
    // archive could not be read).
    void reportRecordsRead(const std::shared_ptr<std::vector<TelemetryRecord>>& records, const QString& error);

private:
    void showBatch(const ArchiveBatch& batch);
    void keeperFailed(const QString& text);
    // The archive waits (locked, disk nearly full) or frames were not
    // archived: one notice at a time in the status line, replaced by the
    // next, gone once the archive is writable again.
    void keeperWaiting(const QString& text);

    DecoderState& state_;
    WindowHooks& hooks_;
    WindowSteps window_;
    QWidget* parent_;
    ArchiveKeeper* keeper_;
    bool keepArchive_ = true;
    char separator_ = '.';
    const limits::LimitTable* limits_ = nullptr;
    TrendDerived derived_;
    QString problem_;                // said once the load in progress ends
    QString notice_;                 // the keeper's notice in the status line
    std::vector<std::string> files_; // read by the load in progress
    QPointer<ArchiveSourcesWindow> sourcesWindow_;
    QPointer<TrendWindow> trendWindow_;
    QFutureWatcher<ArchiveBatch>* read_ = nullptr;
    bool reading_ = false; // from ShowRecords until its batch is shown
    // The range of the batch on show when it came from the archive.
    std::optional<std::pair<qint64, qint64>> range_;
    std::optional<TelemetryRecord> before_; // of the batch shown last
    QString leftOut_;
    int chartChannel_ = -1; // of the range being read
    bool forTrend_ = false; // the range being read was asked by the trend window
};

} // namespace ardune
