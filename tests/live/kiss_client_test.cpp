// SPDX-License-Identifier: MIT
#include "core/kiss_reader.h"
#include "live/kiss_client.h"
#include "tests/support/capture_writer.h"
#include "tests/support/junk_bytes.h"
#include "tests/support/kiss_test_server.h"
#include "tests/support/record_values.h"
#include "tests/support/recording_hooks.h"
#include "tests/support/resetting_kiss_server.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using ardune::DecoderState;
using ardune::live::KissClient;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Runs the live KISS client against local test servers and checks what it decodes, records and
// reports. The LiveClient fixture owns a DecoderState, hooks, a temporary folder, a server and a
// client whose clock returns the fixture's settable now. Frames come from CaptureWriter; servers
// send them, and the tests wait on the client's counters, its phase or its signals. Decoding is
// tested across cut streams, drops, resets and hostile input. Recording is tested through reloads
// with DecodeKissFile, unwritable or full disks, removed files and junk, and connecting through
// retries, look-ups, reminders, keepalive and the connect timeout.
constexpr int kWaitMs = 5000;
// For megabytes sent at once: under ThreadSanitizer on a busy machine the
// client takes several seconds to go through them.
constexpr int kBulkWaitMs = 30000;

using Server = ardune::testing::KissTestServer;

// The counter in raw[54] comes back as Value[54], which tells records apart. Both bytes of raw[1]
// are KISS special bytes (FEND, FESC), so every telemetry frame carries escapes.
ardune::capture::TelemetryFields Numbered(int n)
{
    ardune::capture::TelemetryFields fields;
    fields.raw[54] = n;
    fields.raw[1] = 0xC0DB; // escaped bytes inside the frame
    return fields;
}

class LiveClient : public ::testing::Test {
protected:
    // A 50 ms retry interval keeps reconnection tests short and shows up as "0.05 s" in status
    // texts. The clock returns the fixture's now, so the program's stamps and recording names are
    // fixed, and tests can move time forward.
    LiveClient()
    {
        state->ClearRecords();
        client.setRetryInterval(50ms);
        client.setClock([this] { return now; });
    }

    void Connect() { client.ConnectTo(QStringLiteral("127.0.0.1"), server.port()); }
    // bytesReceived keeps counting across reads, so callers pass a running total rather than the
    // size of the last send.
    bool WaitBytes(qint64 n, int limitMs = kWaitMs)
    {
        return QTest::qWaitFor([&] { return client.bytesReceived() >= n; }, limitMs);
    }
    // Records are numbered from 1, so CounterOf(state->Count()) reads the newest record.
    double CounterOf(int record) const { return state->Records[static_cast<std::size_t>(record)].Value[54]; }
    std::string TimeOf(int record) const { return state->Records[static_cast<std::size_t>(record)].RxTime; }

    ardune::testing::TempDir dir;
    std::unique_ptr<DecoderState> state = std::make_unique<DecoderState>();
    ardune::testing::RecordingHooks hooks;
    KissClient client{*state, hooks};
    Server server;
    // The milliseconds never appear: stamps read "2026-05-01 12:00:00" and recording names end in
    // _20260501_120000.
    QDateTime now{QDate(2026, 5, 1), QTime(12, 0, 0, 250), Qt::UTC};
};

// Server timestamps set the time; a data frame without one is stamped by the
// program's clock; the result does not depend on where TCP cuts the stream.
TEST_F(LiveClient, FramesSplitAtEveryByteBoundary)
{
    // The stream is a server timestamp, two telemetry frames and a short data frame. Decoding the
    // same bytes from a file gives the reference the live records must match.
    ardune::capture::CaptureWriter capture;
    capture.Timestamp("2026-03-01 14:05:10").Telemetry(Numbered(1)).Telemetry(Numbered(2));
    capture.Frame(Bytes{0x00, 0x82, 0x84}); // a short data frame
    const Bytes& stream = capture.bytes();
    capture.Save(dir.File("reference.kss"));
    auto reference = std::make_unique<DecoderState>();
    ardune::NullWindowHooks none;
    ardune::DecodeKissFile(*reference, none, dir.File("reference.kss"));
    ASSERT_EQ(reference->Count(), 2);
    Connect();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    qint64 sent = 0;
    // Each cut from 0 to the full length inclusive sends the stream in two pieces. The test waits
    // until the first piece has arrived, so the client reads it on its own before the rest comes.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        // Records are cleared each time, so every pass decodes into records 1 and 2 again.
        state->ClearRecords();
        const std::span<const std::uint8_t> all(stream);
        Server::Send(peer, all.first(cut));
        ASSERT_TRUE(WaitBytes(sent + static_cast<qint64>(cut))) << cut;
        Server::Send(peer, all.subspan(cut));
        // The received count never resets on this connection, so the expected total grows by the
        // whole stream each time.
        sent += static_cast<qint64>(stream.size());
        ASSERT_TRUE(WaitBytes(sent)) << cut;
        ASSERT_EQ(state->Count(), 2) << cut;
        EXPECT_EQ(CounterOf(1), 1) << cut;
        EXPECT_EQ(CounterOf(2), 2) << cut;
        EXPECT_EQ(TimeOf(1), "2026-03-01 14:05:10") << cut;
        EXPECT_EQ(TimeOf(2), "2026-05-01 12:00:00") << cut; // the program's stamp, first 19 characters
        EXPECT_EQ(ardune::testing::ComparableValues(state->Records[1]),
                  ardune::testing::ComparableValues(reference->Records[1]))
            << cut;
        EXPECT_EQ(ardune::testing::ComparableValues(state->Records[2]),
                  ardune::testing::ComparableValues(reference->Records[2]))
            << cut;
    }
    // There are stream.size() + 1 cuts, and each one delivers the same 4 frames and 2 records.
    EXPECT_EQ(client.frameCount(), static_cast<qint64>(stream.size() + 1) * 4); // each pass: 4 frames, 2 own stamps
    EXPECT_EQ(client.recordCount(), static_cast<qint64>(stream.size() + 1) * 2);
}

