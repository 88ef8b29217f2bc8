// SPDX-License-Identifier: MIT
// Runs the built ardune-decode --connect against a server in this process.
#include "core/disk_budget.h"
#include "core/kiss_framer.h"
#include "core/kiss_reader.h"
#include "output/text_exports.h"
#include "tests/support/builder_csv.h"
#include "tests/support/capture_writer.h"
#include "tests/support/junk_bytes.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/resetting_kiss_server.h"
#include "tests/support/run_program.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using ardune::testing::BuilderCsv;
using Bytes = std::vector<std::uint8_t>;

// A KISS server on a free loopback port: each connection gets `bytes`, then
// `later` once SendLater was called, then stays open until the client goes.
class Server {
public:
    // Makes the listening socket before the thread starts, so a client may connect as soon as the
    // constructor returns. The thread accepts exactly one connection; a second client is never
    // served.
    explicit Server(Bytes bytes, Bytes later = {}) : bytes_(std::move(bytes)), later_(std::move(later))
    {
        fd_ = ardune::test::ListenOnLoopback(port_);
        thread_ = std::thread([this] {
            // A failed accept, as when the destructor has already shut the listener down, ends the
            // thread without sending anything.
            const int peer = ::accept(fd_, nullptr, nullptr);
            if (peer < 0)
                return;
            Send(peer, bytes_);
            // With no `later` bytes the thread never waits on go_, so it goes straight to draining
            // the connection.
            if (!later_.empty()) {
                std::unique_lock lock(mutex_);
                // The predicate covers both a spurious wakeup and a SendLater that ran before the
                // wait began, when the notification was already gone.
                go_.wait(lock, [this] { return sendLater_; });
                // Unlocked before sending, so a SendLater from the test thread is not held up
                // while the later bytes go out.
                lock.unlock();
                Send(peer, later_);
            }
            // Reads and discards until the client closes its end (recv gives 0) or fails.
            // Meanwhile the connection stays open, so the program never sees the stream end just
            // because the server has nothing left to send.
            char sink[256];
            while (::recv(peer, sink, sizeof sink, 0) > 0) {
            }
            ::close(peer);
        });
    }
    // Order matters. SendLater releases a thread still waiting on go_. Shutting the listener down
    // makes a pending accept return. Only then can join finish. join also waits for the client to
    // close, so the program must be gone before a Server leaves scope.
    ~Server()
    {
        SendLater();
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    // Valid once the constructor has run; port_ is the port the listener was given.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The flag is set under the mutex so the waiting thread's predicate cannot miss it. Calling
    // this more than once, or with no later bytes, does nothing further.
    void SendLater()
    {
        const std::lock_guard lock(mutex_);
        sendLater_ = true;
        go_.notify_all();
    }

private:
    // Sends at most 100 bytes per call: a 263-byte frame goes out as 100, 100 and 63. A partial
    // write advances `sent` by what was taken. MSG_NOSIGNAL keeps a client that has gone from
    // raising SIGPIPE in the test process; a failed or zero send simply stops.
    static void Send(int peer, const Bytes& bytes)
    {
        for (std::size_t sent = 0; sent < bytes.size();) { // in small pieces, as a TNC does
            const std::size_t n = std::min<std::size_t>(100, bytes.size() - sent);
            const ssize_t w = ::send(peer, bytes.data() + sent, n, MSG_NOSIGNAL);
            if (w <= 0)
                break;
            sent += static_cast<std::size_t>(w);
        }
    }

    // Sent at once on connection.
    Bytes bytes_;
    // Sent only after SendLater, on the same connection.
    Bytes later_;
    std::mutex mutex_;
    std::condition_variable go_;
    // Guarded by mutex_ and read only through go_'s wait predicate.
    bool sendLater_ = false;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The program runs with scratch as its working folder and everything it reads or writes lives in
// dir. RecordingAfterAFullDiskStartsANewFile reads the running program's stderr.txt from scratch.
class ArduneDecodeLive : public ::testing::Test {
protected:
    ardune::testing::ProgramResult Run(std::vector<std::string> args)
    {
        // Blocks until the program exits, so any Server it talks to must already be sending.
        return ardune::testing::RunProgram(ARDUNE_DECODE, args, scratch.path().string());
    }
    // Runs until `done` holds (30 s at most), then ends the program as
    // SIGTERM does: for floods that a sanitizer's build takes long over.
    ardune::testing::ProgramResult RunUntil(std::vector<std::string> args, const std::function<bool()>& done);
    // Channel 54 counts 0, 1, 2…; channel 0 holds i modulo 256. Reception times step a second from
    // 14:05:10 and wrap every 50 records: record 49 is 14:05:59 and record 50 is back at 14:05:10.
    // Every other field keeps its default.
    static ardune::capture::CaptureWriter Capture(int frames)
    {
        ardune::capture::CaptureWriter capture;
        ardune::capture::TelemetryFields fields;
        for (int i = 0; i < frames; ++i) {
            fields.raw[54] = i;
            fields.raw[0] = i % 256;
            capture.Timestamp("2026-03-01 14:05:" + std::to_string(10 + i % 50)).Telemetry(fields);
        }
        return capture;
    }

    ardune::testing::TempDir dir;
    ardune::testing::TempDir scratch;
};

// Polls `done` every 20 ms for up to 30 s (a sanitizer's build is slow).
bool WaitFor(const std::function<bool()>& done)
{
    // 1500 polls of 20 ms is 30 s. The final call counts a condition that came true during the
    // last sleep; the result is false only if it never held.
    for (int i = 0; i < 1500 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// StartProgram returns at once. The wait's result is ignored, so SIGTERM is sent whether or not
// `done` ever held, and FinishProgram then collects the exit status and the captured output.
ardune::testing::ProgramResult ArduneDecodeLive::RunUntil(std::vector<std::string> args,
                                                          const std::function<bool()>& done)
{
    const pid_t pid = ardune::testing::StartProgram(ARDUNE_DECODE, args, scratch.path().string());
    WaitFor(done);
    ::kill(pid, SIGTERM);
    return ardune::testing::FinishProgram(pid, scratch.path().string());
}

TEST_F(ArduneDecodeLive, CsvAndRecordingOfWhatArrives)
{
    const ardune::capture::CaptureWriter capture = Capture(40);
    capture.Save(dir.File("sent.kss"));
    // No --for limit is too short for 40 frames: the run lasts 1.5 s and the CSV must hold every
    // record, matching the CSV built from the same capture read as a file.
    Server server(capture.bytes());
    const auto result = Run({"--connect", server.Address(), "--record", dir.File("rec.kss"), "--csv",
                             dir.File("live.csv"), "--for", "1.5", "--decimal-separator", "."});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::ifstream in(dir.File("live.csv"), std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(csv, BuilderCsv({dir.File("sent.kss")}, '.'));
    // Every frame had its timestamp: the recording is the capture sent.
    std::ifstream rec(dir.File("rec.kss"), std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(rec)), {}), capture.bytes());
    EXPECT_NE(result.err.find("connected to " + server.Address()), std::string::npos) << result.err;
}

TEST_F(ArduneDecodeLive, MoreThanAThousandRecordsAndCsvOnStandardOutput)
{
    const ardune::capture::CaptureWriter capture = Capture(1200);
    Server server(capture.bytes());
    // 1200 records must give 1201 lines, the header and every record: standard output gets all of
    // them from a live connection.
    const auto result = Run({"--connect", server.Address(), "--csv", "-", "--for", "2", "--decimal-separator", "."});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1201);
}

TEST_F(ArduneDecodeLive, JsonLinesAndPointsTaggedWithTheServer)
{
    // 40 records, about one in each second of their reception times; then
    // five in one second.
    ardune::capture::CaptureWriter capture = Capture(40);
    ardune::capture::TelemetryFields fields;
    for (int i = 0; i < 5; ++i)
        capture.Timestamp("2026-03-01 15:00:00").Telemetry(fields);
    Server influxServer(capture.bytes());
    // 40 records plus the 5 that share 15:00:00 give one point each, 45 lines.
    const auto influx = Run({"--connect", influxServer.Address(), "--format", "influx", "--for", "1.5"});
    EXPECT_EQ(influx.exitCode, 0) << influx.err;
    EXPECT_EQ(std::count(influx.out.begin(), influx.out.end(), '\n'), 45);
    // Without --source-tag the file tag is the server's address.
    EXPECT_TRUE(influx.out.starts_with("ardune,file=" + influxServer.Address() + ",source=ARDUNE cpu_current=0,"))
        << influx.out.substr(0, 100);
    Server namedServer(capture.bytes());
    const auto named =
        Run({"--connect", namedServer.Address(), "--format", "influx", "--source-tag", "roof TNC", "--for", "1"});
    // The blank in the tag value is escaped with a backslash, as InfluxDB line protocol requires.
    EXPECT_TRUE(named.out.starts_with("ardune,file=roof\\ TNC,source=ARDUNE cpu_current=0,"))
        << named.out.substr(0, 100);
    // The k-th record of that second ends in digit k, so the five points keep distinct times.
    for (int k = 0; k < 5; ++k) // 2026-03-01 15:00:00 UTC and the position within that second
        EXPECT_NE(influx.out.find(" 177237720000000000" + std::to_string(k) + "\n"), std::string::npos) << k;

    Server jsonServer(capture.bytes());
    // "--out -" sends the JSON Lines to standard output; 45 lines as for the points.
    const auto json = Run({"--connect", jsonServer.Address(), "--out", "-", "--format", "jsonl", "--for", "1.5"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 45);
    EXPECT_TRUE(
        json.out.starts_with(R"({"record":1,"rx_time":"2026-03-01 14:05:10","rx_time_iso":"2026-03-01T14:05:10Z",)"))
        << json.out.substr(0, 100);
}

TEST_F(ArduneDecodeLive, JsonLinesNameChannelsOutOfLimits)
{
    // With red high at 37.5 only the values 38 and 39 are above it, so exactly two records must
    // carry the member. The pattern ends in "}}", closing both the limits object and the record.
    const ardune::capture::CaptureWriter capture = Capture(40); // channel 54 counts 0 to 39
    std::ofstream(dir.File("limits.conf")) << "54 - - - 37.5\n";
    Server server(capture.bytes());
    const auto json =
        Run({"--connect", server.Address(), "--format", "jsonl", "--limits", dir.File("limits.conf"), "--for", "1.5"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::string marked = R"(,"limits":{"long_duration_counter":"red_high"}})";
    std::size_t count = 0;
    for (std::size_t at = json.out.find(marked); at != std::string::npos; at = json.out.find(marked, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << json.out.substr(0, 100);
    // The counter itself appears as a plain whole number, unchanged by the check.
    EXPECT_NE(json.out.find(R"("long_duration_counter":38,)"), std::string::npos);
}

// The record before is the one received before.
TEST_F(ArduneDecodeLive, DerivedChannelsOfWhatArrives)
{
    const ardune::capture::CaptureWriter capture = Capture(40); // channel 54 counts 0 to 39
    std::ofstream(dir.File("derived.conf")) << "d1 \"Step\" - c54 - p54\n";
    Server jsonServer(capture.bytes());
    // The first record has no record received before it, so step is null. Each of the other 39 is
    // one count above the one before, and every one of them must give step 1.
    const auto json = Run({"--connect", jsonServer.Address(), "--format", "jsonl", "--derived",
                           dir.File("derived.conf"), "--for", "1.5"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 40);
    EXPECT_NE(json.out.find(R"("long_duration_counter":0,)"), std::string::npos);
    EXPECT_NE(json.out.find(R"(,"step":null})"), std::string::npos);
    std::size_t steps = 0;
    for (std::size_t at = json.out.find(R"(,"step":1})"); at != std::string::npos;
         at = json.out.find(R"(,"step":1})", at + 1))
        ++steps;
    EXPECT_EQ(steps, 39u);
    Server csvServer(capture.bytes());
    const auto csv = Run({"--connect", csvServer.Address(), "--csv", "-", "--derived", dir.File("derived.conf"),
                          "--derived-columns", "--decimal-separator", ".", "--for", "1.5"});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    // With --derived-columns the CSV header gets a Step column, and lines end in CRLF.
    EXPECT_NE(csv.out.find(";Step;\r\n"), std::string::npos) << csv.out.substr(0, 100);
    // 41 lines: the header and the 40 records.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 41);
}

TEST_F(ArduneDecodeLive, TermSignalEndsWithFilesWhole)
{
    const ardune::capture::CaptureWriter capture = Capture(10);
    Server server(capture.bytes());
    const std::string csvPath = dir.File("live.csv");
    // Forked and exec'd directly rather than through Run, because Run waits for the end and this
    // program has no --for. If exec fails, the child exits with 127.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string program = ARDUNE_DECODE;
        const std::string address = server.Address();
        const std::string rec = dir.File("rec.kss");
        ::execl(program.c_str(), program.c_str(), "--connect", address.c_str(), "--record", rec.c_str(), "--csv",
                csvPath.c_str(), "--decimal-separator", ".", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string csv;
    // Polls every 50 ms for up to 5 s until the header and all 10 records are on disk. The file
    // must grow while the program still runs, before any signal.
    for (int i = 0; i < 100 && std::count(csv.begin(), csv.end(), '\n') < 11; ++i) { // flushed as they arrive
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(csvPath, std::ios::binary);
        csv.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // SIGTERM must lead to a normal exit with status 0, not a death by signal. The recording must
    // then decode to the same CSV as the capture sent.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    capture.Save(dir.File("sent.kss"));
    EXPECT_EQ(BuilderCsv({dir.File("rec.kss")}, '.'), BuilderCsv({dir.File("sent.kss")}, '.'));
}

TEST_F(ArduneDecodeLive, Usage)
{
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--connect", "localhost"}, "--connect needs HOST:PORT"},
        {{"--connect", "localhost:0"}, "--connect needs HOST:PORT"},
        {{"--connect", "localhost:8001", "a.kss"}, "--connect reads no files"},
        {{"--connect", "localhost:8001", "--frames"}, "cannot be combined"},
        {{"--connect", "localhost:8001", "--for", "x"}, "--for needs a number"},
        {{"--connect", "localhost:8001", "--for", "-1"}, "--for needs a number"},
        {{"--record", "r.kss", "a.kss"}, "need --connect"},
        {{"--connect"}, "--connect needs HOST:PORT"},
        {{"--connect", "localhost:8001", "--format", "jsonl", "--csv", "x.csv"}, "--out PATH"},
    };
    // Each case must be refused as a usage error, status 2, with its own message.
    for (const auto& c : cases) {
        const auto result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.args[0];
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

// Said once, not once per frame, with the folder and the system's reason.
TEST_F(ArduneDecodeLive, UnwritableRecordingIsReportedOnceAndDecodingGoesOn)
{
    const ardune::capture::CaptureWriter capture = Capture(30);
    Server server(capture.bytes());
    // /proc does not let the folder be made. Decoding goes on: 31 lines on standard output, the
    // header and 30 records. The status of 1 marks the recording's failure.
    const auto result =
        Run({"--connect", server.Address(), "--record", "/proc/no/rec.kss", "--for", "1", "--decimal-separator", "."});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 31);
    const std::string said =
        "not recording: cannot create the folder /proc/no (" + ardune::test::SystemReason(ENOENT) + ")";
    // Searching again from one past the first finding proves the message came exactly once.
    const std::size_t first = result.err.find(said);
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(said, first + 1), std::string::npos) << result.err;
}

// A server that sends and resets at once, connection after connection:
// every record sent is decoded.
TEST_F(ArduneDecodeLive, ServerThatResetsAfterSendingLosesNothing)
{
    const ardune::capture::CaptureWriter capture = Capture(40);
    // 4.5 s leaves room for both connections. Each connection's 40 records are decoded, under a
    // single header: 1 + 2 × 40 lines.
    ardune::testing::ResettingKissServer server(capture.bytes(), 2); // the second after the 3 s retry
    const auto result = Run({"--connect", "127.0.0.1:" + std::to_string(server.port()), "--for", "4.5"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1 + 2 * 40) << result.err;
}

// A refused connection and one that gets no answer are told apart from a lost
// one; ARDUNE_TEST_CONNECT_TIMEOUT shortens the wait for tests.
TEST_F(ArduneDecodeLive, ConnectionsThatNeverCameAreSaidSo)
{
    // Bound to port 0, since sin_port is value-initialised, so the system picks a free port and
    // getsockname reads it back.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Bound but not yet listening, so a connection is refused outright.
    const auto refused = Run({"--connect", where, "--for", "0.5"}); // bound, not listening
    EXPECT_NE(refused.err.find("could not connect to " + where + ": " + ardune::test::SystemReason(ECONNREFUSED) +
                               "; retrying in 3 s"),
              std::string::npos)
        << refused.err;

    // A backlog of 0. Non-blocking sockets make each connect return at once instead of waiting for
    // its handshake.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers; // a full listen queue: handshakes get no answer
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Lets the fillers' handshakes settle before the program tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::setenv("ARDUNE_TEST_CONNECT_TIMEOUT", "0.3", 1);
    const auto silent = Run({"--connect", where, "--for", "0.8"});
    ::unsetenv("ARDUNE_TEST_CONNECT_TIMEOUT");
    EXPECT_NE(silent.err.find("could not connect to " + where + ": no answer within 0.3 s; retrying in 3 s"),
              std::string::npos)
        << silent.err;
    // The fillers and the listener are closed only after the silent run, so the queue stays full
    // throughout it.
    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
}

// Reception and recording go on when the CSV cannot be written; the failure
// is said once, and the exit status says an output failed.
// A live CSV replaces a link planted at its name (the link's target keeps its
// bytes), and a reader that goes away from standard output ends the run
// quietly, by SIGPIPE, as it ends a batch of files.
TEST_F(ArduneDecodeLive, OutputsNeitherFollowALinkNorComplainOfAClosedPipe)
{
    const ardune::capture::CaptureWriter capture = Capture(1200);
    {
        Server server(capture.bytes());
        std::ofstream(dir.File("target")) << "keep";
        // A link named live.csv points at a file holding "keep". After the run live.csv must no
        // longer be a link, and the target must still hold its four bytes.
        std::filesystem::create_symlink(dir.File("target"), dir.File("live.csv"));
        const auto result = Run({"--connect", server.Address(), "--csv", dir.File("live.csv"), "--for", "1"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(std::filesystem::is_symlink(dir.File("live.csv")));
        std::ifstream target(dir.File("target"));
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(target)), {}), "keep");
    }
    Server server(capture.bytes());
    // head -1 exits after one line and the program's next write gets SIGPIPE. --for 20 ensures the
    // run is ended by the pipe, not by the timer. PIPESTATUS[0] is the program's status, 141 (128
    // + SIGPIPE's 13), echoed to standard error so piped.err carries it.
    const auto piped = ardune::testing::RunProgram(
        "/bin/bash",
        {"-c", std::string("'") + ARDUNE_DECODE + "' --connect " + server.Address() +
                   " --csv - --for 20 | head -1 >/dev/null; echo \"status ${PIPESTATUS[0]}\" >&2"},
        scratch.path().string());
    EXPECT_EQ(piped.err.substr(piped.err.find("status")), "status 141\n") << piped.err;
    EXPECT_EQ(piped.err.find("Broken pipe"), std::string::npos) << piped.err;
}

TEST_F(ArduneDecodeLive, CsvThatCannotBeWrittenFailsAlone)
{
    const ardune::capture::CaptureWriter capture = Capture(30);
    Server server(capture.bytes());
    // Every write to /dev/full fails with ENOSPC. The status is 3, the failure is said once (first
    // and last findings coincide), and the recording still holds every byte sent.
    const auto result =
        Run({"--connect", server.Address(), "--record", dir.File("rec.kss"), "--csv", "/dev/full", "--for", "1.5"});
    EXPECT_EQ(result.exitCode, 3);
    const std::string failure =
        "ardune-decode: could not write /dev/full: " + ardune::test::SystemReason(ENOSPC) + "\n";
    EXPECT_NE(result.err.find(failure), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(failure), result.err.rfind(failure)) << result.err;
    std::ifstream rec(dir.File("rec.kss"), std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(rec)), {}), capture.bytes());
}

// A CSV whose folder is missing at first is written once it is there: the
// failure and the recovery are each said once.
TEST_F(ArduneDecodeLive, CsvWrittenAgainOnceItCanBe)
{
    const ardune::capture::CaptureWriter first = Capture(5);
    const ardune::capture::CaptureWriter later = Capture(3);
    // The first five records arrive while the CSV's folder is missing. The three later ones are
    // held back until SendLater.
    Server server(first.bytes(), later.bytes());
    const std::string csvPath = dir.File("later/live.csv");
    const std::string rec = dir.File("rec.kss");
    ardune::testing::ProgramResult result;
    // Run blocks, so it runs on its own thread while this one changes the folder and releases the
    // later bytes.
    std::thread run([&] {
        result = Run({"--connect", server.Address(), "--record", rec, "--csv", csvPath, "--for", "2",
                      "--decimal-separator", "."});
    });
    // Waits up to 2 s for the recording to hold the first capture. That proves those five records
    // were received before the folder exists, so the recovery note counts exactly five.
    for (int i = 0;
         i < 100 && (!std::filesystem::exists(rec) || std::filesystem::file_size(rec) < first.bytes().size()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::filesystem::create_directory(dir.File("later"));
    server.SendLater();
    run.join();
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err.find("cannot write"), std::string::npos) << result.err;
    const std::string failure =
        "ardune-decode: could not write " + csvPath + ": " + ardune::test::SystemReason(ENOENT) + "\n";
    const std::string recovery = "ardune-decode: writing " + csvPath + " again; 5 records were not written\n";
    EXPECT_NE(result.err.find(failure), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(failure), result.err.rfind(failure)) << result.err;
    // The recovery is said once, after the failure. The CSV then holds the header and only the
    // three later records.
    EXPECT_GT(result.err.find(recovery), result.err.find(failure)) << result.err;
    EXPECT_EQ(result.err.find(recovery), result.err.rfind(recovery)) << result.err;
    later.Save(dir.File("later.kss"));
    std::ifstream in(csvPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), BuilderCsv({dir.File("later.kss")}, '.'));
}

// A file that is missing or unreadable gives an empty string. That lets WaitFor poll files the
// program has not made yet.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each search resumes one past the last finding, so overlapping occurrences count: "aa" is found 3
// times in "aaaa".
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Collects each frame the framer hands over as its own byte vector, in order. The first argument
// is ignored.
struct Frames final : ardune::FrameSink {
    void OnFrame(std::uint64_t, std::span<const std::uint8_t> frame) override
    {
        all.emplace_back(frame.begin(), frame.end());
    }
    std::vector<Bytes> all;
};

// The pieces that FENDs close within the first `limit` bytes of `sent`.
struct JunkBefore {
    std::size_t bytes = 0; // their bytes and FENDs
    long telemetry = 0;    // those of a telemetry frame's length
};
// Each 0xC0 (FEND) closes the piece since the previous one; empty pieces between adjacent FENDs
// are skipped. Bytes after the last FEND below `limit` are not counted. Example: C0 41 42 C0 C0 43
// with limit 6 gives bytes 3 (two bytes and their FEND) and telemetry 0.
JunkBefore PiecesBefore(const Bytes& sent, std::size_t limit)
{
    JunkBefore before;
    std::size_t start = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        if (sent[i] != 0xC0)
            continue;
        if (const std::size_t length = i - start; length > 0) {
            before.bytes += length + 1;
            before.telemetry += length == 263;
        }
        start = i + 1;
    }
    return before;
}

// A server that sends 12 MB that hold no valid frame, with FENDs or without,
// then a capture: the message comes at 10 MB, what came after it is not
// recorded, the capture after it is decoded and recorded; on a disk with
// little room the recording stops above the margin.
TEST_F(ArduneDecodeLive, JunkIsSaidAtTenMegabytesAndNotRecordedAfter)
{
    using ardune::testing::Junk;
    const std::string disk = dir.File("disk");
    // The disk needs a tmpfs mount; without one the whole test is skipped. margin is the free
    // space below which the program is expected to stop writing.
    const ardune::testing::Tmpfs tmpfs(disk, "size=64m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::uint64_t margin = ardune::StopWritingBelow(ardune::StatvfsFreeSpace(disk)->totalBytes);
    const ardune::capture::CaptureWriter capture = Capture(5);
    capture.Save(dir.File("sent.kss"));
    constexpr std::size_t kLimit = 10'000'000;
    const struct {
        const char* name;
        Junk junk;
        std::uint64_t roomAboveMargin; // 0: an empty disk
    } cases[] = {
        {"FENDs, no valid frame", Junk::NoFrame, 0},
        {"no FEND", Junk::NoFend, 0},
        {"FENDs, the disk nearly full", Junk::NoFrame, 3'000'000},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string rec = disk + "/rec" + std::to_string(++n) + ".kss";
        // The filler leaves roomAboveMargin bytes free above the margin. Each case makes its own
        // recording file.
        if (c.roomAboveMargin > 0)
            std::ofstream(disk + "/filler", std::ios::binary)
                << std::string(ardune::StatvfsFreeSpace(disk)->freeBytes - margin - c.roomAboveMargin, 'x');
        // 12 MB of junk, 2 MB past the point where the message is due, then the five-record
        // capture.
        Bytes sent = ardune::testing::JunkBytes(kLimit + 2'000'000, c.junk);
        sent.insert(sent.end(), capture.bytes().begin(), capture.bytes().end());
        Server server(sent);
        // Removed so the wait below cannot be satisfied by the previous case's CSV.
        std::filesystem::remove(dir.File("live.csv")); // the last case's
        const std::string capturedCsv = BuilderCsv({dir.File("sent.kss")}, '.');
        // The capture's records without the header, as they must end the live CSV.
        const std::string capturedLines = capturedCsv.substr(capturedCsv.find('\n') + 1);
        // No --for. The run is ended by SIGTERM once the capture's records close the CSV, or after
        // 30 s.
        const auto result = RunUntil(
            {"--connect", server.Address(), "--record", rec, "--csv", dir.File("live.csv"), "--decimal-separator", "."},
            [&] { return ReadText(dir.File("live.csv")).ends_with(capturedLines); });
        const std::string said = "receiving no frames: is this a KISS server?";
        EXPECT_EQ(Occurrences(result.err, said), 1u) << c.name << ": " << result.err;
        // What came before the message is decoded as ever (a piece of 263
        // bytes is a telemetry record), nothing after it; then the capture.
        const JunkBefore before = PiecesBefore(sent, kLimit);
        const std::string csv = ReadText(dir.File("live.csv"));
        EXPECT_TRUE(csv.ends_with(capturedLines)) << c.name;
        // The header, one record per 263-byte piece cut before 10 MB, and the capture's five.
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + before.telemetry + 5) << c.name;
        // Whatever the case, the program's writing never takes free space below the margin.
        EXPECT_GE(ardune::StatvfsFreeSpace(disk)->freeBytes, margin) << c.name;
        // On the nearly full disk only the message is checked. The filler is removed and the
        // recording checks are skipped.
        if (c.roomAboveMargin > 0) {
            EXPECT_NE(result.err.find("not recording: disk nearly full (" + disk), std::string::npos) << result.err;
            std::filesystem::remove(disk + "/filler");
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        // The recording: the junk frames cut before the 10 MB (each with the
        // program's stamp), then the capture.
        Frames recorded;
        const std::string bytes = ReadText(rec);
        // The recording is framed again the same way as the capture, so the two can be compared
        // frame by frame.
        ardune::KissFramer().Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                  recorded);
        Frames wanted;
        ardune::KissFramer().Feed(capture.bytes(), wanted);
        ASSERT_GE(recorded.all.size(), wanted.all.size()) << c.name;
        // The last frames recorded must be the capture's own.
        const std::vector<Bytes> tail(recorded.all.end() - static_cast<std::ptrdiff_t>(wanted.all.size()),
                                      recorded.all.end());
        EXPECT_EQ(tail, wanted.all) << c.name;
        std::size_t junk = 0;
        // Frames before that tail whose first byte is not 9 are summed, each with one FEND. The
        // sum must equal exactly what PiecesBefore found below 10 MB: nothing cut after the
        // message was recorded.
        for (std::size_t i = 0; i + wanted.all.size() < recorded.all.size(); ++i)
            if (recorded.all[i][0] != 9)
                junk += recorded.all[i].size() + 1; // and its FEND
        EXPECT_EQ(junk, before.bytes) << c.name << ": every piece cut before the message, none after";
        EXPECT_LE(junk, kLimit) << c.name;
    }
}

// A fixed --record name is never written through a link planted there nor
// into a file that is there: the recording steps aside and says so.
TEST_F(ArduneDecodeLive, RecordingStepsAsideFromWhatIsThere)
{
    const ardune::capture::CaptureWriter capture = Capture(5);
    // A link named rec.kss points at a file of our own. The recording must leave it unchanged,
    // write rec-2.kss instead and say so.
    std::ofstream(dir.File("victim")) << "not ours";
    std::filesystem::create_symlink(dir.File("victim"), dir.File("rec.kss"));
    Server server(capture.bytes());
    const auto result = Run({"--connect", server.Address(), "--record", dir.File("rec.kss"), "--for", "1"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadText(dir.File("victim")), "not ours");
    const std::string rec = ReadText(dir.File("rec-2.kss"));
    EXPECT_EQ(Bytes(rec.begin(), rec.end()), capture.bytes());
    EXPECT_NE(result.err.find(dir.File("rec.kss") + " exists; recording to " + dir.File("rec-2.kss")),
              std::string::npos)
        << result.err;
}

// After a full disk, a fixed --record name goes on in a new file beside it,
// as the viewer's recordings do; the first stays whole.
TEST_F(ArduneDecodeLive, RecordingAfterAFullDiskStartsANewFile)
{
    const std::string disk = dir.File("disk");
    const ardune::testing::Tmpfs tmpfs(disk, "size=8m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const ardune::capture::CaptureWriter first = Capture(5);
    const ardune::capture::CaptureWriter later = Capture(3);
    Server server(first.bytes(), later.bytes());
    const std::string rec = disk + "/rec.kss";
    // Runs without --for, so it lasts until the SIGTERM below. Its standard error is read from
    // scratch while it runs.
    const pid_t pid = ardune::testing::StartProgram(ARDUNE_DECODE, {"--connect", server.Address(), "--record", rec},
                                                    scratch.path().string());
    const std::string err = scratch.path().string() + "/stderr.txt";
    // The first capture must be whole on disk before the disk is filled.
    EXPECT_TRUE(WaitFor([&] { return ReadText(rec).size() == first.bytes().size(); }));
    // Leaves about 100 000 bytes free, so the next writing check finds the disk nearly full.
    std::ofstream(disk + "/filler", std::ios::binary)
        << std::string(ardune::StatvfsFreeSpace(disk)->freeBytes - 100'000, 'x');
    EXPECT_TRUE(WaitFor([&] { return ReadText(err).find("not recording: disk nearly full") != std::string::npos; }));
    std::filesystem::remove(disk + "/filler");
    // The pattern ends at rec itself, so the rec-2.kss message is not among the two findings it
    // waits for.
    EXPECT_TRUE(WaitFor([&] { return Occurrences(ReadText(err), ", recording to " + rec + "\n") == 2; }));
    // Only after the recording has resumed are the later bytes released; they must all land in
    // rec-2.kss.
    server.SendLater();
    EXPECT_TRUE(WaitFor([&] { return ReadText(disk + "/rec-2.kss").size() == later.bytes().size(); }));
    ::kill(pid, SIGTERM);
    const auto result = ardune::testing::FinishProgram(pid, scratch.path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string one = ReadText(rec);
    const std::string two = ReadText(disk + "/rec-2.kss");
    // rec.kss keeps exactly the first capture, and the new file exactly the later one.
    EXPECT_EQ(Bytes(one.begin(), one.end()), first.bytes());
    EXPECT_EQ(Bytes(two.begin(), two.end()), later.bytes());
    EXPECT_NE(result.err.find(rec + " exists; recording to " + disk + "/rec-2.kss"), std::string::npos) << result.err;
}

// A CSV whose disk comes near its margin stops there, said once with the
// free space; reception goes on and the exit status says an output failed.
TEST_F(ArduneDecodeLive, CsvStopsAboveTheMargin)
{
    const std::string disk = dir.File("disk");
    const ardune::testing::Tmpfs tmpfs(disk, "size=8m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?)";
    const std::uint64_t margin = ardune::StopWritingBelow(ardune::StatvfsFreeSpace(disk)->totalBytes);
    // Leaves 50 000 bytes above the margin, far less than 600 records' CSV needs.
    std::ofstream(disk + "/filler", std::ios::binary)
        << std::string(ardune::StatvfsFreeSpace(disk)->freeBytes - margin - 50'000, 'x');
    const ardune::capture::CaptureWriter capture = Capture(600);
    Server server(capture.bytes());
    const std::string csv = disk + "/live.csv";
    const auto result = Run({"--connect", server.Address(), "--csv", csv, "--for", "1.5"});
    // Reception goes on, but the status 3 says an output failed. The message appears once, and
    // free space stays at or above the margin.
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(Occurrences(result.err, "ardune-decode: could not write " + csv + ": disk nearly full ("), 1u)
        << result.err;
    EXPECT_GE(ardune::StatvfsFreeSpace(disk)->freeBytes, margin);
    const std::string written = ReadText(csv);
    ASSERT_FALSE(written.empty());
    // The file ends on a whole line. Fewer than 601 lines, the header and all 600 records, proves
    // writing stopped.
    EXPECT_EQ(written.back(), '\n') << "whole lines only";
    EXPECT_LT(std::count(written.begin(), written.end(), '\n'), 601);
}

} // namespace
