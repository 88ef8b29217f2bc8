// SPDX-License-Identifier: MIT
// The viewer's pass reports: "Write Pass Reports…" for the records on show,
// and while live the report of each pass that ended (no telemetry record for
// the pass gap, in wall-clock time), into the reports' folder.
#pragma once

#include "core/channel_list.h"
#include "core/decoder_state.h"
#include "core/limits.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ardune {

class ReportController : public QObject {
    Q_OBJECT
public:
    // What the reports are made with, read when one is written: the
    // channel list in use, the limits (nullptr: none), the pass gap in
    // minutes and the decimal separator.
    struct Surroundings {
        std::function<const ChannelList&()> channels;
        std::function<const limits::LimitTable*()> limits;
        std::function<double()> gapMinutes;
        std::function<char()> separator;
        // Computes the derived values of records read from elsewhere (the
        // archive), fed in their order.
        std::function<void(std::vector<TelemetryRecord>&)> computeDerived;
        // Asks the archive for its records of [fromMs, toMs] (they come to
        // WriteArchiveReports); false when no archive is kept.
        std::function<bool(std::int64_t fromMs, std::int64_t toMs)> readArchive;
    };
    ReportController(const DecoderState& state, Surroundings surroundings, QObject* parent = nullptr);

    // conf.ini's REPORT_PATH (8-bit bytes; unset or empty: "Ardune reports"
    // in the Documents folder) and REPORT_CHANNELS (the charts; unset: the
    // default set).
    void Configure(const std::optional<std::string>& folder, const std::optional<std::string>& channels);
    QString folder() const;

    // "Write Pass Reports…": the passes of the records in the store.
    void WriteStoreReports();
    // The trend window's "Write Pass Reports…": the passes of the archive's
    // records of its span (`error`: the archive could not be read).
    void WriteArchiveReports(const std::shared_ptr<std::vector<TelemetryRecord>>& records, const QString& error);

    // Live: the session's first record starts a pass; each record received
    // (at `utcMs` when its time is readable) keeps it open; a pass ends when
    // none came for the pass gap. Its report is made from the archive's
    // records of the pass when the archive is kept, else from the store's.
    void RecordReceived(std::optional<std::int64_t> utcMs = std::nullopt);
    // The session ended or a load came: the open pass is forgotten (its
    // records are no longer the store's newest).
    void Forget();
    bool passOpen() const { return passRecords_ > 0; }
    // For tests: the wall-clock time a pass waits for its next record,
    // instead of the pass gap.
    void setPassEndAfter(std::optional<std::chrono::milliseconds> wait) { passEndAfter_ = wait; }

signals:
    // For the status line.
    void status(const QString& text, bool failure);
    // A live pass's report was written: for the desktop notification.
    void passReported(const QString& summary, const QString& body);

private:
    void passEnded();
    void writeReports(const std::vector<const TelemetryRecord*>& records);
    void writeLivePass(const std::vector<const TelemetryRecord*>& records, const QString& note);
    std::vector<int> chartChannels(QString& unknownText) const;

    const DecoderState& state_;
    Surroundings surroundings_;
    std::string folder_;
    std::optional<std::string> channels_;
    QTimer passEnd_;
    std::optional<std::chrono::milliseconds> passEndAfter_;
    std::int64_t passRecords_ = 0; // records received in the open pass
    std::optional<std::int64_t> passFirstMs_, passLastMs_;
    bool liveFromArchive_ = false; // the archive's records of an ended pass are awaited
};

} // namespace ardune
