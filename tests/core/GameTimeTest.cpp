/*
 * Checks a game clock that takes its starting value from the system clock and then advances with
 * frame time. The tests fix the system clock before the first reading, move time with Frames, and
 * correct the clock through Adjust. Day boundaries are computed from the resulting game time in a
 * time zone set for the test.
 */
#include <gtest/gtest.h>

#include "core/GameTime.h"
#include "engine/Time.h"
#include "lite/SystemClock.h"
#include "support/EngineFixture.h"
#include "support/TzScope.h"

using namespace Vantor::Kandu::Core;
using Vantor::Sys::SystemClock;

class GameTimeTest : public VantorTest::EngineFixture {};

TEST_F(GameTimeTest, FollowsRealTimeNotTheDeviceClock) {
    SystemClock::SetFixedMs(1'700'000'000'000);
    EXPECT_EQ(GameTime::GetMSTimeStamp(), 1'700'000'000'000);
    Frames(1, 1.5);
    EXPECT_EQ(GameTime::GetMSTimeStamp(), 1'700'000'001'500);
    // Whole seconds are cut off, not rounded: 1'700'000'001.5 gives 1'700'000'001.
    EXPECT_EQ(GameTime::GetTimeStamp(), 1'700'000'001);
    SystemClock::AdvanceMs(3'600'000);  // the user moves the device clock
    EXPECT_EQ(GameTime::GetMSTimeStamp(), 1'700'000'001'500);
}

TEST_F(GameTimeTest, AdjustThresholdAndForce) {
    struct Case { int64_t delta; bool force; bool moves; };
    // Without force, a correction below 5000 ms in either direction is ignored, while exactly 5000
    // is applied. With force even 1 ms counts.
    const Case cases[] = {{4999, false, false}, {5000, false, true}, {-5000, false, true},
                          {-4999, false, false}, {1, true, true}, {0, true, true}};
    for (const auto& c : cases) {
        // Drops the previous case's correction, so that before starts from the fixed system time
        // again.
        GameTime::ResetForTests();
        SystemClock::SetFixedMs(2'000'000'000'000);
        int64_t before = GameTime::GetMSTimeStamp();
        // A send time of 0 means no round trip is known, so the given time is taken as it is.
        GameTime::Adjust(before + c.delta, 0, c.force);
        EXPECT_EQ(GameTime::GetMSTimeStamp(), c.moves ? before + c.delta : before) << c.delta << " " << c.force;
    }
}

TEST_F(GameTimeTest, AdjustAddsHalfTheRoundTrip) {
    SystemClock::SetFixedMs(1'000'000);
    int64_t sent = SystemClock::UtcNowMs();
    SystemClock::AdvanceMs(400);
    GameTime::Adjust(50'000'000, sent, true);
    // The round trip took 400 ms, so half of it, 200, is added to 50'000'000.
    EXPECT_EQ(GameTime::GetMSTimeStamp(), 50'000'200);
    EXPECT_TRUE(log.Contains("Adjust localtime : "));
}

TEST_F(GameTimeTest, StaysMillisecondExactAfterDaysOfRunTime) {
    SystemClock::SetFixedMs(1'000);
    int64_t start = GameTime::GetMSTimeStamp();
    Frames(1, 3 * 86400.0);
    // Near 259'200 seconds, single-precision values lie 1/64 s apart, so a float total would lose
    // this millisecond.
    Frames(1, 0.001);
    EXPECT_EQ(GameTime::GetMSTimeStamp() - start, 3 * 86'400'000LL + 1);
}

TEST_F(GameTimeTest, LocalDayBoundariesFollowTheGameClock) {
    VantorTest::TzScope tz(VantorTest::kBerlinRule);
    // 2024-03-30 22:00 CET, the evening before the clocks go forward.
    SystemClock::SetFixedMs(1'711'832'400'000);
    const int64_t midnight30 = 1'711'753'200'000;  // 2024-03-30 00:00 CET
    EXPECT_EQ(GameTime::GetTodayZeroMSTimeStamp(), midnight30);
    EXPECT_EQ(GameTime::GetTomorrowZeroMSTimeStamp(), midnight30 + 86'400'000);
    EXPECT_EQ(GameTime::GetNextMSTimeStamp(23, 0, 0), 1'711'836'000'000);  // later today
    // A time equal to the present one counts as past, hence the full day added.
    EXPECT_EQ(GameTime::GetNextMSTimeStamp(22, 0, 0), 1'711'832'400'000 + 86'400'000);  // now: a day on

    // The game clock, not the device clock, decides the day.
    GameTime::Adjust(1'711'832'400'000 + 3 * 3'600'000, 0, true);  // 01:00 CET on the 31st
    EXPECT_EQ(GameTime::GetTodayZeroMSTimeStamp(), midnight30 + 86'400'000);
    // Moving the device clock back a day must leave the game's day alone.
    SystemClock::AdvanceMs(-86'400'000);
    EXPECT_EQ(GameTime::GetTodayZeroMSTimeStamp(), midnight30 + 86'400'000);
    // 01:00 CET plus two hours is 03:00 CET, which the changed clocks show as 04:00.
    Frames(1, 2 * 3600.0);  // 04:00 CEST, after the change: still the 31st
    EXPECT_EQ(GameTime::GetTodayZeroMSTimeStamp(), midnight30 + 86'400'000);
    EXPECT_EQ(GameTime::GetTomorrowZeroMSTimeStamp() - GameTime::GetTodayZeroMSTimeStamp(), 86'400'000);
}
