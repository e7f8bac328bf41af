// The game clock and the traffic schedule.
#include "game/level/GameTime.h"
#include "game/level/TrafficModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Builds a schedule interval that starts at the given game second. env defaults to 50 for tests
// that never read it; the single-interval test passes 7 to see it come back.
TrafficModel::Interval interval(float start, int incoming, int outgoing, int env = 50)
{
    TrafficModel::Interval i;
    i.start = GameTime(start);
    i.incoming = incoming;
    i.outgoing = outgoing;
    i.env = env;
    return i;
}

// The expected seconds follow from day 1 starting at second 0, with 360 s a day and 15 s an hour.
// GameTime(1, 9) is 9 × 15 = 135, and GameTime(0, 6) is (0 − 1) × 360 + 6 × 15 = −270.
TEST(GameLevelTime, DayAndHourConstructor)
{
    EXPECT_FLOAT_EQ(GameTime(1, 9).seconds, 135.0f);
    EXPECT_FLOAT_EQ(GameTime(1, 8).seconds, 120.0f);
    EXPECT_FLOAT_EQ(GameTime(2, 0).seconds, 360.0f);
    EXPECT_FLOAT_EQ(GameTime(0, 6).seconds, -270.0f);
}

TEST(GameLevelTime, ClockReadings)
{
    struct Case {
        float seconds;
        int day, hour, minute;
    } cases[] = {
        {0.0f, 1, 0, 0},       {135.0f, 1, 9, 0},    {359.99f, 1, 23, 59}, {360.0f, 2, 0, 0},
        {15.3f, 1, 1, 1},      {374.8f, 2, 0, 59},  {720.0f, 3, 0, 0},    {0.24f, 1, 0, 0},
    };
    // Readings truncate rather than round, at a quarter second a minute. 374.8 is day 2 plus 14.8
    // s, so hour 0 and 14.8 / 0.25 = 59.2, giving minute 59; 0.24 s is still minute 0.
    for (auto const& c : cases) {
        GameTime t(c.seconds);
        EXPECT_EQ(t.getDay(), c.day) << c.seconds;
        EXPECT_EQ(t.getHour(), c.hour) << c.seconds;
        EXPECT_EQ(t.getMinute(), c.minute) << c.seconds;
    }
    GameTime nine(1, 9);
    EXPECT_EQ(nine.getDay(), 1);
    EXPECT_EQ(nine.getHour(), 9);
    EXPECT_EQ(nine.getMinute(), 0);
}

TEST(GameLevelTime, MinuteInSteps)
{
    // 37.1 minutes is 9.275 s past 09:00 (135 s), so the clock reads 09:37. getMinute(step) rounds
    // down to a multiple of step, giving 30 for a step of 10, and a step of 0 reads like a step of
    // 1.
    GameTime t(135.0f + 37.1f * 0.25f); // 09:37 and a little
    EXPECT_EQ(t.getHour(), 9);
    EXPECT_EQ(t.getMinute(), 37);
    EXPECT_EQ(t.getMinute(10), 30);
    EXPECT_EQ(t.getMinute(1), 37);
    EXPECT_EQ(t.getMinute(0), 37); // no division by zero
}

TEST(GameLevelTime, OutOfRangeSecondsDoNotOverflow)
{
    // A time far beyond the int range is expected to clamp the day to INT_MAX, and NaN to read as
    // 00:00, rather than overflow a conversion.
    GameTime huge(1e30f);
    EXPECT_EQ(huge.getDay(), 2147483647);
    GameTime nan(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan.getHour(), 0);
    EXPECT_EQ(nan.getMinute(), 0);
    // A level file may hold any int as the day.
    GameTime earliest(std::numeric_limits<int>::min(), 0);
    EXPECT_LT(earliest.seconds, 0.0f);
    // The test pins the day read back from the lowest int day at one above INT_MIN.
    EXPECT_EQ(earliest.getDay(), std::numeric_limits<int>::min() + 1);
}

TEST(GameLevelTraffic, EmptySchedule)
{
    // With no intervals, every lookup is expected to give zero traffic and an interval start of 0,
    // at negative, zero and late times alike.
    TrafficModel m;
    for (float t : {-10.0f, 0.0f, 500.0f}) {
        EXPECT_EQ(m.getIncomingTraffic(GameTime(t)), 0);
        EXPECT_EQ(m.getOutgoingTraffic(GameTime(t)), 0);
        EXPECT_EQ(m.getEnvTraffic(GameTime(t)), 0);
        EXPECT_FLOAT_EQ(m.getCurrentIntervalStart(GameTime(t)).seconds, 0.0f);
    }
}

