#include "app/ClockMath.h"

#include <cstdio>

ClockTime ClockFromSeconds(int64_t llSeconds) {
    // Keep the low 32 bits: the slider and the counters are 32-bit on the platform side.
    const auto s = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(llSeconds)));
    return ClockTime{s / 3600, (s / 60) % 60, s % 60};
}

ClockTime CarryClock(ClockTime t) {
    if (t.nSecond > 59) {
        t.nSecond = 0;
        ++t.nMinute;
    }
    if (t.nMinute > 59) {
        t.nMinute = 0;
        ++t.nHour;
    }
    return t;
}

void FormatClock(const ClockTime& t, char (&text)[kClockTextSize]) {
    std::snprintf(text, sizeof text, "%d: %d: %d", static_cast<int>(t.nHour),
                  static_cast<int>(t.nMinute), static_cast<int>(t.nSecond));
}
