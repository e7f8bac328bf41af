#include "game/level/GameTime.h"

#include <cmath>

// The day is counted in float: a level file may give any int, and day - 1
// in int would overflow for the smallest.
GameTime::GameTime(int day, int hour)
    : seconds(static_cast<float>(hour) * REAL_SECONDS_PER_GAME_HOUR
              + (static_cast<float>(day) - 1.0f) * REAL_SECONDS_PER_GAME_DAY)
{
}

namespace {

// The fraction of the current day, 0 <= f < 1.
float dayFraction(float seconds)
{
    float f = seconds / GameTime::REAL_SECONDS_PER_GAME_DAY;
    return f - std::floor(f);
}

// Converts to int without undefined behaviour for values out of range or NaN.
int toInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

} // namespace

int GameTime::getDay() const
{
    int d = toInt(seconds / REAL_SECONDS_PER_GAME_DAY);
    return d == 2147483647 ? d : d + 1;
}

int GameTime::getHour() const
{
    int h = toInt(dayFraction(seconds) * 24.0f);
    // Rounding can bring a fraction just below 1 to exactly 24.
    return h > 23 ? 23 : h;
}

int GameTime::getMinute() const
{
    float h = dayFraction(seconds) * 24.0f;
    int m = toInt((h - std::floor(h)) * 60.0f);
    return m > 59 ? 59 : m;
}

int GameTime::getMinute(int step) const
{
    int m = getMinute();
    return step > 0 ? (m / step) * step : m;
}
