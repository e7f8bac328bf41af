#pragma once

// The game clock: real seconds of play since 00:00 of game day 1. A game
// hour lasts 15 real seconds, a game day 360; days count from 1.
class GameTime {
public:
    static constexpr float REAL_SECONDS_PER_GAME_HOUR = 15.0f;
    static constexpr float REAL_SECONDS_PER_GAME_DAY = 360.0f;

    GameTime() = default;
    // Any number of seconds (negative ones lie before day 1).
    GameTime(float seconds) : seconds(seconds) {}
    // hour x 15 + (day - 1) x 360 seconds.
    GameTime(int day, int hour);

    float getSeconds() const { return seconds; }
    GameTime& operator+=(float dt)
    {
        seconds += dt;
        return *this;
    }
    operator float() const { return seconds; }

    // int(seconds / 360) + 1, truncated toward zero.
    int getDay() const;
    // 0 to 23.
    int getHour() const;
    // 0 to 59.
    int getMinute() const;
    // The minute rounded down to a multiple of step (step <= 0: the minute).
    int getMinute(int step) const;

    float seconds = 0.0f;
};
