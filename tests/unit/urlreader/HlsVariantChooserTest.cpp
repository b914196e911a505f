#include "urlreader/HlsVariantChooser.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

TEST(HlsVariantChooser, PlaybackStartsFromTheMiddleVariantByBandwidth) {
    const struct {
        std::vector<std::uint64_t> bandwidths;
        std::size_t start;
    } cases[] = {
        {{500000}, 0},
        {{3000000, 1000000, 2000000}, 2},
        {{1000000, 2000000, 3000000, 4000000}, 1},  // the lower of two middles
        {{900, 100, 100, 500}, 2},                  // of equal ones, the later is higher
        {{7, 7, 7}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HlsVariantChooser(c.bandwidths).Current(), c.start);
}

TEST(HlsVariantChooser, EachSegmentPicksTheHighestVariantItsThroughputCoversOneAndAHalfTimes) {
    // Listed out of order: the choice is an index into the playlist's order.
    const std::vector<std::uint64_t> bandwidths = {4000000, 1000000, 2000000};
    const struct {
        std::uint64_t bytesPerSecond;
        std::size_t choice;
    } cases[] = {
        {750000, 0},               // 6 Mbit/s: exactly 1.5 times the highest
        {749999, 2},               // just short of it
        {375000, 2},               // 3 Mbit/s: 1.5 times the middle one
        {374999, 1}, {187500, 1},  // 1.5 times the lowest
        {1000, 1},                 // nothing fits: the lowest
    };
    for (const auto& c : cases) {
        HlsVariantChooser chooser(bandwidths);
        std::size_t choice = chooser.Current();
        // Three segments at that rate fill the window; each is a segment boundary.
        for (int i = 0; i < 3; ++i)
            choice = chooser.SegmentDone(c.bytesPerSecond * 2, seconds(2));
        EXPECT_EQ(choice, c.choice) << c.bytesPerSecond;
        EXPECT_EQ(chooser.Current(), choice);
        EXPECT_EQ(chooser.MeasuredBitsPerSecond(), c.bytesPerSecond * 8);
    }
}

TEST(HlsVariantChooser, TheMeasureCoversOnlyTheLatestSegmentsTogether) {
    HlsVariantChooser chooser({1000000, 2000000, 4000000});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chooser.SegmentDone(750000, seconds(1)), 2u);
    // One slow segment among fast ones: 2.25 MB in 12 s is 1.5 Mbit/s, as bytes over time
    // together say (the mean of three rates would be 4.2 Mbit/s).
    EXPECT_EQ(chooser.SegmentDone(750000, seconds(10)), 0u);
    EXPECT_EQ(chooser.MeasuredBitsPerSecond(), 1500000u);
    EXPECT_EQ(chooser.SegmentDone(750000, seconds(1)), 0u);
    EXPECT_EQ(chooser.SegmentDone(750000, seconds(1)), 0u);
    // Once the slow one has left the window, the fast ones alone count again.
    EXPECT_EQ(chooser.SegmentDone(750000, seconds(1)), 2u);
    // A download too quick to time, or a negative time from a clock step, is fast, not a fault.
    EXPECT_EQ(chooser.SegmentDone(1000, microseconds(0)), 2u);
    EXPECT_EQ(chooser.SegmentDone(1000, microseconds(-5)), 2u);
    EXPECT_EQ(chooser.SegmentDone(0, microseconds(0)), 2u);
}

}  // namespace