// The connection drops halfway through the second telemetry frame. The remaining half then arrives
// first on the new connection, still ending in FEND. It must be thrown away rather than joined
// with the half kept from before, so the next record decoded is counter 3.
TEST_F(LiveClient, DropInTheMiddleOfAFrameNeverJoinsTheNextConnection)
{
    ardune::capture::CaptureWriter first;
    first.Timestamp("2026-03-01 14:05:10").Telemetry(Numbered(1));
    const Bytes second = ardune::capture::CaptureWriter().Telemetry(Numbered(2)).bytes();
    const std::size_t half = second.size() / 2;
    Connect();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, first.bytes());
    Server::Send(peer, std::span(second).first(half));
    ASSERT_TRUE(WaitBytes(static_cast<qint64>(first.bytes().size() + half)));
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.phase() == KissClient::Phase::Waiting; }, kWaitMs));
    EXPECT_TRUE(client.statusText().startsWith("connection lost: ")) << client.statusText().toStdString();
    EXPECT_TRUE(client.statusText().endsWith("; retrying in 0.05 s")) << client.statusText().toStdString();

    QTcpSocket* again = server.peer(2); // retried by itself
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.phase() == KissClient::Phase::Connected; }, kWaitMs));
    Server::Send(again, std::span(second).subspan(half)); // the rest, ending in FEND
    Server::Send(again, ardune::capture::CaptureWriter().Telemetry(Numbered(3)).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->Count() >= 2; }, kWaitMs));
    // The short wait gives any third record the time to appear before the exact count is checked.
    QTest::qWait(50);
    ASSERT_EQ(state->Count(), 2); // record 2 was cut: never decoded from two halves
    EXPECT_EQ(CounterOf(1), 1);
    EXPECT_EQ(CounterOf(2), 3);
}

TEST_F(LiveClient, NothingListeningOrNoSuchHostIsRetried)
{
    // Two hosts: a local port that nothing listens on, and a name under .invalid, which never
    // resolves. Both must give the same failure, retry and Disconnect behaviour.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("no-such-host.invalid")}) {
        QTcpServer probe; // a port that was free a moment ago
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        int waits = 0;
        // Counting entries into Waiting shows the client retried at least twice after the first
        // failure. The connection is removed at the end of each round so the second host starts
        // counting from zero.
        const auto counter = QObject::connect(&client, &KissClient::statusChanged,
                                              [&] { waits += client.phase() == KissClient::Phase::Waiting; });
        client.ConnectTo(host, port);
        EXPECT_TRUE(QTest::qWaitFor([&] { return waits >= 3; }, kWaitMs)) << host.toStdString();
        const QString prefix = QStringLiteral("could not connect to %1:%2: ").arg(host).arg(port);
        EXPECT_TRUE(client.statusText().startsWith(prefix)) << client.statusText().toStdString();
        EXPECT_TRUE(client.statusText().endsWith("; retrying in 0.05 s")) << client.statusText().toStdString();
        QObject::disconnect(counter);
        client.Disconnect();
        EXPECT_EQ(client.statusText(), "disconnected");
        // 120 ms is more than two retry intervals, so a retry left scheduled after Disconnect
        // would have changed the phase by now.
        QTest::qWait(120); // no retry after Disconnect
        EXPECT_EQ(client.phase(), KissClient::Phase::Disconnected);
    }
}

