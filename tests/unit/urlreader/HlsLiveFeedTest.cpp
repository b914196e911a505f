#include "urlreader/HlsLiveFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = HlsLiveFeed::Clock;
using std::chrono::microseconds;

constexpr long long kTarget = 2000000;  // microseconds
constexpr std::size_t kWindow = 6;
constexpr std::size_t kSegmentBytes = 1000;

// Time that passes only while the feed's worker waits: each wait ends at its deadline at once
// (unless it is woken first), so a schedule is followed exactly and at full speed.
class FakeTimer : public HlsLiveFeed::Timer {
public:
    Clock::time_point Now() override { return Clock::time_point(microseconds(m_now.load())); }
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                   Clock::time_point until, const std::function<bool()>& wake) override {
        if (wake())
            return;
        const long long at =
            std::chrono::duration_cast<microseconds>(until.time_since_epoch()).count();
        if (at > m_now.load())
            m_now.store(at);
        // Others may have something to say first (a Stop, say): a real wait's chance to.
        cv.wait_for(lock, std::chrono::microseconds(1), wake);
    }
    long long Micros() const { return m_now.load(); }

private:
    std::atomic<long long> m_now{0};
};

// A server's live playlist: a window of kWindow segments whose edge moves on one segment every
// target duration (see First); segment n is kSegmentBytes of its own. Segments can be made
// to fail, all of them or some a number of times.
class FakeLive : public HlsLiveFeed::Fetcher {
public:
    explicit FakeLive(FakeTimer& timer) : m_timer(timer) {}

    static HlsMediaPlaylist Window(std::uint64_t first) {
        std::string text =
            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) +
            "\n";
        for (std::uint64_t n = first; n < first + kWindow; ++n)
            text += "#EXTINF:2,\ns" + std::to_string(n) + ".ts\n";
        return ParseHlsPlaylist(text, L"http://live.test/index.m3u8").media;
    }
    static Bytes Segment(std::uint64_t n) {
        Bytes bytes(kSegmentBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(n * 31 + i * 7 + (i >> 8));
        return bytes;
    }
    // The window's first segment: one more each target duration, but for a server that falls
    // behind between 20 and 26 s and catches up after.
    std::uint64_t First() const {
        const auto k = static_cast<std::uint64_t>(m_timer.Micros() / kTarget);
        return k >= 10 && k < 13 ? 10 : k;
    }

    bool Playlist(std::string* text, std::wstring* url) override {
        const std::uint64_t first = First();
        *text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) +
                "\n";
        for (std::uint64_t n = first; n < first + kWindow; ++n)
            *text += "#EXTINF:2,\ns" + std::to_string(n) + ".ts\n";
        if (ended.load())
            *text += "#EXT-X-ENDLIST\n";
        *url = L"http://live.test/index.m3u8";
        std::lock_guard<std::mutex> lock(m_m);
        reloads.push_back({m_timer.Micros(), first + kWindow - 1});
        return true;
    }
    bool Resource(const std::wstring& url, const HlsByteRange&, const HlsKey*,
                  std::uint64_t sequence, Bytes* bytes) override {
        EXPECT_EQ(url, L"http://live.test/s" + std::to_wstring(sequence) + L".ts");
        std::lock_guard<std::mutex> lock(m_m);
        ++asked[sequence];
        if (allFail || (failing.count(sequence) && failing[sequence]-- > 0))
            return false;
        *bytes = Segment(sequence);
        return true;
    }
    void Cancel() override { cancelled = true; }

    struct ReloadSeen {
        long long at;
        std::uint64_t last;  // the last segment's sequence number then
    };
    std::mutex m_m;
    std::vector<ReloadSeen> reloads;
    std::map<std::uint64_t, int> asked;
    std::map<std::uint64_t, int> failing;  // sequence: how many fetches fail
    std::atomic<bool> ended{false};
    std::atomic<bool> allFail{false};
    std::atomic<bool> cancelled{false};

private:
    FakeTimer& m_timer;
};

class Diagnostics {
public:
    HlsLiveFeed::DiagnosticSink Sink() {
        return [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_m);
            m_text += text;
        };
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_m);
        return m_text;
    }

private:
    std::mutex m_m;
    std::string m_text;
};

// The sequence numbers of the next count segments the stream reads as, in reads of step.
std::vector<std::uint64_t> ReadSegments(HlsLiveFeed& feed, std::uint64_t* at, std::size_t count,
                                        std::size_t step) {
    std::vector<std::uint64_t> seen;
    Bytes all;
    while (all.size() < count * kSegmentBytes) {
        Bytes part(step);
        std::size_t copied = 0;
        EXPECT_EQ(feed.Read(*at, step, part.data(), &copied, std::nullopt), ReadStatus::Ok);
        EXPECT_EQ(copied, step);
        all.insert(all.end(), part.begin(), part.begin() + static_cast<std::ptrdiff_t>(copied));
        *at += copied;
        if (copied == 0)
            break;
    }
    for (std::size_t s = 0; s + kSegmentBytes <= all.size(); s += kSegmentBytes) {
        const Bytes piece(all.begin() + static_cast<std::ptrdiff_t>(s),
                          all.begin() + static_cast<std::ptrdiff_t>(s + kSegmentBytes));
        std::uint64_t n = 0;
        while (n < 10000 && FakeLive::Segment(n) != piece)
            ++n;
        seen.push_back(n);
    }
    return seen;
}

