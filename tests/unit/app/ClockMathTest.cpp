/*
 * Pins the clock arithmetic with tables of cases: splitting seconds into a clock, carrying a clock
 * over, and writing it as text. The results are compared as FormatClock's text, so a change to
 * that format breaks the other tests too.
 */
#include "app/ClockMath.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Text(const ClockTime& t) {
    char text[kClockTextSize];
    FormatClock(t, text);
    return text;
}

std::string TextFromSeconds(int64_t seconds) { return Text(ClockFromSeconds(seconds)); }

// 3700 is 1 hour with 100 seconds left, hence 1 minute 40. For negative counts each nonzero part
// carries the minus sign.
TEST(ClockFromSecondsTest, SplitsTruncatingTowardZero) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0: 0: 0"},
        {59, "0: 0: 59"},
        {3599, "0: 59: 59"},
        {3700, "1: 1: 40"},
        {3909, "1: 5: 9"},
        {-1, "0: 0: -1"},
        {-61, "0: -1: -1"},
        {-3700, "-1: -1: -40"},
        // Only the low 32 bits count: 2^32 + 5 is 5 and 2^32 - 1 is -1.
        {(int64_t{1} << 32) + 5, "0: 0: 5"},
        {(int64_t{1} << 32) - 1, "0: 0: -1"},
        {INT32_MAX, "596523: 14: 7"},
        {INT32_MIN, "-596523: -14: -8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, TextFromSeconds(c.seconds)) << "seconds " << c.seconds;
}

// Seconds must carry before minutes: 0:59:60 first becomes 0:60:0 and then 1:0:0.
TEST(CarryClockTest, RollsSecondsAndMinutesOver) {
    const struct {
        ClockTime before;
        const char* after;
    } cases[] = {
        {{0, 0, 60}, "0: 1: 0"},
        {{0, 59, 60}, "1: 0: 0"},
        {{9999, 59, 60}, "10000: 0: 0"},
        {{1, 1, 41}, "1: 1: 41"},
        {{0, 0, 59}, "0: 0: 59"},
        {{0, 60, 0}, "1: 0: 0"},
        // A clock set from a negative count counts up without carrying.
        {{0, -1, -4}, "0: -1: -4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.after, Text(CarryClock(c.before)))
            << c.before.nHour << ":" << c.before.nMinute << ":" << c.before.nSecond;
}

// Three numbers of 11 characters, two separators of 2 and the terminator need 38 bytes.
TEST(FormatClockTest, WidestValuesFitTheBuffer) {
    EXPECT_EQ("-2147483648: -2147483648: -2147483648",
              Text(ClockTime{INT32_MIN, INT32_MIN, INT32_MIN}));
}

}  // namespace