// A server given by name is looked up off the event loop and reached; a
// look-up given up (Disconnect, the client gone) tells no one afterwards.
TEST_F(LiveClient, ServerByNameIsLookedUpAndAGivenUpLookUpTellsNoOne)
{
    const QString localhost = QStringLiteral("localhost");
    client.ConnectTo(localhost, server.port());
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.phase() == KissClient::Phase::Connected; }, kWaitMs));
    EXPECT_EQ(client.stateText(), QStringLiteral("connected to localhost:%1").arg(server.port()));
    Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(1)).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->Count() == 1; }, kWaitMs));

    int changes = 0;
    QObject::connect(&client, &KissClient::statusChanged, [&] { ++changes; });
    // A second ConnectTo by name starts a new look-up, and Disconnect abandons it at once. From
    // then on the status must not change again.
    client.ConnectTo(localhost, server.port());
    client.Disconnect();
    const int changesAtDisconnect = changes;
    {
        // This client is destroyed while its look-up is still pending; the result arriving later
        // must not reach it.
        KissClient gone(*state, hooks);
        gone.ConnectTo(localhost, server.port());
    }
    QTest::qWait(200);
    EXPECT_EQ(changes, changesAtDisconnect);
    EXPECT_EQ(client.phase(), KissClient::Phase::Disconnected);
}

// A server that stays unreachable is said once when it goes, reminded of
// at most once a reminder interval, and said once when it is back; the
// attempts in between are no news.
TEST_F(LiveClient, UnreachableServerIsSaidOnceWithRareReminders)
{
    // The port is free but nothing listens on it, so every attempt fails at once.
    QTcpServer probe; // a port that was free a moment ago
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QStringList reports;
    QObject::connect(&client, &KissClient::stateReport, [&](const QString& text) { reports << text; });
    int attempts = 0;
    QObject::connect(&client, &KissClient::statusChanged,
                     [&] { attempts += client.phase() == KissClient::Phase::Connecting; });
    // With 400 ms reminders over about one second of retries every 50 ms, the failure itself is
    // reported once. At most elapsed / 400 reminders follow, for example 2 in 1000 ms. All of them
    // repeat the failure text plus the fixed clock's time.
    client.setReminderInterval(400ms);
    QElapsedTimer clock;
    clock.start();
    client.ConnectTo(QStringLiteral("127.0.0.1"), port);
    QTest::qWait(1000);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(attempts, 5);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(port);
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports[0], QStringLiteral("connecting to ") + where);
    EXPECT_TRUE(reports[1].startsWith(QStringLiteral("could not connect to ") + where)) << reports[1].toStdString();
    EXPECT_TRUE(reports[1].endsWith(QStringLiteral("; retrying in 0.05 s"))) << reports[1].toStdString();
    const QStringList reminders = reports.mid(2);
    EXPECT_GE(reminders.size(), 1);
    EXPECT_LE(reminders.size(), elapsed / 400);
    for (const QString& reminder : reminders)
        EXPECT_EQ(reminder, reports[1] + QStringLiteral(", unreachable since 2026-05-01 12:00:00 UTC"));

    reports.clear();
    QTcpServer back;
    // Listening again on the same port lets the next retry succeed, and only "connected to" is
    // reported.
    ASSERT_TRUE(back.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.phase() == KissClient::Phase::Connected; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(reports, QStringList{QStringLiteral("connected to ") + where});

    back.close(); // lost again: said again, once
    reports.clear();
    // Closing the listener stops new connections; aborting the one it accepted makes the client
    // lose its connection.
    if (QTcpSocket* peer = back.nextPendingConnection())
        peer->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, kWaitMs));
    // The 300 ms wait is several retry intervals, and still only the loss may have been reported.
    QTest::qWait(300);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("connection lost: "))) << reports[0].toStdString();
    EXPECT_EQ(reports.size(), 1) << reports.join(QStringLiteral(" | ")).toStdString();
}

