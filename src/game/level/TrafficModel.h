#pragma once

#include "game/level/GameTime.h"

#include <vector>

// A level's traffic schedule: intervals sorted by start time, each giving
// the arrivals, departures and environment objects wanted while it is in
// force. The interval in force at t is the last one whose start is at or
// before t (the first one before any start).
class TrafficModel {
public:
    struct Interval {
        GameTime start;
        int incoming = 1;
        int outgoing = 1;
        int env = 50;
    };

    TrafficModel() = default;

    // Inserted after every interval whose start is less than or equal to
    // the new one's (equal starts keep the order they were added in).
    void addInterval(Interval const& interval);

    std::vector<Interval> const& getIntervals() const { return intervals; }
    bool isEmpty() const { return intervals.empty(); }

    // Targets of the interval in force; 0 for an empty schedule.
    int getIncomingTraffic(GameTime const& t) const;
    int getOutgoingTraffic(GameTime const& t) const;
    int getEnvTraffic(GameTime const& t) const;

    // The start of the interval in force. Past the last interval's first
    // three game hours, the start of the current three-hour block counted
    // from 00:00 of day 1 (45 x floor(t / 45)), so that each block counts as
    // a fresh interval. 0 for an empty schedule.
    GameTime getCurrentIntervalStart(GameTime const& t) const;

private:
    // Index of the interval in force; the schedule must not be empty.
    std::size_t indexAt(float t) const;

    std::vector<Interval> intervals;
};
