/*
 * Feeds HlsLiveWindow playlists built in memory and checks which segments come out of its queue.
 * Window makes a playlist of numbered segments, the constructor or Merge takes it in, and Take
 * drains the queue so that the numbers can be compared with Range. The steps within a test depend
 * on their order, since a Merge is judged by what the window has already seen.
 */
#include "urlreader/HlsLiveWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr HlsTicks kSecond = kHlsTicksPerSecond;

// A live window of count segments from first, each of the given seconds, target 2 s.
HlsMediaPlaylist Window(std::uint64_t first, std::size_t count, HlsTicks duration = 2 * kSecond,
                        bool ended = false) {
    HlsMediaPlaylist p;
    p.targetDuration = 2 * kSecond;
    p.mediaSequence = first;
    p.endList = ended;
    for (std::size_t i = 0; i < count; ++i) {
        HlsSegment s;
        s.sequence = first + i;
        // The address repeats the sequence number, so Take can notice a segment whose number and
        // URI no longer belong together.
        s.uri = L"https://live.test/s" + std::to_wstring(s.sequence) + L".ts";
        s.duration = duration;
        p.segments.push_back(s);
    }
    return p;
}

// The media sequence numbers queued, emptying the queue.
std::vector<std::uint64_t> Take(HlsLiveWindow& window) {
    std::vector<std::uint64_t> taken;
    for (; !window.Empty(); window.Pop()) {
        EXPECT_EQ(window.Front().uri,
                  L"https://live.test/s" + std::to_wstring(window.Front().sequence) + L".ts");
        taken.push_back(window.Front().sequence);
    }
    return taken;
}

// The end is excluded, so Range(107, 110) is 107, 108, 109, and equal bounds give an empty list.
std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t end) {
    std::vector<std::uint64_t> r;
    for (std::uint64_t s = first; s < end; ++s)
        r.push_back(s);
    return r;
}

TEST(HlsLiveWindow, PlaybackStartsThreeTargetDurationsBehindTheLiveEdge) {
    // Segments 40 to 44. Counting from the end, 1+1+1 is 3 s and short of the 6 s wanted; 41 adds
    // 4 s and makes 7, so 40 stays out.
    HlsMediaPlaylist uneven = Window(40, 5);
    const HlsTicks durations[] = {4, 4, 1, 1, 1};
    for (std::size_t i = 0; i < 5; ++i)
        uneven.segments[i].duration = durations[i] * kSecond;
    const struct {
        HlsMediaPlaylist playlist;
        std::vector<std::uint64_t> queued;
    } cases[] = {
        {Window(100, 10), Range(107, 110)},               // 3 x 2 s from the end
        {Window(100, 10, kSecond), Range(104, 110)},      // 6 x 1 s
        {Window(100, 10, 3 * kSecond), Range(108, 110)},  // 2 x 3 s reach 6 s
        {Window(100, 2), Range(100, 102)},                // shorter than that: all of it
        {Window(100, 0), {}},
        {uneven, Range(41, 45)},                                // 1+1+1 < 6 <= 1+1+1+4
        {Window(100, 10, 2 * kSecond, true), Range(100, 110)},  // finished: from the start
    };
    for (const auto& c : cases) {
        HlsLiveWindow window(c.playlist);
        // The next number follows the whole playlist, 100 + 10 = 110, however few of its segments
        // were queued.
        EXPECT_EQ(window.NextSequence(), c.playlist.mediaSequence + c.playlist.segments.size());
        EXPECT_EQ(Take(window), c.queued) << c.playlist.mediaSequence;
        EXPECT_EQ(window.Ended(), !c.playlist.Live());
    }
}

TEST(HlsLiveWindow, ReloadsQueueOnlyTheSegmentsPastTheLastOneTaken) {
    HlsLiveWindow window(Window(100, 10));
    EXPECT_EQ(Take(window), Range(107, 110));
    EXPECT_EQ(window.ReloadDelay(), 2 * kSecond);

    HlsReload r = window.Merge(Window(102, 11));  // 102..112
    EXPECT_EQ(r.kind, HlsReload::Kind::Added);
    // The window had seen up to 109, so of 102..112 the new ones are 110, 111 and 112. Nothing is
    // lost, as 102 does not lie past 110.
    EXPECT_EQ(r.added, 3u);
    EXPECT_EQ(r.lost, 0u);
    EXPECT_TRUE(r.problem.empty());
    EXPECT_EQ(window.ReloadDelay(), 2 * kSecond);

    // Unchanged: nothing queued twice, and the next reload comes after half the target.
    r = window.Merge(Window(102, 11));
    EXPECT_EQ(r.kind, HlsReload::Kind::Unchanged);
    EXPECT_EQ(window.ReloadDelay(), kSecond);
    r = window.Merge(Window(103, 10));  // the window slid without adding: still unchanged
    EXPECT_EQ(r.kind, HlsReload::Kind::Unchanged);

    // Queued ones not yet taken are not repeated either.
    r = window.Merge(Window(105, 11));  // 105..115
    // The next number is 113 even though 110..112 still wait in the queue, so 113..115 are added
    // and Take then gets all six.
    EXPECT_EQ(r.added, 3u);
    EXPECT_EQ(window.ReloadDelay(), 2 * kSecond);
    EXPECT_EQ(Take(window), Range(110, 116));
    EXPECT_EQ(window.NextSequence(), 116u);
    EXPECT_FALSE(window.Ended());

    // The end: what is left is queued, and nothing changes afterwards.
    r = window.Merge(Window(110, 8, 2 * kSecond, true));
    EXPECT_EQ(r.added, 2u);
    EXPECT_TRUE(window.Ended());
    EXPECT_EQ(Take(window), Range(116, 118));
    EXPECT_EQ(window.Merge(Window(200, 5)).kind, HlsReload::Kind::Unchanged);
    EXPECT_TRUE(window.Empty());
}