// Hostile servers: each sends its bytes, then one good frame, which must still
// be decoded; records received before stay.
TEST_F(LiveClient, BadInputs)
{
    // Pseudo-random bytes from a fixed seed, so every run sends the same garbage.
    Bytes garbage(200'000);
    std::uint32_t x = 12345;
    for (auto& b : garbage) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    // Ten frames of 100,000 'A' bytes, each ended by FEND.
    Bytes flood;
    for (int i = 0; i < 10; ++i) { // 100,000-byte pieces
        flood.insert(flood.end(), 100'000, 0x41);
        flood.push_back(0xC0);
    }
    const struct {
        const char* name;
        Bytes bytes;
        int fendsApart; // send as single FENDs with pauses
    } cases[] = {{"garbage", garbage, 0}, {"flood", flood, 0}, {"single FENDs", Bytes(5, 0xC0), 1}, {"nothing", {}, 0}};
    const Bytes good = ardune::capture::CaptureWriter().Telemetry(Numbered(7)).bytes();
    int connection = 0;
    // Each case runs on a new connection. A record is decoded first so the test can check that
    // records from before the bad input stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->ClearRecords();
        state->KeepNewest = true;
        Connect();
        QTcpSocket* peer = server.peer(++connection);
        ASSERT_NE(peer, nullptr);
        Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(6)).bytes());
        ASSERT_TRUE(QTest::qWaitFor([&] { return state->Count() == 1; }, kWaitMs));
        if (c.fendsApart) {
            for (const std::uint8_t b : c.bytes) {
                Server::Send(peer, Bytes{b});
                QTest::qWait(20);
            }
        } else {
            Server::Send(peer, c.bytes);
        }
        // A lone FEND ends any partial frame the bad bytes left, so the good frame starts clean.
        // The expected byte count includes it.
        Server::Send(peer, Bytes{0xC0});
        Server::Send(peer, good);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client.bytesReceived() == qint64(c.bytes.size() + good.size() + 1 + good.size()); }, kWaitMs));
        EXPECT_EQ(CounterOf(1), 6);
        EXPECT_EQ(CounterOf(state->Count()), 7);
        EXPECT_EQ(client.phase(), KissClient::Phase::Connected);
    }
}

TEST_F(LiveClient, RecordingReloadsIdentically)
{
    // The recording is named after the host with dashes for dots, the port, and the fixed clock's
    // date and time. Its path also becomes the state's InputPath.
    client.setRecordFolder(QString::fromStdString(dir.File("captures")));
    Connect();
    const QString path = QString::fromStdString(
        dir.File("captures/127-0-0-1_" + std::to_string(server.port()) + "_20260501_120000.kss"));
    EXPECT_EQ(client.recordingPath(), path);
    EXPECT_EQ(state->InputPath, path.toStdString());
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    ardune::capture::CaptureWriter capture;
    // A server timestamp comes before every third telemetry frame, so 10 timestamps and 30
    // telemetry frames make the 40 frames counted in the status.
    for (int i = 0; i < 30; ++i) {
        if (i % 3 == 0)
            capture.Timestamp("2026-03-01 14:05:" + std::to_string(10 + i));
        capture.Telemetry(Numbered(i));
    }
    state->KeepNewest = true;
    Server::Send(peer, capture.bytes());
    ASSERT_TRUE(WaitBytes(static_cast<qint64>(capture.bytes().size())));
    EXPECT_EQ(client.statusText(), QStringLiteral("connected to 127.0.0.1:%1: 40 frames, 30 records, recording to %2")
                                       .arg(server.port())
                                       .arg(path));
    // Disconnect closes the recording before it is read back.
    client.Disconnect();

    auto reloaded = std::make_unique<DecoderState>();
    reloaded->ClearRecords();
    ardune::NullWindowHooks none;
    ardune::DecodeKissFile(*reloaded, none, path.toStdString());
    ASSERT_EQ(reloaded->Count(), 30);
    for (std::size_t r = 1; r <= 30; ++r) {
        EXPECT_EQ(reloaded->Records[r].RxTime, state->Records[r].RxTime) << r;
        EXPECT_EQ(reloaded->Records[r].Header, state->Records[r].Header) << r;
        EXPECT_EQ(ardune::testing::ComparableValues(reloaded->Records[r]),
                  ardune::testing::ComparableValues(state->Records[r]))
            << r;
    }
    // Record 2 (i = 1) had no server stamp and got the program's time. Record 4 (i = 3) got the
    // stamp 14:05:13.
    EXPECT_EQ(state->Records[2].RxTime, "2026-05-01 12:00:00");
    EXPECT_EQ(state->Records[4].RxTime, "2026-03-01 14:05:13");
}

TEST_F(LiveClient, UnwritableRecordingFolderKeepsDecodingAndRetries)
{
    // Because a file sits where the folder should be, creating the recording folder fails, but the
    // frame is still decoded.
    const std::string blocked = dir.File("blocked"); // a file where the folder should be
    std::ofstream(blocked) << "x";
    client.setRecordFile(QString::fromStdString(blocked + "/rec.kss"));
    Connect();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(1)).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->Count() == 1; }, kWaitMs));
    EXPECT_FALSE(client.recordingError().isEmpty());
    EXPECT_TRUE(client.statusText().contains(", not recording: ")) << client.statusText().toStdString();

    // Once the file is gone, the next frame makes the client try again and succeed. Only counter 2
    // reaches the recording, because the first frame was never written.
    std::filesystem::remove(blocked); // the folder can be made now: the next frame is recorded
    Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(2)).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->Count() == 2; }, kWaitMs));
    EXPECT_TRUE(client.recordingError().isEmpty());
    client.Disconnect();
    auto reloaded = std::make_unique<DecoderState>();
    ardune::NullWindowHooks none;
    ardune::DecodeKissFile(*reloaded, none, blocked + "/rec.kss");
    ASSERT_EQ(reloaded->Count(), 1);
    EXPECT_EQ(reloaded->Records[1].Value[54], 2);
}

