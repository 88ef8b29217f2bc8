// SPDX-License-Identifier: MIT
// The limits' controller on its own, without a main window: the limits file,
// the events of the store, the Limits window and the alerts while live.
#include "tests/support/temp_dir.h"
#include "ui/limit_events_window.h"
#include "ui/limits_controller.h"
#include "ui/viewer_settings.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

using ardune::LimitsController;
using ardune::limits::State;

// Limits on the long duration counter (channel 54): yellow above 5, red above 10.
constexpr int kCounter = 54;

class LimitsAlone : public ::testing::Test {
protected:
    struct Note {
        QString summary, body;
    };

    LimitsAlone()
    {
        ardune::RememberRedNotifications(true);
        std::ofstream(dir.File("limits.conf"), std::ios::binary) << "54 - - 5 10\n";
        limits = std::make_unique<LimitsController>(
            state, [](int channel) { return QStringLiteral("Channel %1  ").arg(channel); }, &window);
        limits->setNotifier([this](const QString& summary, const QString& body) { notes.push_back({summary, body}); });
    }
    ~LimitsAlone() override { ardune::RememberRedNotifications(true); }

    // Adds a record whose counter is `value` to the store.
    void Add(double value)
    {
        ardune::TelemetryRecord& record = state.Records[static_cast<std::size_t>(*state.AddRecord())];
        record = {};
        record.Value[kCounter] = value;
        record.RxTime = "2026-12-13 10:00:" + std::to_string(10 + state.Count());
    }
    // Receives a record live: in the store, then fed as the session's next.
    void Receive(double value)
    {
        Add(value);
        limits->FeedNewest(++received);
    }
    void Open() { limits->OpenConfigured(dir.File("limits.conf")); }

    ardune::testing::TempDir dir;
    ardune::DecoderState state;
    QWidget window;
    std::unique_ptr<LimitsController> limits;
    std::vector<Note> notes;
    qint64 received = 0;
};

TEST_F(LimitsAlone, ReadsTheFileAndKeepsTheEventsOfTheStore)
{
    for (const double v : {1, 11, 3, 7})
        Add(v);
    QSignalSpy status(limits.get(), &LimitsController::status);
    QSignalSpy changed(limits.get(), &LimitsController::changed);
    Open();
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][0].toString().toStdString(),
              "limits of 1 channel from " + dir.File("limits.conf") + "; 1 channel out of limits");
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(limits->shownLimits(), nullptr);

    // The events as the records were read: red at 1, nominal at 2, yellow at 3.
    std::vector<std::size_t> at;
    std::vector<State> to;
    for (const auto& e : limits->events()) {
        at.push_back(e.record);
        to.push_back(e.to);
    }
    EXPECT_EQ(at, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(to, (std::vector<State>{State::RedHigh, State::Nominal, State::YellowHigh}));
    EXPECT_EQ(limits->OutOfLimitsSuffix(), "; 1 channel out of limits");

    // A load replaces the records.
    state.ClearRecords();
    Add(12);
    limits->RecordsChanged();
    ASSERT_EQ(limits->events().size(), 1u);
    EXPECT_EQ(limits->OutOfLimitsSuffix(), "; 1 channel out of limits (1 red)");
    EXPECT_TRUE(notes.empty()); // a load alerts nobody
}

TEST_F(LimitsAlone, LimitsWindowListsTheStoresRecordsAndAcknowledges)
{
    Open();
    for (const double v : {1, 11})
        Add(v);
    limits->RecordsChanged();
    QSignalSpy activated(limits.get(), &LimitsController::recordActivated);
    limits->ShowEventsWindow();
    ardune::LimitEventsWindow* events = limits->eventsWindow();
    ASSERT_NE(events, nullptr);
    EXPECT_TRUE(events->isVisible());
    ASSERT_EQ(events->rows().size(), 1);
    EXPECT_EQ(events->rows()[0].record, 2);
    EXPECT_EQ(events->rows()[0].caption, "Channel 54"); // trailing blanks dropped
    EXPECT_TRUE(events->rows()[0].stillOut);
    emit events->recordActivated(2, kCounter);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 2);

    limits->Acknowledge(kCounter);
    EXPECT_TRUE(limits->alerts().acknowledged(kCounter));
    EXPECT_TRUE(events->rows()[0].acknowledged);
    limits->Acknowledge(ardune::kChannelCount); // out of range: nothing
    EXPECT_TRUE(limits->alerts().acknowledged(kCounter));
}