TEST(GameLevelTraffic, SingleIntervalAndTheBlocksAfterIt)
{
    TrafficModel m;
    // With one interval at 120 s, every time gets its counts, even times before 120. The reported
    // start is the interval's own for its first 45 s (120 to 164.9), then t rounded down to a
    // multiple of 45: 165 gives 135, 200 gives 180, and 1000 gives 22 × 45 = 990.
    m.addInterval(interval(120.0f, 2, 3, 7));
    struct Case {
        float t;
        float start;
    } cases[] = {{0.0f, 120.0f},   {119.9f, 120.0f}, {120.0f, 120.0f}, {164.9f, 120.0f},
                 {165.0f, 135.0f}, {179.9f, 135.0f}, {180.0f, 180.0f}, {200.0f, 180.0f},
                 {225.0f, 225.0f}, {1000.0f, 990.0f}};
    for (auto const& c : cases) {
        EXPECT_FLOAT_EQ(m.getCurrentIntervalStart(GameTime(c.t)).seconds, c.start) << c.t;
        EXPECT_EQ(m.getIncomingTraffic(GameTime(c.t)), 2) << c.t;
        EXPECT_EQ(m.getOutgoingTraffic(GameTime(c.t)), 3) << c.t;
        EXPECT_EQ(m.getEnvTraffic(GameTime(c.t)), 7) << c.t;
    }
}

TEST(GameLevelTraffic, LookupsAtIntervalBoundaries)
{
    TrafficModel m;
    // Added out of order: kept sorted by start.
    m.addInterval(interval(180.0f, 4, 5));
    m.addInterval(interval(120.0f, 1, 2));
    m.addInterval(interval(360.0f, 6, 7));
    // After the three adds, the list is expected in the order 120, 180, 360.
    ASSERT_EQ(m.getIntervals().size(), 3u);
    EXPECT_FLOAT_EQ(m.getIntervals()[0].start.seconds, 120.0f);
    EXPECT_FLOAT_EQ(m.getIntervals()[2].start.seconds, 360.0f);

    struct Case {
        float t;
        int incoming;
        float start;
    } cases[] = {
        {0.0f, 1, 120.0f},   // before the first start: the first interval
        {179.99f, 1, 120.0f}, {180.0f, 4, 180.0f}, {359.9f, 4, 180.0f},
        {360.0f, 6, 360.0f}, {404.9f, 6, 360.0f}, // the last one for its first 45 s
        {405.0f, 6, 405.0f}, {449.0f, 6, 405.0f}, {450.0f, 6, 450.0f}, // then blocks of 45 s
    };
    // Each interval holds until the next start, so 179.99 still reads the first. After the last
    // interval's first 45 s the starts follow multiples of 45 (405 = 9 × 45, 450 = 10 × 45), while
    // incoming stays 6.
    for (auto const& c : cases) {
        EXPECT_EQ(m.getIncomingTraffic(GameTime(c.t)), c.incoming) << c.t;
        EXPECT_FLOAT_EQ(m.getCurrentIntervalStart(GameTime(c.t)).seconds, c.start) << c.t;
    }
}

TEST(GameLevelTraffic, EqualStartsTheLaterAddedWins)
{
    TrafficModel m;
    m.addInterval(interval(0.0f, 1, 1));
    m.addInterval(interval(120.0f, 2, 2));
    m.addInterval(interval(120.0f, 3, 3));
    // Equal starts keep insertion order in the list, the later one after the earlier. From 120 on,
    // lookups return the later-added interval's counts (3), while 119 still reads the first.
    ASSERT_EQ(m.getIntervals().size(), 3u);
    EXPECT_EQ(m.getIntervals()[1].incoming, 2);
    EXPECT_EQ(m.getIntervals()[2].incoming, 3);
    EXPECT_EQ(m.getIncomingTraffic(GameTime(119.0f)), 1);
    EXPECT_EQ(m.getIncomingTraffic(GameTime(120.0f)), 3);
    EXPECT_EQ(m.getOutgoingTraffic(GameTime(150.0f)), 3);
}

} // namespace