TEST(HlsLiveWindow, SegmentsThatLeftTheWindowUntakenAreSkippedAsADiscontinuity) {
    HlsLiveWindow window(Window(100, 10));
    Take(window);
    HlsReload r = window.Merge(Window(120, 10));
    EXPECT_EQ(r.kind, HlsReload::Kind::Added);
    // The next number was 110 and the playlist starts at 120, so 110..119 are gone: 120 - 110 =
    // 10.
    EXPECT_EQ(r.lost, 10u);
    EXPECT_EQ(r.added, 10u);
    EXPECT_NE(r.problem.find("10 live segments from segment 110 left the playlist"),
              std::string::npos)
        << r.problem;
    ASSERT_FALSE(window.Empty());
    EXPECT_EQ(window.Front().sequence, 120u);
    EXPECT_TRUE(window.Front().discontinuity);
    window.Pop();
    EXPECT_FALSE(window.Front().discontinuity);
    EXPECT_EQ(Take(window), Range(121, 130));

    // A gap seen in an empty window marks the first segment that comes after it.
    window.Merge(Window(140, 0));
    // After 129 was taken the next number is 130. The empty playlist had no segment to carry the
    // mark, so the window must remember the gap until 140 arrives.
    window.Merge(Window(140, 1));
    ASSERT_FALSE(window.Empty());
    EXPECT_EQ(window.Front().sequence, 140u);
    EXPECT_TRUE(window.Front().discontinuity);
}

TEST(HlsLiveWindow, AReloadThatGoesBackIsSetAsideAndThreeInARowStartAgain) {
    HlsLiveWindow window(Window(100, 10));
    EXPECT_EQ(Take(window), Range(107, 110));
    const HlsMediaPlaylist back[] = {
        Window(95, 10),  // a lower media sequence
        Window(100, 5),  // ends before what was taken
        Window(0, 10),   // numbered from 0 again
    };
    // A fresh window per playlist keeps the count of setbacks at one; with a shared window the
    // third would restart it.
    for (const HlsMediaPlaylist& playlist : back) {
        HlsLiveWindow w(Window(100, 10));
        Take(w);
        const HlsReload r = w.Merge(playlist);
        EXPECT_EQ(r.kind, HlsReload::Kind::WentBack) << playlist.mediaSequence;
        EXPECT_NE(r.problem.find("went back from segment 109"), std::string::npos) << r.problem;
        EXPECT_TRUE(w.Empty());
        EXPECT_EQ(w.ReloadDelay(), kSecond);
        EXPECT_EQ(w.NextSequence(), 110u);
    }
    // A good reload in between resets the count.
    EXPECT_EQ(window.Merge(Window(0, 10)).kind, HlsReload::Kind::WentBack);
    EXPECT_EQ(window.Merge(Window(0, 10)).kind, HlsReload::Kind::WentBack);
    // 101..110 brings one new segment, 110, and ends the row, so it takes three more setbacks to
    // restart.
    EXPECT_EQ(window.Merge(Window(101, 10)).kind, HlsReload::Kind::Added);
    EXPECT_EQ(Take(window), Range(110, 111));
    EXPECT_EQ(window.Merge(Window(0, 10)).kind, HlsReload::Kind::WentBack);
    EXPECT_EQ(window.Merge(Window(0, 10)).kind, HlsReload::Kind::WentBack);
    const HlsReload r = window.Merge(Window(0, 10));
    EXPECT_EQ(r.kind, HlsReload::Kind::Restarted);
    EXPECT_NE(r.problem.find("starts again at its live edge"), std::string::npos) << r.problem;
    ASSERT_FALSE(window.Empty());
    EXPECT_TRUE(window.Front().discontinuity);
    // The restart applies the starting rule again: of 0..9 the last 6 s are 7, 8 and 9. The next
    // number is then 10, so merging 2..11 adds 10 and 11.
    EXPECT_EQ(Take(window), Range(7, 10));
    EXPECT_EQ(window.Merge(Window(2, 10)).added, 2u);
}

TEST(HlsLiveWindow, TheQueueStaysBoundedWhenFetchingFallsBehind) {
    HlsLiveWindow window(Window(0, 3));
    std::uint64_t lost = 0;
    const std::size_t step = 7000;
    // Ten rounds of 7000 segments that join up without a gap and are not taken, so a loss can come
    // from the bound alone.
    for (std::uint64_t first = 3; first < 10 * step; first += step) {
        const HlsReload r = window.Merge(Window(first, step));
        lost += r.lost;
        EXPECT_LE(window.Queued(), kHlsMaxSegments);
    }
    EXPECT_EQ(window.Queued(), kHlsMaxSegments);
    // 3 + 70000 = 70003 segments were offered and the oldest beyond the bound are dropped; with a
    // bound of 30000 that is 40003, which is also the number of the first one kept.
    EXPECT_EQ(lost, 3 + 10 * step - kHlsMaxSegments);
    EXPECT_TRUE(window.Front().discontinuity) << "the oldest left have a gap before them";
    EXPECT_EQ(window.Front().sequence, 3 + 10 * step - kHlsMaxSegments);
}

}  // namespace
