// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/live_run.h"

#include "common/regional_settings.h"
#include "live/kiss_client.h"
#include "live/live_names.h"
#include "output/record_lines.h"
#include "output/text_exports.h"
#include "tools/ardune-decode/limit_check.h"
#include "tools/ardune-decode/live_output.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace ardune::decode {
namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void RequestStop(int)
{
    stopRequested = 1;
}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a write error, reported
}

// Exit status when an output could not be written, as in batch mode.
constexpr int kOutputFailed = 3;

int Fail(const std::string& message, int status)
{
    std::fprintf(stderr, "ardune-decode: %s\n", message.c_str());
    return status;
}

// Phases, recording trouble and its end, and the client's notices go to
// standard error, each once; the counts do not.
void ReportPhases(const live::KissClient& client)
{
    auto lastStatus = std::make_shared<QString>();
    QObject::connect(&client, &live::KissClient::statusChanged, [&client, lastStatus] {
        const QString status = client.stateText();
        if (status != *lastStatus)
            std::fprintf(stderr, "ardune-decode: %s\n", status.toLocal8Bit().constData());
        *lastStatus = status;
    });
    QObject::connect(&client, &live::KissClient::notice, [](const QString& text) {
        std::fprintf(stderr, "ardune-decode: %s\n", text.toLocal8Bit().constData());
    });
}

// Ends the event loop on SIGINT or SIGTERM (noted by the handler, acted on
// here) or when `seconds` have passed.
void StopOnSignalOrTime(QTimer& poll, std::optional<double> seconds)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(&poll, &QTimer::timeout, [clock, seconds] {
        if (stopRequested || (seconds && clock->elapsed() >= *seconds * 1000))
            QCoreApplication::quit();
    });
    poll.start(20);
}

} // namespace

int RunLive(const Options& options)
{
    const auto where = live::ParseHostPort(QString::fromLocal8Bit(options.connect->c_str()));
    if (!where)
        return Fail("--connect needs HOST:PORT, the port from 1 to 65535", 2);
    static int argc = 1;
    static char name[] = "ardune-decode";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CatchStopSignals();

    const char separator = options.decimalSeparator.value_or(RegionalDecimalSeparator());
    RecordLines lines(options.format, separator); // points tagged with the server as given, or as named
    lines.StartFile(options.sourceTag.value_or(*options.connect));
    const RunLimits limits(options, separator);
    limits.Apply(lines);                                // JSON Lines name the channels out of limits
    LiveOutput output(options.csvPath, lines.Header()); // a failure ends nothing: said, and tried again

    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    NullWindowHooks hooks;
    live::KissClient client(*state, hooks);
    if (options.recordPath)
        client.setRecordFile(QFile::decodeName(QByteArray::fromStdString(*options.recordPath)));
    std::string line;
    QObject::connect(&client, &live::KissClient::frameHandled, [&] {
        if (state->Count() == 0)
            return;
        line.clear(); // every record, no store limit: the slot is freed at once
        const TelemetryRecord& record = state->Records[1];
        if (const std::optional<LineStamp> stamp = lines.Stamp(record))
            lines.Append(line, record, *stamp);
        state->ClearRecords();
        output.Write(line);
    });
    ReportPhases(client);
    QTimer poll;
    StopOnSignalOrTime(poll, options.forSeconds);

    client.ConnectTo(where->host, where->port);
    app.exec();
    client.Disconnect();
    int status = limits.Unreadable() ? 1 : 0;
    if (!client.recordingError().isEmpty())
        status = Fail("recording to " + client.recordingPath().toStdString() +
                          " failed: " + client.recordingError().toStdString(),
                      1);
    if (!output.Close())
        status = kOutputFailed; // each failure was said when it happened
    if (lines.Skipped() > 0)
        std::fprintf(stderr, "ardune-decode: %lld record(s) without a readable reception time left out\n",
                     lines.Skipped());
    return status;
}

} // namespace ardune::decode