TEST_F(LimitsAlone, LiveRecordsAlertOnceAndTheWindowFollowsTheStore)
{
    Open();
    state.KeepNewest = true;
    limits->StartLive();
    limits->setAlertDuration(std::chrono::milliseconds(10));
    limits->ShowEventsWindow();
    Receive(1);
    Receive(11);
    Receive(12);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].summary, "Red limit: Channel 54");
    EXPECT_EQ(notes[0].body, "Red high: 11, above 10 at 2026-12-13 10:00:12");
    limits->FeedNewest(received); // the same count again: not fed twice
    EXPECT_EQ(limits->events().size(), 1u);

    // The Limits window follows at the refresh; its rows number the store's records.
    limits->RefreshWindow();
    ASSERT_EQ(limits->eventsWindow()->rows().size(), 1);
    EXPECT_EQ(limits->eventsWindow()->rows()[0].record, 2);

    // "Notify on Red Limits" off: the one switch holds back every notification.
    limits->SetNotifyOnRed(false);
    EXPECT_FALSE(ardune::RememberedRedNotifications());
    Receive(3);
    Receive(11);
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(limits->events().size(), 3u);
    limits->SetNotifyOnRed(true);
    Receive(3);
    Receive(11);
    EXPECT_EQ(notes.size(), 2u);

    // A new session starts the events and the alerts over.
    state.ClearRecords();
    received = 0;
    limits->StartLive();
    EXPECT_TRUE(limits->events().empty());
    Receive(11);
    EXPECT_EQ(notes.size(), 3u);
}

// Limits read again while live that make a channel red alert it at the next
// record that is still red, once, as a red event would have.
TEST_F(LimitsAlone, LimitsReadAgainWhileLiveAlertWhatTheyMakeRed)
{
    Open();
    state.KeepNewest = true;
    limits->StartLive();
    limits->setAlertDuration(std::chrono::milliseconds(10));
    Receive(8);
    Receive(8);
    EXPECT_TRUE(notes.empty()); // yellow
    std::ofstream(dir.File("limits.conf"), std::ios::binary | std::ios::trunc) << "54 - - 5 7\n";
    Open();
    EXPECT_TRUE(notes.empty()); // at the next record, not while reading the file
    Receive(8);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].summary, "Red limit: Channel 54");
    Receive(9);
    EXPECT_EQ(notes.size(), 1u);
}

// While the store keeps the newest 1000 records, the rows number the records
// as the store holds them, and the events of records dropped leave the list.
TEST_F(LimitsAlone, RowsFollowTheRecordsTheStoreKeeps)
{
    Open();
    state.KeepNewest = true;
    limits->StartLive();
    for (int i = 0; i < ardune::kMaxRecords; ++i)
        Receive(1);
    Receive(11); // the store drops its first record for it
    limits->ShowEventsWindow();
    ASSERT_EQ(limits->eventsWindow()->rows().size(), 1);
    EXPECT_EQ(limits->eventsWindow()->rows()[0].record, ardune::kMaxRecords);
    for (int i = 0; i < 4; ++i)
        Receive(12);
    limits->RefreshWindow();
    ASSERT_EQ(limits->eventsWindow()->rows().size(), 1);
    EXPECT_EQ(limits->eventsWindow()->rows()[0].record, ardune::kMaxRecords - 4);
    EXPECT_EQ(limits->eventsWindow()->rows()[0].time, QString::fromStdString(state.Records[996].RxTime));
    for (int i = 0; i < ardune::kMaxRecords; ++i)
        Receive(12);
    limits->RefreshWindow();
    EXPECT_TRUE(limits->eventsWindow()->rows().isEmpty()); // its record left the store
}

} // namespace