// Returns -1 if getsockopt fails, because the value is then left as it started.
int SocketOption(qintptr fd, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    ::getsockopt(static_cast<int>(fd), level, name, &value, &size);
    return value;
}

struct KeepAliveSeen {
    int on, idle, interval, count;
    bool operator==(const KeepAliveSeen&) const = default;
};

// Reads, in order, the keepalive switch, the idle time before the first probe, the time between
// probes and the number of probes.
KeepAliveSeen KeepAliveOf(qintptr fd)
{
    return {SocketOption(fd, SOL_SOCKET, SO_KEEPALIVE), SocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE),
            SocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), SocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT)};
}

// Every connection has keepalive with the station's times (30 s idle, a probe
// every 10 s, dead after 3), or the shorter ones the environment gives tests.
TEST_F(LiveClient, KeepAliveOnEveryConnection)
{
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.phase() == KissClient::Phase::Connected; }, kWaitMs));
    ASSERT_GE(client.socketDescriptor(), 0);
    EXPECT_EQ(KeepAliveOf(client.socketDescriptor()), (KeepAliveSeen{1, 30, 10, 3}));
    EXPECT_EQ(client.connectTimeout(), 10s);

    ::setenv("ARDUNE_TEST_KEEPALIVE", "2,1,4", 1);
    ::setenv("ARDUNE_TEST_CONNECT_TIMEOUT", "0.5", 1);
    KissClient shorter(*state, hooks);
    ::unsetenv("ARDUNE_TEST_KEEPALIVE");
    ::unsetenv("ARDUNE_TEST_CONNECT_TIMEOUT");
    EXPECT_EQ(shorter.connectTimeout(), 500ms);
    shorter.ConnectTo(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shorter.phase() == KissClient::Phase::Connected; }, kWaitMs));
    EXPECT_EQ(KeepAliveOf(shorter.socketDescriptor()), (KeepAliveSeen{1, 2, 1, 4}));
    shorter.Disconnect();
    EXPECT_EQ(shorter.socketDescriptor(), -1);
}

// A server whose listen queue is full never answers the handshake: the attempt
// gives up after the connect timeout and is retried.
TEST_F(LiveClient, ConnectWithoutAnAnswerGivesUpAndRetries)
{
    // A raw listener with a backlog of 0 that never accepts. Once its queue is full, the client's
    // handshake is never completed.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers; // fill the queue; later handshakes get no answer
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The wait lets the filler connections reach the queue before the client tries.
    QTest::qWait(100);
    client.setConnectTimeout(300ms);
    int waits = 0;
    QObject::connect(&client, &KissClient::statusChanged,
                     [&] { waits += client.phase() == KissClient::Phase::Waiting; });
    client.ConnectTo(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
    // Two entries into Waiting show that a timed-out attempt is retried. The status gives the 300
    // ms timeout as "0.3 s".
    EXPECT_TRUE(QTest::qWaitFor([&] { return waits >= 2; }, kWaitMs));
    EXPECT_EQ(client.statusText(), QStringLiteral("could not connect to 127.0.0.1:%1: no answer within 0.3 s; "
                                                  "retrying in 0.05 s")
                                       .arg(ntohs(address.sin_port)));
    client.Disconnect();
    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
}

// A server that sends and at once resets the connection: every byte that
// reached this computer is decoded, connection after connection.
TEST_F(LiveClient, BytesBeforeAResetAreAllDecoded)
{
    // The server sends 50 stamped records and then resets the connection, 20 times. The client
    // must reconnect by itself each time and lose none of the 1000 records or their bytes.
    constexpr int kConnections = 20;
    ardune::capture::CaptureWriter capture;
    for (int i = 0; i < 50; ++i)
        capture.Timestamp("2026-03-01 14:05:10").Telemetry(Numbered(i));
    ardune::testing::ResettingKissServer resetting(capture.bytes(), kConnections);
    state->KeepNewest = true;
    client.ConnectTo(QStringLiteral("127.0.0.1"), resetting.port());
    EXPECT_TRUE(QTest::qWaitFor([&] { return resetting.served() == kConnections; }, 3 * kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.recordCount() == 50 * kConnections; }, kWaitMs));
    EXPECT_EQ(client.recordCount(), 50 * kConnections);
    EXPECT_EQ(client.bytesReceived(), static_cast<qint64>(capture.bytes().size()) * kConnections);
}

