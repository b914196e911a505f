// Arithmetic of the position clock: whole seconds to hours, minutes and seconds, the carry
// of one tick, and the clock text. No platform types, so the host tests check it directly.
#pragma once

#include <cstddef>
#include <cstdint>

struct ClockTime {
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
};

// Splits a count of seconds. Works on the low 32 bits of the count as a signed number, with
// C++ division (toward zero), so a negative count gives negative minutes and seconds.
ClockTime ClockFromSeconds(int64_t llSeconds);

// After a tick: seconds past 59 roll into minutes, minutes past 59 into hours (unbounded).
ClockTime CarryClock(ClockTime t);

// Buffer size the clock text is formatted into; any three 32-bit values fit.
constexpr size_t kClockTextSize = 260;

// Writes "%d: %d: %d" (hours, minutes, seconds) into text, always terminated.
void FormatClock(const ClockTime& t, char (&text)[kClockTextSize]);
