// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/live_run.h"

#include "live/kiss_client.h"
#include "live/live_names.h"
#include "tools/ardune-decode/batch_writer.h"
#include "tools/ardune-decode/report.h"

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
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is seen as EPIPE: the run then ends quietly
}

// Phases, recording trouble and its end, and the client's notices go to
// standard error, each once (a server that stays unreachable with a reminder
// every 10 minutes); the counts do not.
void ReportPhases(const live::KissClient& client)
{
    QObject::connect(&client, &live::KissClient::stateReport, [](const QString& text) {
        std::fprintf(stderr, "ardune-decode: %s\n", text.toLocal8Bit().constData());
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
    if (!where) {
        Say("--connect needs HOST:PORT, the port from 1 to 65535");
        return kWrongUsage;
    }
    static int argc = 1;
    static char name[] = "ardune-decode";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CatchStopSignals();

    // Points tagged with the server as given, or as named; JSON Lines name the
    // channels out of limits; a failure of the output ends nothing: said, and
    // tried again.
    BatchWriter writer(options, Delivery::EachRecord, 1);
    writer.StartSource(options.sourceTag.value_or(*options.connect));
    writer.Start(); // ends nothing: live reception has no --check-limits

    auto state = std::make_unique<DecoderState>();
    state->ClearRecords();
    NullWindowHooks hooks;
    live::KissClient client(*state, hooks);
    if (options.recordPath)
        client.setRecordFile(QFile::decodeName(QByteArray::fromStdString(*options.recordPath)));
    QObject::connect(&client, &live::KissClient::frameHandled, [&](const HandledFrame& frame) {
        if (!frame.madeRecord)
            return;
        writer.Queue(state->Records[1]); // every record, no store limit: the slot is freed at once
        state->ClearRecords();
    });
    ReportPhases(client);
    QTimer poll;
    StopOnSignalOrTime(poll, options.forSeconds);

    client.ConnectTo(where->host, where->port);
    app.exec();
    client.Disconnect();
    if (!client.recordingError().isEmpty())
        writer.Fail("recording to " + client.recordingPath().toStdString() +
                    " failed: " + client.recordingError().toStdString());
    writer.FinishRecords();
    return writer.Status();
}

} // namespace ardune::decode