using ardune::testing::Tmpfs;

std::uint64_t FreeBytes(const std::string& folder)
{
    return ardune::StatvfsFreeSpace(folder).value().freeBytes;
}

// Decodes a recording from scratch into a new state and returns how many records it holds.
int RecordsIn(const std::string& path)
{
    auto loaded = std::make_unique<DecoderState>();
    loaded->ClearRecords();
    ardune::NullWindowHooks none;
    ardune::DecodeKissFile(*loaded, none, path);
    return loaded->Count();
}

// Recording stops, whole, before the disk is full, and decoding goes on; a
// new recording starts when there is room again.
TEST_F(LiveClient, RecordingStopsBeforeTheDiskIsFullAndStartsAgain)
{
    const std::string disk = dir.File("disk");
    // An 8 MiB tmpfs makes free space exact and small. The test is skipped where it cannot be
    // mounted.
    const Tmpfs tmpfs(disk, "size=8m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    client.setRecordFolder(QString::fromStdString(disk));
    state->KeepNewest = true;
    Connect();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    // record counts all records decoded on the client across the calls, so the wait target is
    // first + count.
    const auto send = [&](int first, int count) {
        ardune::capture::CaptureWriter capture;
        for (int i = first; i < first + count; ++i)
            capture.Timestamp("2026-03-01 14:05:10").Telemetry(Numbered(i));
        Server::Send(peer, capture.bytes());
        return QTest::qWaitFor([&] { return client.recordCount() == first + count; }, kWaitMs);
    };
    ASSERT_TRUE(send(0, 10));
    const std::string first = client.recordingPath().toStdString();

    // Leave 100 kB, below the mark (2 % of 8 MiB).
    std::ofstream(disk + "/filler", std::ios::binary) << std::string(FreeBytes(disk) - 100'000, 'x');
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.recordingError().isEmpty(); }, kWaitMs));
    // 100,000 bytes free rounds down to 0 MB in the message.
    EXPECT_EQ(client.recordingError(), QStringLiteral("disk nearly full (%1: 0 MB free)").arg(disk.c_str()));
    EXPECT_TRUE(client.statusText().contains(", not recording: disk nearly full")) << client.statusText().toStdString();
    ASSERT_TRUE(send(10, 10)); // decoded, not recorded
    // Records 10 to 19 were decoded even though none of them was recorded.
    EXPECT_EQ(CounterOf(state->Count()), 19);
    EXPECT_EQ(RecordsIn(first), 10); // closed whole

    // Moving the clock on a minute gives the new recording a different name from the first.
    // Removing the filler lets the client start recording again on its own.
    now = now.addSecs(60);
    std::filesystem::remove(disk + "/filler");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.recordingError().isEmpty(); }, kWaitMs));
    ASSERT_TRUE(send(20, 5));
    const std::string second = client.recordingPath().toStdString();
    EXPECT_NE(second, first);
    client.Disconnect();
    EXPECT_EQ(RecordsIn(first), 10);
    EXPECT_EQ(RecordsIn(second), 5);
    // What the session's summary counts: 25 frames and their timestamps
    // received, the 20 sent onto the full disk not recorded, two recordings.
    EXPECT_EQ(client.frameCount(), 50);
    EXPECT_EQ(client.notRecordedCount(), 20);
    EXPECT_EQ(client.recordingFileCount(), 2);
}

// A folder on a read-only file system, a folder that cannot be made: the
// place and the system's reason.
TEST_F(LiveClient, RecordingFailuresNameThePlaceAndTheReason)
{
    const std::string readOnly = dir.File("ro");
    // A read-only tmpfs gives EROFS. The three cases are the read-only folder itself, a folder to
    // be made inside it, and a folder under a plain file, which gives ENOTDIR.
    const Tmpfs tmpfs(readOnly, "ro,size=1m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    std::ofstream(dir.File("plain")) << "x";
    const struct {
        std::string folder;
        std::string error;
    } cases[] = {
        {readOnly, readOnly + "/ is read-only (" + ardune::test::SystemReason(EROFS) + ")"},
        {readOnly + "/passes",
         "cannot create the folder " + readOnly + "/passes (" + ardune::test::SystemReason(EROFS) + ")"},
        {dir.File("plain") + "/passes",
         "cannot create the folder " + dir.File("plain/passes") + " (" + ardune::test::SystemReason(ENOTDIR) + ")"},
    };
    int connection = 0;
    for (const auto& c : cases) {
        // The folder is set before each new connection, and the first frame makes the client try
        // to record, which sets the error.
        client.setRecordFolder(QString::fromStdString(c.folder));
        Connect();
        QTcpSocket* peer = server.peer(++connection);
        ASSERT_NE(peer, nullptr);
        Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(1)).bytes());
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.recordCount() == 1; }, kWaitMs));
        EXPECT_EQ(client.recordingError().toStdString(), c.error);
    }
}

