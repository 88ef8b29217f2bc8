// SPDX-License-Identifier: MIT
#include "live/live_names.h"

#include <gtest/gtest.h>

namespace {

using namespace ardune::live;

// The expected names follow host_port_YYYYMMDD_HHMMSS.kss. Case and hyphens in the host are kept,
// and every other character becomes one hyphen: "::1" gives "--1". The two-byte UTF-8 "ä" also
// becomes a single hyphen, so the replacement works per character, not per byte.
TEST(LiveNames, RecordingFileName)
{
    // The 567 milliseconds appear in no expected name, because the file name stops at whole
    // seconds.
    const QDateTime utc(QDate(2026, 5, 1), QTime(12, 3, 4, 567), Qt::UTC);
    const struct {
        const char* host;
        quint16 port;
        const char* name;
    } cases[] = {
        {"192.168.1.5", 8001, "192-168-1-5_8001_20260501_120304.kss"},
        {"localhost", 8100, "localhost_8100_20260501_120304.kss"},
        {"Station-7.example", 1, "Station-7-example_1_20260501_120304.kss"},
        {"::1", 8001, "--1_8001_20260501_120304.kss"},
        {"../etc/x y", 8001, "---etc-x-y_8001_20260501_120304.kss"},
        {"h\u00e4st", 8001, "h-st_8001_20260501_120304.kss"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingFileName(QString::fromUtf8(c.host), c.port, utc), QString::fromUtf8(c.name)) << c.host;
    // A local time is named by its UTC time.
    const QDateTime local = utc.toOffsetFromUtc(2 * 3600);
    // The same instant shown at +02:00 reads 14:03:04, yet the name still carries 120304.
    EXPECT_EQ(RecordingFileName("a", 2, local), "a_2_20260501_120304.kss");
}

TEST(LiveNames, StampText)
{
    // Milliseconds are padded to three digits, so 5 prints as "005".
    EXPECT_EQ(StampText(QDateTime(QDate(2026, 5, 1), QTime(2, 3, 4, 5), Qt::UTC)), "2026-05-01 02:03:04.005 UTC");
    EXPECT_EQ(StampText(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)),
              "2026-12-31 23:59:59.999 UTC");
}

// Spaces around the host and the port are trimmed. The port must lie between 1 and 65535 and be
// all digits. An IPv6 host is accepted only inside brackets, so "::1:8001" is refused.
TEST(LiveNames, ParseHostPort)
{
    const struct {
        const char* text;
        const char* host; // nullptr: refused
        quint16 port;
    } cases[] = {
        {"localhost:8001", "localhost", 8001},
        {"192.168.1.5:8100", "192.168.1.5", 8100},
        {"[::1]:8001", "::1", 8001},
        {" tnc : 1 ", "tnc", 1},
        {"host:65535", "host", 65535},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host", nullptr, 0},
        {":8001", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:80x", nullptr, 0},
        {"::1:8001", nullptr, 0},
        {"host:-1", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseHostPort(QString::fromUtf8(c.text));
        if (!c.host) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        // ASSERT stops this case before parsed-> is dereferenced on an empty optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(parsed->port, c.port) << c.text;
    }
}

} // namespace
