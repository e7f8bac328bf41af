/*
 * Keeps the schedule's intervals sorted by start through addInterval and answers every query
 * through indexAt, a linear scan for the interval in force.
 */
#include "game/level/TrafficModel.h"

#include <algorithm>
#include <cmath>

void TrafficModel::addInterval(Interval const& interval)
{
    auto at = std::upper_bound(intervals.begin(), intervals.end(), interval,
                               [](Interval const& a, Interval const& b) { return a.start.seconds < b.start.seconds; });
    intervals.insert(at, interval);
}

std::size_t TrafficModel::indexAt(float t) const
{
    std::size_t n = intervals.size();
    // Returns the first i whose successor starts after t. With starts 0, 10 and 20: t 15 gives 1,
    // t 25 falls through to index 2, and t -5 gives 0.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (t < intervals[i + 1].start.seconds)
            return i;
    }
    return n - 1;
}

int TrafficModel::getIncomingTraffic(GameTime const& t) const
{
    return intervals.empty() ? 0 : intervals[indexAt(t.seconds)].incoming;
}

int TrafficModel::getOutgoingTraffic(GameTime const& t) const
{
    return intervals.empty() ? 0 : intervals[indexAt(t.seconds)].outgoing;
}

int TrafficModel::getEnvTraffic(GameTime const& t) const
{
    return intervals.empty() ? 0 : intervals[indexAt(t.seconds)].env;
}

GameTime TrafficModel::getCurrentIntervalStart(GameTime const& t) const
{
    if (intervals.empty())
        return GameTime(0.0f);
    std::size_t i = indexAt(t.seconds);
    // Any interval but the last reports its own start.
    if (i + 1 < intervals.size())
        return intervals[i].start;
    float last = intervals.back().start.seconds;
    constexpr float block = 3.0f * GameTime::REAL_SECONDS_PER_GAME_HOUR;
    if (t.seconds < last + block)
        return GameTime(last);
    // With a block of 45 and a last start of 30: t 70 is below 30 + 45 and gives 30, while t 100
    // gives 45 x floor(100 / 45) = 90.
    return GameTime(block * std::floor(t.seconds / block));
}