// A recording removed while being written (its folder deleted) is said once,
// and a new one starts.
TEST_F(LiveClient, RemovedRecordingIsSaidAndReplaced)
{
    const std::string folder = dir.File("captures");
    client.setRecordFolder(QString::fromStdString(folder));
    QStringList notices;
    QObject::connect(&client, &KissClient::notice, [&](const QString& text) { notices << text; });
    Connect();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(1)).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.recordCount() == 1; }, kWaitMs));
    const QString first = client.recordingPath();
    // The clock moves on before the folder is deleted, so the replacement recording gets a new
    // name. The client notices the removal without a new frame arriving.
    now = now.addSecs(60);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, kWaitMs));
    const QString second = client.recordingPath();
    EXPECT_NE(second, first);
    EXPECT_EQ(notices, QStringList{QStringLiteral("recording %1 was removed; recording to %2").arg(first, second)});
    Server::Send(peer, ardune::capture::CaptureWriter().Telemetry(Numbered(2)).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.recordCount() == 2; }, kWaitMs));
    // The 600 ms wait lets the client check the recording again, and the replacement must not be
    // reported as removed.
    QTest::qWait(600); // a sync turn or more: nothing more to say
    EXPECT_EQ(notices.size(), 1);
    client.Disconnect();
    EXPECT_EQ(RecordsIn(second.toStdString()), 1);
}

// A server sending no valid frame for 10 MB is said not to speak KISS, and
// what it sends is no longer recorded; valid frames before and after are.
TEST_F(LiveClient, JunkIsNotRecordedPastTheLimit)
{
    client.setRecordFile(QString::fromStdString(dir.File("rec.kss")));
    Connect();
    QTcpSocket* peer = server.peer(1);
    ASSERT_NE(peer, nullptr);
    const ardune::capture::CaptureWriter good =
        ardune::capture::CaptureWriter().Timestamp("2026-03-01 14:05:10").Telemetry(Numbered(1));
    Server::Send(peer, good.bytes());
    // 12,000 frames of 1000 bytes plus FEND make about 12 MB with no valid frame. Past the junk
    // limit they are no longer recorded, which is what keeps the file between 9 and 11 MB.
    Bytes junk; // frames of 1000 bytes that no TNC sends
    for (int i = 0; i < 12'000; ++i) {
        junk.insert(junk.end(), 1000, 0x41);
        junk.push_back(0xC0);
    }
    Server::Send(peer, junk);
    const qint64 sent = static_cast<qint64>(good.bytes().size() + junk.size());
    ASSERT_TRUE(WaitBytes(sent, kBulkWaitMs));
    EXPECT_TRUE(client.receivingJunk());
    EXPECT_TRUE(client.statusText().endsWith(", receiving no frames: is this a KISS server?"))
        << client.statusText().toStdString();
    Server::Send(peer, good.bytes());
    // The next valid frame is recorded and clears the junk state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.recordCount() == 2; }, kWaitMs));
    EXPECT_FALSE(client.receivingJunk());
    client.Disconnect();
    EXPECT_EQ(RecordsIn(dir.File("rec.kss")), 2);
    // About 10 MB of junk frames (with the program's stamps), not 12.
    const auto size = std::filesystem::file_size(dir.File("rec.kss"));
    EXPECT_LT(size, 11'000'000u);
    EXPECT_GT(size, 9'000'000u);
}

// A missing file, or one that cannot be measured, counts as size 0.
std::uint64_t FileSize(const QString& path)
{
    std::error_code missing;
    const auto size = std::filesystem::file_size(path.toStdString(), missing);
    return missing ? 0 : size;
}