TEST(HlsLiveFeed, FollowsTheWindowInOrderFromThreeTargetDurationsBehindAtThePlayersPace) {
    FakeTimer timer;
    FakeLive live(timer);
    Diagnostics diagnostics;
    HlsLiveFeed feed(FakeLive::Window(0), timer.Now(), &live, &timer, diagnostics.Sink());
    std::uint64_t at = 0;
    // Segments 3, 4, 5 (three target durations behind the edge, 5), then each new one once,
    // across reads that straddle segments; 40 segments, 80 s of the server's time.
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = 3; n < 43; ++n)
        expected.push_back(n);
    EXPECT_EQ(ReadSegments(feed, &at, 40, 333), expected);
    const HlsLiveFeed::Stats stats = feed.GetStats();
    // Memory: the segments ahead, the one read and those kept behind, whatever the time.
    EXPECT_LE(stats.mostHeldBytes,
              (HlsLiveFeed::kAheadSegments + HlsLiveFeed::kBehindSegments + 1) * kSegmentBytes);
    EXPECT_EQ(stats.skipped, 0u);
    feed.Stop();
    std::lock_guard<std::mutex> lock(live.m_m);
    for (const auto& [sequence, times] : live.asked)
        EXPECT_EQ(times, 1) << sequence;
    // Each reload a target duration after the one before when that one brought segments, half
    // of one after one that brought none; the first a target duration after the first load.
    ASSERT_GE(live.reloads.size(), 20u);
    EXPECT_EQ(live.reloads[0].at, kTarget);
    std::uint64_t last = kWindow - 1;
    int halves = 0;
    for (std::size_t i = 1; i < live.reloads.size(); ++i) {
        const bool brought = live.reloads[i - 1].last > last;
        last = std::max(last, live.reloads[i - 1].last);
        halves += brought ? 0 : 1;
        EXPECT_EQ(live.reloads[i].at - live.reloads[i - 1].at, brought ? kTarget : kTarget / 2)
            << "reload " << i;
    }
    EXPECT_GE(halves, 3);  // the schedule's both paces were taken
    EXPECT_EQ(diagnostics.Text(), "");
}

TEST(HlsLiveFeed, ASegmentThatFailsIsTriedAgainThenSkippedAndPlaybackGoesOn) {
    FakeTimer timer;
    FakeLive live(timer);
    live.failing = {{6, 1000}, {8, 2}};  // 6 for good; 8 twice, then it comes
    Diagnostics diagnostics;
    HlsLiveFeed feed(FakeLive::Window(0), timer.Now(), &live, &timer, diagnostics.Sink());
    std::uint64_t at = 0;
    EXPECT_EQ(ReadSegments(feed, &at, 8, 1000),
              (std::vector<std::uint64_t>{3, 4, 5, 7, 8, 9, 10, 11}));
    EXPECT_EQ(feed.GetStats().skipped, 1u);
    feed.Stop();
    EXPECT_EQ(live.asked[6], HlsLiveFeed::kAttempts);
    EXPECT_EQ(live.asked[8], 3);
    EXPECT_EQ(diagnostics.Text(),
              "URL Reader: HLS: live segment 6 failed 3 times and is skipped; playback goes on "
              "(http://live.test/s6.ts)\n");
}

TEST(HlsLiveFeed, APlaylistThatEndsEndsTheStream) {
    FakeTimer timer;
    FakeLive live(timer);
    live.ended = true;  // the first reload finds EXT-X-ENDLIST
    Diagnostics diagnostics;
    HlsLiveFeed feed(FakeLive::Window(0), timer.Now(), &live, &timer, diagnostics.Sink());
    std::uint64_t at = 0;
    // The three from the start, and what the reload a target duration later added: 6.
    EXPECT_EQ(ReadSegments(feed, &at, 4, 1000), (std::vector<std::uint64_t>{3, 4, 5, 6}));
    Bytes out(10);
    std::size_t copied = 1;
    EXPECT_EQ(feed.Read(at, out.size(), out.data(), &copied, std::nullopt), ReadStatus::Ok);
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(feed.Length(), 4 * kSegmentBytes);
}

// A read waiting for the next segment ends with CancelReads, its deadline, or Stop; a look
// far beyond the bytes come gets zeros at once; after Stop the fetch in progress was ended.
TEST(HlsLiveFeed, WaitingReadsEndWhenTheControlsSaySo) {
    FakeTimer timer;
    FakeLive live(timer);
    live.allFail = true;  // nothing comes
    Diagnostics diagnostics;
    auto feed = std::make_unique<HlsLiveFeed>(FakeLive::Window(0), timer.Now(), &live, &timer,
                                              diagnostics.Sink());
    Bytes out(100);
    std::size_t copied = 0;
    EXPECT_EQ(feed->Read(0, out.size(), out.data(), &copied,
                         Clock::now() + std::chrono::milliseconds(20)),
              ReadStatus::TimedOut);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        feed->CancelReads();
    });
    EXPECT_EQ(feed->Read(0, out.size(), out.data(), &copied, std::nullopt), ReadStatus::Cancelled);
    canceller.join();
    EXPECT_EQ(feed->Read(HlsLiveFeed::kFarBytes, out.size(), out.data(), &copied, std::nullopt),
              ReadStatus::Ok);
    EXPECT_EQ(out, Bytes(100, 0));
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        feed->Stop();
    });
    EXPECT_EQ(feed->Read(0, out.size(), out.data(), &copied, std::nullopt), ReadStatus::Failed);
    stopper.join();
    EXPECT_TRUE(live.cancelled);
    feed.reset();
}

}  // namespace
