// Connections that break mid-stream: opened again from the byte reached (with a range, or by
// skipping a body sent from its start), or from a live server's live point with the bytes
// following on; a few tries with a growing pause, each one a diagnostic, then the giving up.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "FakeHttp.h"
#include "StreamChecks.h"
#include "urlreader/RangeStream.h"

namespace {

using namespace std::chrono_literals;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

struct BreakCase {
    const char* what;
    void (*setUp)(FakeServer&);
    const char* reconnected;  // the diagnostic's account of the new connection
    const char* request;      // the request sent again, when it must be exactly that
};

constexpr std::uint64_t kBreak = 19660;  // 30% of the file, within a run of two blocks

TEST(RangeStreamReconnect, ABrokenConnectionGoesOnFromTheByteReachedAndEveryByteIsTheFiles) {
    const BreakCase cases[] = {
        {"ranges, reset", [](FakeServer& s) { s.failAt = kBreak; }, "with a range",
         "http://fake.test/start @19660-20480"},
        {"ranges, closed early", [](FakeServer& s) { s.closeAt = kBreak; }, "with a range",
         "http://fake.test/start @19660-20480"},
        {"no ranges",
         [](FakeServer& s) {
             s.ranges = false;
             s.failAt = kBreak;
         },
         "the body from its start again, skipping to there", "http://fake.test/start"},
        {"no length: the file sent again",
         [](FakeServer& s) {
             s.ranges = false;
             s.noLength = true;
             s.failAt = kBreak;
         },
         "the server sends the stream from its start again", "http://fake.test/start"},
        {"chunked: the file sent again",
         [](FakeServer& s) {
             s.ranges = false;
             s.chunked = true;
             s.failAt = kBreak;
         },
         "the server sends the stream from its start again", "http://fake.test/start"},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.body = PatternBytes(64 * 1024 + 100);
        server.chunk = 700;
        server.faultTimes = 1;
        c.setUp(server);
        FakeHttp http(server);
        Diagnostics diagnostics;
        RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        for (std::uint64_t pos = 0; pos < server.body.size(); pos += 700)
            ExpectRead(stream, server.body, pos, 700);
        EXPECT_EQ(stream.GetStats().reconnects, 1u);
        const std::string text = diagnostics.Text();
        EXPECT_NE(text.find("connection lost at byte 19660"), std::string::npos) << text;
        EXPECT_NE(text.find("try 1 of 5"), std::string::npos) << text;
        EXPECT_NE(text.find("reconnected at byte 19660"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reconnected), std::string::npos) << text;
        const std::vector<std::string> requests = http.Requests();
        EXPECT_NE(std::find(requests.begin() + 1, requests.end(), c.request), requests.end());
    }
}

// A live server sends each new connection what it sends now: the stream goes on with it,
// and what it sent meanwhile is lost. A connection that brings a block makes the tries count
// from the start again, so breaks far apart never use them up.
TEST(RangeStreamReconnect, ALiveStreamFollowsOnAfterEachBreakAndSaysWhatIsLost) {
    const struct {
        const char* what;
        bool closes;  // the server ends the body, as a radio server whose source went away
    } cases[] = {{"reset", false}, {"ended", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.live = true;
        server.icy = true;
        server.liveGap = 777;
        (c.closes ? server.closeAfter : server.failAfter) = 5000;
        FakeHttp http(server);
        Diagnostics diagnostics;
        RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        constexpr std::uint64_t kRead = 60000;  // 12 connections
        for (std::uint64_t pos = 0; pos < kRead; pos += 1000) {
            ExpectBytes(stream, pos, 1000, [&](std::uint64_t p) {
                // Each connection's 5000 bytes, from where the server was when it came.
                return LiveByte(http.LiveStarts().at(static_cast<std::size_t>(p / 5000)) +
                                p % 5000);
            });
        }
        const std::vector<std::uint64_t> starts = http.LiveStarts();
        ASSERT_GE(starts.size(), 12u);
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_EQ(starts[i], starts[i - 1] + 5000 + 777) << "connection " << i;
        const std::string text = diagnostics.Text();
        EXPECT_EQ(Count(text, "a live stream, following on; what it sent since the break is lost"),
                  stream.GetStats().reconnects)
            << text;
        EXPECT_GE(stream.GetStats().reconnects, 11u);
        EXPECT_EQ(text.find("gave up"), std::string::npos) << text;
        EXPECT_NE(text.find(c.closes ? "the live stream ended" : "connection reset"),
                  std::string::npos);
        // Without ranges after the first request, which asked for one.
        const std::vector<std::string> requests = http.Requests();
        for (std::size_t i = 1; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].find(" @"), std::string::npos) << requests[i];
    }
}

// A live server that opens each connection with a burst of what it sent lately: the bytes
// the stream had before the break are skipped, so it goes on with the first new one and
// nothing plays twice; after a gap nothing of the new bytes is skipped.
TEST(RangeStreamReconnect, ALiveStreamRejoinedWithABurstSkipsWhatItHadAlready) {
    constexpr std::uint64_t kConnection = 10000;
    const struct {
        const char* what;
        std::uint64_t gap;
        std::uint64_t burst;
        const char* reconnected;
    } cases[] = {
        {"a burst shorter than the window", 0, 3000, "sent 3000 bytes the stream had already"},
        {"a burst longer than the window", 0, 7000, "sent 7000 bytes the stream had already"},
        {"a burst, and a gap beyond it", 2500, 1000, "what it sent since the break is lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.live = true;
        server.icy = true;
        server.liveGap = c.gap;
        server.liveBurst = c.burst;
        server.failAfter = kConnection;
        FakeHttp http(server);
        Diagnostics diagnostics;
        RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        constexpr std::size_t kRead = 40000;
        std::vector<std::uint8_t> got(kRead);
        for (std::size_t pos = 0; pos < kRead; pos += 1000) {
            std::size_t copied = 0;
            ASSERT_EQ(stream.Read(pos, 1000, got.data() + pos, &copied), ReadStatus::Ok);
            ASSERT_EQ(copied, 1000u);
        }
        // The server's bytes in order, each once: every connection's from where the stream
        // had got to, or from its start after a gap.
        const std::vector<std::uint64_t> starts = http.LiveStarts();
        ASSERT_GE(starts.size(), 2u);
        std::vector<std::uint8_t> want;
        std::uint64_t reached = starts[0];
        for (const std::uint64_t start : starts) {
            for (std::uint64_t p = std::max(start, reached); p < start + kConnection; ++p)
                want.push_back(LiveByte(p));
            reached = start + kConnection;
        }
        const std::size_t n = std::min(want.size(), got.size());
        const auto differ = std::mismatch(got.begin(), got.begin() + n, want.begin()).first;
        EXPECT_EQ(differ - got.begin(), n) << "the stream differs from the server's bytes";
        EXPECT_GE(want.size(), kRead) << diagnostics.Text();
        const std::string text = diagnostics.Text();
        EXPECT_EQ(Count(text, c.reconnected), stream.GetStats().reconnects) << text;
        EXPECT_GE(stream.GetStats().reconnects, 3u);
    }
}

TEST(RangeStreamReconnect, TriesAreBoundedWithADoublingPauseThenTheReadFails) {
    FakeServer server;
    server.body = PatternBytes(64 * 1024);
    server.ranges = false;
    server.failAt = 10000;
    server.refuseAfter = 1;  // the server is gone for good
    FakeHttp http(server);
    RangeStreamLimits limits = SmallLimits();
    limits.reconnectPause = 20ms;
    Diagnostics diagnostics;
    RangeStream stream(&http, limits, diagnostics.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> out(100);
    std::size_t copied = 0;
    EXPECT_EQ(stream.Read(12000, out.size(), out.data(), &copied), ReadStatus::Failed);
    // 20 + 40 + 80 + 160 + 320 ms of pauses at least.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 620ms);
    const std::string text = diagnostics.Text();
    int pause = 20;
    for (int i = 1; i <= 5; ++i, pause *= 2)
        EXPECT_NE(text.find("reconnecting in " + std::to_string(pause) + " ms, try " +
                            std::to_string(i) + " of 5"),
                  std::string::npos)
            << text;
    EXPECT_NE(text.find("gave up after 5 tries to reconnect at byte 10000: cannot connect"),
              std::string::npos)
        << text;
    EXPECT_EQ(http.Requests().size(), 6u);
    // What came before the break stays readable.
    ExpectRead(stream, server.body, 0, 1000);
}

TEST(RangeStreamReconnect, ClosingTheStreamDuringAPauseEndsTheTransferAtOnce) {
    FakeServer server;
    server.live = true;
    server.failAfter = 0;  // at once after the reply
    server.refuseAfter = 1;
    FakeHttp http(server);
    RangeStreamLimits limits = SmallLimits();
    limits.reconnectPause = 60s;
    Diagnostics diagnostics;
    auto stream = std::make_unique<RangeStream>(&http, limits, diagnostics.Sink());
    // The first reply opens the stream, though its connection breaks at once after it.
    const auto opening = std::chrono::steady_clock::now();
    ASSERT_TRUE(stream->Open(FakeHttp::kUrl));
    EXPECT_LT(std::chrono::steady_clock::now() - opening, limits.openLimit / 2);
    auto read = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> out(5000);
        std::size_t copied = 0;
        return stream->Read(0, out.size(), out.data(), &copied);
    });
    // The read waits on the transfer, which waits out its pause.
    const auto waiting = [&] {
        return diagnostics.Text().find("reconnecting in 60000 ms") != std::string::npos &&
               stream->GetStats().readsWaiting == 1;
    };
    const auto bound = std::chrono::steady_clock::now() + 5s;
    while (!waiting() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(waiting());
    stream->CancelReads();
    EXPECT_EQ(read.get(), ReadStatus::Cancelled);
    stream.reset();
    EXPECT_TRUE(http.WaitIdle(1000ms)) << "the transfer still waits out its pause";
    EXPECT_EQ(http.Requests().size(), 1u);
}

}  // namespace