// A server sending random bytes, FEND or not, into a 64 MB disk: the message
// comes within 10 MB of junk (counted from the last valid frame: random bytes
// bring one now and then), after it nothing is recorded until a valid frame
// comes, and the disk keeps its margin also when the junk before the message
// would fill it.
TEST_F(LiveClient, RandomBytesAreSaidWithin10MBAndNotRecordedAfter)
{
    using ardune::testing::Junk;
    const std::string disk = dir.File("disk");
    const Tmpfs tmpfs(disk, "size=64m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    client.setRecordFolder(QString::fromStdString(disk));
    // The margin is the free space below which the client stops writing, worked out from this
    // disk's total size.
    const std::uint64_t margin = ardune::StopWritingBelow(ardune::StatvfsFreeSpace(disk)->totalBytes);
    struct Seen {
        qint64 lastValid = 0; // bytes received when the last valid frame was handled
        qint64 junkAt = -1;   // bytes received when the message came
        qint64 validAtJunk = 0;
        std::uint64_t recordedAtJunk = 0;
        bool validSinceJunk = false;
        std::uint64_t growthUntilValid = 0; // of the recording, after the message, to the next valid frame
    } seen;
    // Tracks the received count at each valid frame. At the first valid frame after the junk
    // message, it checks how much the recording grew beyond that frame. The frame's size is
    // counted twice, since escaping at most doubles each byte, plus 2 for the FENDs.
    QObject::connect(&client, &KissClient::frameHandled, [&](const ardune::HandledFrame& frame) {
        if (!frame.facts.valid)
            return;
        seen.lastValid = client.bytesReceived();
        if (seen.junkAt >= 0 && !seen.validSinceJunk) {
            seen.validSinceJunk = true;
            // The valid frame itself, escaped, and the program's stamp before it.
            const std::uint64_t itself = 2 * frame.bytes.size() + 2 + 64;
            const std::uint64_t growth = FileSize(client.recordingPath()) - seen.recordedAtJunk;
            seen.growthUntilValid = growth > itself ? growth - itself : 0;
        }
    });
    // Takes a snapshot at the first change that shows junk: bytes received, the last valid point
    // and the recording's size.
    QObject::connect(&client, &KissClient::statusChanged, [&] {
        if (!client.receivingJunk() || seen.junkAt >= 0)
            return;
        seen.junkAt = client.bytesReceived();
        seen.validAtJunk = seen.lastValid;
        seen.recordedAtJunk = FileSize(client.recordingPath());
    });
    const struct {
        const char* name;
        Junk junk;
        std::uint64_t roomAboveMargin; // 0: an empty disk
    } cases[] = {
        {"random bytes", Junk::Random, 0},
        {"never an FEND", Junk::NoFend, 0},
        {"random bytes, the disk nearly full", Junk::Random, 3'000'000},
    };
    int connection = 0;
    for (const auto& c : cases) {
        // For the nearly-full case, only margin plus 3 MB stays free. The junk that comes before
        // the message, up to about 10 MB, would cross the margin if it were all written.
        seen = {};
        if (c.roomAboveMargin > 0)
            std::ofstream(disk + "/filler", std::ios::binary)
                << std::string(FreeBytes(disk) - margin - c.roomAboveMargin, 'x');
        // A new minute for each case gives each connection its own recording name.
        now = now.addSecs(60);
        Connect();
        QTcpSocket* peer = server.peer(++connection);
        ASSERT_NE(peer, nullptr);
        constexpr qint64 kPiece = 1'000'000;
        qint64 sent = 0;
        // On until 2 MB after the message (or far past where it was due).
        while ((seen.junkAt < 0 || sent < seen.junkAt + 2 * kPiece) && sent < 60 * kPiece) {
            Server::Send(peer, ardune::testing::JunkBytes(kPiece, c.junk));
            sent += kPiece;
            ASSERT_TRUE(WaitBytes(sent, kBulkWaitMs)) << c.name;
            ASSERT_GE(FreeBytes(disk), margin) << c.name << " after " << sent;
        }
        ASSERT_GE(seen.junkAt, 0) << c.name << ": no message in " << sent << " bytes";
        // The message must come within the junk limit of the last valid frame, whatever valid
        // frames the random bytes happen to contain.
        EXPECT_LE(seen.junkAt - seen.validAtJunk, KissClient::kJunkLimit) << c.name;
        if (seen.validSinceJunk)
            EXPECT_EQ(seen.growthUntilValid, 0u) << c.name;
        else
            EXPECT_EQ(FileSize(client.recordingPath()), seen.recordedAtJunk) << c.name;
        // With no FEND ever, no frame ends, so the message comes exactly at the limit, no frame is
        // counted, and no recording file is ever created.
        if (c.junk == Junk::NoFend) {
            EXPECT_EQ(seen.junkAt, KissClient::kJunkLimit) << c.name;
            EXPECT_EQ(client.frameCount(), 0) << c.name;
            EXPECT_FALSE(std::filesystem::exists(client.recordingPath().toStdString())) << c.name;
        }
        // The nearly-full case must end with recording stopped for disk space. The filler is then
        // removed so the next case starts with an empty disk.
        if (c.roomAboveMargin > 0) {
            EXPECT_TRUE(client.recordingError().startsWith(QStringLiteral("disk nearly full")))
                << c.name << ": " << client.recordingError().toStdString();
            std::filesystem::remove(disk + "/filler");
        }
        client.Disconnect();
        EXPECT_GE(FreeBytes(disk), margin) << c.name;
    }
}

} // namespace
