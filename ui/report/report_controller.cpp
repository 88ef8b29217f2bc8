// SPDX-License-Identifier: MIT
#include "ui/report/report_controller.h"

#include "report/pass_report.h"
#include "ui/limit_texts.h"
#include "ui/report/report_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace ardune {
namespace {

QString FileName(const std::string& path)
{
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
}

QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

ReportController::ReportController(const DecoderState& state, Surroundings surroundings, QObject* parent)
    : QObject(parent), state_(state), surroundings_(std::move(surroundings))
{
    // Single-shot, and RecordReceived restarts it on every record, so passEnded runs once, only
    // after no record has come for the whole wait.
    passEnd_.setSingleShot(true);
    connect(&passEnd_, &QTimer::timeout, this, &ReportController::passEnded);
}

void ReportController::Configure(const std::optional<std::string>& folder, const std::optional<std::string>& channels)
{
    // An unset REPORT_PATH is stored as an empty string, which folder() reads as "use the default
    // folder".
    folder_ = folder.value_or(std::string());
    channels_ = channels;
}

QString ReportController::folder() const
{
    if (!folder_.empty())
        return PathText(folder_);
    // This is the default when REPORT_PATH is unset or empty: "Ardune reports" under the user's
    // writable Documents location.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Ardune reports");
}

std::vector<int> ReportController::chartChannels(QString& unknownText) const
{
    std::vector<std::string> unknown;
    // When REPORT_CHANNELS is unset, the default set is parsed. Names that the current channel
    // list does not have are collected in `unknown` and are not in the returned slots.
    const std::vector<int> chosen = report::ParseReportChannels(
        channels_.value_or(std::string(report::kDefaultReportChannels)), surroundings_.channels(), unknown);
    QStringList names;
    for (const std::string& name : unknown)
        names << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    // `unknownText` is written only when some names were unknown. Callers start with an empty
    // string and append it to their status text either way.
    if (!names.isEmpty())
        unknownText =
            QStringLiteral("; REPORT_CHANNELS has no channel %1 (left out)").arg(names.join(QStringLiteral(", ")));
    return chosen;
}

void ReportController::WriteStoreReports()
{
    writeReports(StoreRecords(state_));
}

void ReportController::WriteArchiveReports(const std::shared_ptr<std::vector<TelemetryRecord>>& records,
                                           const QString& error)
{
    // A failed archive read also clears the awaited live pass. Without this, the next archive
    // result, such as one from the trend window, would be written as that live pass.
    if (!error.isEmpty()) {
        liveFromArchive_ = false;
        emit status(error, true);
        return;
    }
    // Derived values are computed into the records before any report reads them.
    if (surroundings_.computeDerived)
        surroundings_.computeDerived(*records);
    // These pointers point into `*records`, so the shared vector must stay alive until the reports
    // are written, which happens inside this call.
    std::vector<const TelemetryRecord*> pointers;
    pointers.reserve(records->size());
    for (const TelemetryRecord& r : *records)
        pointers.push_back(&r);
    // std::exchange reads the flag and clears it in one step. Exactly one archive result after
    // passEnded is written as a single live pass. Every other result goes to writeReports, which
    // splits it into passes by the gap.
    if (std::exchange(liveFromArchive_, false))
        writeLivePass(pointers, QString());
    else
        writeReports(pointers);
}

void ReportController::writeReports(const std::vector<const TelemetryRecord*>& records)
{
    if (records.empty()) {
        emit status(QStringLiteral("no records: no pass report written"), true);
        return;
    }
    QString unknown;
    const std::vector<int> charts = chartChannels(unknown);
    // WritePassReports stops at the first pass that fails. So the last entry alone tells whether
    // every pass was written.
    const std::vector<WrittenReport> written =
        WritePassReports(records, surroundings_.gapMinutes(), surroundings_.channels(), surroundings_.limits(), charts,
                         surroundings_.separator(), QFile::encodeName(folder()).toStdString());
    const auto done = std::count_if(written.begin(), written.end(), [](const WrittenReport& w) { return w.written; });
    // The total is counted again with SplitPasses and the same gap. Example: with 5 passes where
    // the third fails, `written` holds 3 entries, 2 of them written, giving "2 of 5 pass reports
    // written; <error>".
    if (!written.empty() && !written.back().written) {
        emit status(QStringLiteral("%1 of %2 pass reports written; %3")
                            .arg(done)
                            .arg(report::SplitPasses(records, surroundings_.gapMinutes()).size())
                            .arg(PathText(written.back().error)) +
                        unknown,
                    true);
        return;
    }
    // Only the first pass's HTML file is named, to keep the status line short.
    const QString first = FileName(written.front().files.html);
    const QString text =
        done == 1
            ? QStringLiteral("1 pass report written to %1: %2").arg(folder(), first)
            : QStringLiteral("%1 pass reports written to %2, the first %3").arg(QString::number(done), folder(), first);
    emit status(text + unknown, false);
}

void ReportController::RecordReceived(std::optional<std::int64_t> utcMs)
{
    // Every record counts, including one whose time could not be read; passOpen() depends on this
    // count.
    ++passRecords_;
    if (utcMs) {
        // The first readable time seeds both ends through value_or. Min and max are kept rather
        // than first and last, so records arriving out of time order still give the full span.
        passFirstMs_ = std::min(passFirstMs_.value_or(*utcMs), *utcMs);
        passLastMs_ = std::max(passLastMs_.value_or(*utcMs), *utcMs);
    }
    // The pass gap in minutes is floored at 0.001 min (60 ms). Example: a gap of 2.5 min waits
    // 150000 ms. A test override replaces the gap entirely.
    const auto wait = passEndAfter_.value_or(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::max(surroundings_.gapMinutes(), 0.001) * 60'000)));
    passEnd_.start(wait);
}

void ReportController::Forget()
{
    // Stopping the timer keeps passEnded from firing for records that no longer count; passOpen()
    // is false afterwards.
    passEnd_.stop();
    passRecords_ = 0;
    passFirstMs_.reset();
    passLastMs_.reset();
}

void ReportController::passEnded()
{
    // The counters are taken and cleared before anything else, so a record arriving after the
    // timeout starts a new pass.
    const std::int64_t received = std::exchange(passRecords_, 0);
    const std::optional<std::int64_t> firstMs = std::exchange(passFirstMs_, std::nullopt);
    const std::optional<std::int64_t> lastMs = std::exchange(passLastMs_, std::nullopt);
    // The archive holds every record of the pass; the store only its newest 1000.
    if (firstMs && lastMs && surroundings_.readArchive && surroundings_.readArchive(*firstMs, *lastMs)) {
        liveFromArchive_ = true;
        return; // on with WriteArchiveReports
    }
    std::vector<const TelemetryRecord*> records = StoreRecords(state_);
    // The store may hold fewer records than the pass received. Example: 1200 received and 1000 in
    // the store keeps the last 1000, and the note says 200 were dropped.
    const auto kept = std::min<std::int64_t>(received, static_cast<std::int64_t>(records.size()));
    // This keeps only the last `kept` entries of the store's list and drops everything before
    // them.
    records.erase(records.begin(), records.end() - kept);
    writeLivePass(records, received > kept
                               ? QStringLiteral(" (from the %1 newest records: the store had dropped %2 of the pass)")
                                     .arg(kept)
                                     .arg(received - kept)
                               : QString());
}

void ReportController::writeLivePass(const std::vector<const TelemetryRecord*>& records, const QString& note)
{
    // With no records, nothing is written and no status is emitted.
    if (records.empty())
        return;
    QString unknown;
    const std::vector<int> charts = chartChannels(unknown);
    const report::PassReport pass =
        report::BuildPassReport(records, surroundings_.channels(), surroundings_.limits(), 1);
    // The empty written date makes the page use today's UTC date.
    ReportPageInput input{
        &pass, records, &surroundings_.channels(), surroundings_.limits(), charts, surroundings_.separator(), {}};
    const WrittenReport written = WritePassReport(input, QFile::encodeName(folder()).toStdString());
    if (!written.written) {
        emit status(QStringLiteral("pass report not written: %1").arg(PathText(written.error)), true);
        return;
    }
    emit status(QStringLiteral("pass report written: %1").arg(PathText(written.files.html)) + note + unknown, false);
    // This is emitted only after a successful write, alongside the status line.
    emit passReported(QStringLiteral("Pass report written"), FileName(written.files.html));
}

} // namespace ardune
