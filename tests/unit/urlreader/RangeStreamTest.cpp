#include "urlreader/RangeStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <random>
#include <set>
#include <thread>

#include "FakeHttp.h"
#include "StreamChecks.h"

namespace {

using namespace std::chrono_literals;

FakeServer ServerOf(std::size_t size) {
    FakeServer s;
    s.body = PatternBytes(size);
    s.chunk = 700;  // never a block multiple
    return s;
}

TEST(RangeStreamRead, RandomReadsGiveTheServersBytesWithAndWithoutRanges) {
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "ranges" : "no ranges");
        FakeServer server = ServerOf(20 * 1024 + 333);  // the last block is short
        server.ranges = ranges;
        FakeHttp http(server);
        Diagnostics diagnostics;
        RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        EXPECT_EQ(stream.Length(), server.body.size());
        EXPECT_EQ(stream.RangesHonoured(), ranges);

        std::mt19937 random(7);
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t offset = random() % (server.body.size() + 100);
            const std::size_t size = random() % 3000;
            ExpectRead(stream, server.body, offset, size);
        }
        // The edges: the first byte, a block boundary, the last byte, past the end.
        ExpectRead(stream, server.body, 0, 1);
        ExpectRead(stream, server.body, 1023, 2);
        ExpectRead(stream, server.body, server.body.size() - 1, 1);
        ExpectRead(stream, server.body, server.body.size() - 10, 4096);
        ExpectRead(stream, server.body, server.body.size(), 10);
        EXPECT_EQ(diagnostics.Text(), "");
    }
}

// Runs of blocks, each asked once, a few at a time ahead of the reader: the whole stream
// passes through a cache of a few blocks.
TEST(RangeStreamRead, ReadingInOrderFetchesRunsAheadInParallelWithinBoundedMemory) {
    FakeServer server = ServerOf(256 * 1024 + 100);
    FakeHttp http(server);
    const RangeStreamLimits limits = SmallLimits();
    RangeStream stream(&http, limits, nullptr);
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    std::size_t most = 0;
    for (std::uint64_t pos = 0; pos < server.body.size(); pos += 700) {
        ExpectRead(stream, server.body, pos, 700);
        most = std::max(most, stream.GetStats().cacheBytes);
    }
    const std::vector<std::string> requests = http.Requests();
    EXPECT_EQ(requests.front(), "http://fake.test/start @0-2048");
    // Every byte asked for, nearly all of them once: the requests' ranges ("@from-to", or
    // "@from" to the end) cover the stream. A read that reaches a block before the run that
    // asked for it has brought it asks for that block itself, so where runs start, and the odd
    // block asked twice, depend on how the threads were scheduled.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::uint64_t asked = 0;
    for (const std::string& request : requests) {
        const std::size_t at = request.find(" @");
        ASSERT_NE(at, std::string::npos) << request;
        const std::string span = request.substr(at + 2);
        const std::size_t dash = span.find('-');
        const std::uint64_t from = std::stoull(span.substr(0, dash));
        const std::uint64_t to =
            dash == std::string::npos ? server.body.size() : std::stoull(span.substr(dash + 1));
        ranges.emplace_back(from, to);
        asked += to - from;
    }
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t covered = 0;
    for (const auto& [from, to] : ranges) {
        EXPECT_LE(from, covered) << "no request for the bytes before " << from;
        covered = std::max(covered, to);
    }
    EXPECT_EQ(covered, server.body.size());
    EXPECT_LE(asked, server.body.size() + server.body.size() / 8) << "far more asked than there is";
    // Runs of whole blocks: never more requests than blocks, and far fewer.
    EXPECT_LE(requests.size(), server.body.size() / limits.blockSize / 2 + 2);
    // Several at once: the ones fetching ahead, and at times one for the read itself.
    EXPECT_GT(stream.GetStats().mostTransfers, 1);
    EXPECT_LE(stream.GetStats().mostTransfers, static_cast<int>(limits.parallelTransfers) + 1);
    // The cache, its spare buffers and a block being filled by each transfer.
    EXPECT_LE(most, (limits.cacheBlocks + 4 + limits.parallelTransfers) * limits.blockSize);
}

// How many of the requests start with prefix.
int Count(const std::vector<std::string>& requests, const std::string& prefix) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
        return r.compare(0, prefix.size(), prefix) == 0;
    }));
}

// The requests' ranges ("URL @from-to", or "@from" to the end of a stream of size bytes).
std::vector<std::pair<std::uint64_t, std::uint64_t>> RangesOf(
    const std::vector<std::string>& requests, std::uint64_t size) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const std::string& request : requests) {
        const std::size_t at = request.find(" @");
        if (at == std::string::npos)
            continue;
        const std::string span = request.substr(at + 2);
        const std::size_t dash = span.find('-');
        ranges.emplace_back(std::stoull(span.substr(0, dash)),
                            dash == std::string::npos ? size : std::stoull(span.substr(dash + 1)));
    }
    return ranges;
}

// A splitter opening a file as the platform's does: type finding reads the start, the last
// bytes (tags) and the middle, then the file is parsed from the start, its index read at the
// end (an MP4 whose index is there), and played from near the start. The looks at the middle
// and before the last block are on their way beside the first ones, and no byte is asked
// twice: a block on its way is waited for, and a look elsewhere leaves the transfers and
// blocks at the start alone.
TEST(RangeStreamRead, AnOpenAsksForEachByteOnceAndItsLooksAheadOfTime) {
    FakeServer server = ServerOf(64 * 1024 + 100);
    server.delay = 200us;  // transfers are still on their way as the reads come
    FakeHttp http(server);
    RangeStreamLimits limits = SmallLimits();
    limits.fetchOpenLooks = true;
    // As the defaults are: transfers enough for the looks, and a cache that holds the looks
    // beside the read-ahead.
    limits.parallelTransfers = 6;
    limits.cacheBlocks = 32;
    limits.trace = true;
    Diagnostics trace;
    RangeStream stream(&http, limits, trace.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    const std::uint64_t size = server.body.size();
    ExpectRead(stream, server.body, 0, 16);
    ExpectRead(stream, server.body, size - 32, 32);
    ExpectRead(stream, server.body, size - 128, 128);
    ExpectRead(stream, server.body, size / 2, 100);
    for (std::uint64_t pos = 0; pos < 3000; pos += 500)
        ExpectRead(stream, server.body, pos, 500);
    for (std::uint64_t pos = size - 1100; pos < size; pos += 100)
        ExpectRead(stream, server.body, pos, 700);
    for (std::uint64_t pos = 3000; pos < 9000; pos += 500)
        ExpectRead(stream, server.body, pos, 500);

    const std::vector<std::string> requests = http.Requests();
    auto ranges = RangesOf(requests, size);
    ASSERT_EQ(ranges.size(), requests.size());
    // The middle and the blocks before the last were asked for before the splitter read them.
    const std::string text = trace.Text();
    EXPECT_NE(text.find("(the middle, for type finding): bytes 32768-"), std::string::npos) << text;
    EXPECT_NE(text.find("(before the last block): bytes 64512-"), std::string::npos) << text;
    EXPECT_EQ(text.find("(read elsewhere): bytes 32768-"), std::string::npos) << text;
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first)
            << "bytes from " << ranges[i].first << " asked twice";
}

TEST(RangeStreamRead, SeeksUseRangesWhereHonouredAndStartAgainWhereNot) {
    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "ranges" : "no ranges");
        FakeServer server = ServerOf(64 * 1024);
        server.ranges = ranges;
        FakeHttp http(server);
        RangeStream stream(&http, SmallLimits(), nullptr);
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        ExpectRead(stream, server.body, 60 * 1024, 100);  // far ahead
        ExpectRead(stream, server.body, 30 * 1024, 100);  // back, never kept
        const std::vector<std::string> requests = http.Requests();
        if (ranges) {
            // Each seek's own block, and the runs after it (reading goes on from there); none
            // from the start again.
            ASSERT_GE(requests.size(), 3u);
            EXPECT_EQ(Count(requests, "http://fake.test/start @61440-63488"), 1);
            EXPECT_EQ(Count(requests, "http://fake.test/start @30720-32768"), 1);
            EXPECT_EQ(Count(requests, "http://fake.test/start @0-"), 1);
        } else {
            // Read through to the far offset, then from the start again.
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1], "http://fake.test/start");
        }
    }
}

TEST(RangeStreamRead, LaterTransfersGoStraightToWhereTheRedirectsLed) {
    FakeServer server = ServerOf(64 * 1024);
    server.redirects = 3;
    FakeHttp http(server);
    RangeStream stream(&http, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    ExpectRead(stream, server.body, 50000, 10);
    const std::vector<std::string> requests = http.Requests();
    ASSERT_GE(requests.size(), 5u);
    EXPECT_EQ(requests[3], "http://fake.test/hop3 @0-2048");
    // The read's own block, and the runs after it: each straight to the last hop.
    EXPECT_EQ(Count(requests, "http://fake.test/hop3 @49152-51200"), 1);
    EXPECT_EQ(Count(requests, "http://fake.test/hop3"), static_cast<int>(requests.size()) - 3);
}

// A read that waits for the network, on its own thread, and how long it took to return.
struct PendingRead {
    std::future<ReadStatus> status;
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(4096);
    std::size_t copied = 0;

    PendingRead(RangeStream& stream, std::uint64_t offset) {
        status = std::async(std::launch::async, [this, &stream, offset] {
            return stream.Read(offset, out.size(), out.data(), &copied);
        });
    }
    bool StillWaiting() { return status.wait_for(50ms) == std::future_status::timeout; }
    ReadStatus Wait(std::chrono::milliseconds bound = 1000ms) {
        EXPECT_EQ(status.wait_for(bound), std::future_status::ready) << "the read did not return";
        return status.get();
    }
};

TEST(RangeStreamCancel, ReadsStalledOnTheNetworkEndAtOnceAndLaterReadsGoOn) {
    FakeServer server = ServerOf(64 * 1024);
    server.stallAt = 8 * 1024;
    FakeHttp http(server);
    RangeStream stream(&http, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    ExpectRead(stream, server.body, 0, 4096);  // before the stall

    {
        PendingRead read(stream, 9 * 1024);
        ASSERT_TRUE(read.StillWaiting());
        stream.CancelReads();
        EXPECT_EQ(read.Wait(), ReadStatus::Cancelled);
    }
    {
        PendingRead read(stream, 9 * 1024);
        ASSERT_TRUE(read.StillWaiting());
        stream.BeginFlush();
        EXPECT_EQ(read.Wait(), ReadStatus::Flushing);
        std::size_t copied = 0;
        std::uint8_t byte;
        EXPECT_EQ(stream.Read(0, 1, &byte, &copied), ReadStatus::Flushing);
        stream.EndFlush();
    }
    {
        // A read waiting for its turn behind a stalled one is interrupted too.
        PendingRead first(stream, 9 * 1024);
        ASSERT_TRUE(first.StillWaiting());
        PendingRead second(stream, 0);
        ASSERT_TRUE(second.StillWaiting());
        stream.Detach();
        EXPECT_EQ(first.Wait(), ReadStatus::Detached);
        EXPECT_EQ(second.Wait(), ReadStatus::Detached);
        stream.Attach();
    }
    // The server comes back: the same read now succeeds.
    http.ReleaseStalls();
    ExpectRead(stream, server.body, 9 * 1024, 4096);
}

TEST(RangeStreamCancel, WithPatienceSetAStalledReadGivesUpButASlowOneGoesOn) {
    FakeServer server = ServerOf(64 * 1024);
    server.stallAt = 20 * 1024;
    server.chunk = 100;
    server.delay = 5ms;  // 20 KB/s: never 200 ms without a byte
    FakeHttp http(server);
    RangeStream stream(&http, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    stream.SetPatience(200ms);
    ExpectRead(stream, server.body, 0, 8 * 1024);  // slow but moving: no give-up
    PendingRead read(stream, 21 * 1024);
    EXPECT_EQ(read.Wait(2000ms), ReadStatus::Cancelled);
    stream.SetPatience(std::nullopt);
    PendingRead patient(stream, 21 * 1024);
    EXPECT_TRUE(patient.StillWaiting());
    EXPECT_TRUE(patient.StillWaiting());  // well past the patience
    http.ReleaseStalls();
    EXPECT_EQ(patient.Wait(5000ms), ReadStatus::Ok);
}

TEST(RangeStreamCancel, DestroyingTheStreamDuringAStallReturnsAtOnce) {
    FakeServer server = ServerOf(64 * 1024);
    server.stallAt = 0;
    FakeHttp http(server);
    auto stream = std::make_unique<RangeStream>(&http, SmallLimits(), nullptr);
    ASSERT_TRUE(stream->Open(FakeHttp::kUrl));
    PendingRead read(*stream, 0);
    ASSERT_TRUE(read.StillWaiting());
    stream->CancelReads();
    EXPECT_EQ(read.Wait(), ReadStatus::Cancelled);
    const auto before = std::chrono::steady_clock::now();
    stream.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
    // The stuck transfer ends once its network call returns, into state that is still alive.
    EXPECT_GE(http.Running(), 1);
    http.ReleaseStalls();
    EXPECT_TRUE(http.WaitIdle());
}

TEST(RangeStreamCancel, ADeadlineOrAStallLimitEndsAWaitingRead) {
    FakeServer server = ServerOf(64 * 1024);
    server.stallAt = 0;
    FakeHttp http(server);
    RangeStreamLimits limits = SmallLimits();
    limits.stallLimit = 300ms;
    Diagnostics diagnostics;
    RangeStream stream(&http, limits, diagnostics.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    std::uint8_t byte;
    std::size_t copied = 0;
    EXPECT_EQ(stream.Read(0, 1, &byte, &copied, std::chrono::steady_clock::now() + 50ms),
              ReadStatus::TimedOut);
    EXPECT_EQ(stream.Read(0, 1, &byte, &copied), ReadStatus::Failed);
    EXPECT_NE(diagnostics.Text().find("no data for 300 ms"), std::string::npos);
}

struct BadServerCase {
    const char* what;
    void (*setUp)(FakeServer&);
    bool opens;
    std::uint64_t readAt;
    const char* diagnostic;
};

TEST(RangeStreamBadServer, EachFailureIsADiagnosticAndAFailedReadOrOpen) {
    const BadServerCase cases[] = {
        {"not found", [](FakeServer& s) { s.status = 404; }, false, 0, "HTTP status 404"},
        {"redirect loop", [](FakeServer& s) { s.redirectLoop = true; }, false, 0,
         "more than 10 redirects"},
        {"range from elsewhere", [](FakeServer& s) { s.shiftedRange = true; }, false, 0,
         "starts at 1 where 0"},
        {"closes mid-stream",
         [](FakeServer& s) {
             s.closeAt = 10000;
             s.ranges = false;
         },
         true, 12000, "the body ended after 10000 of 65536 bytes"},
        {"connection fails", [](FakeServer& s) { s.failAt = 5000; }, true, 6000,
         "connection reset"},
        {"length changes", [](FakeServer& s) { s.laterTotal = 100000; }, true, 40000,
         "length changed from 65536 to 100000"},
        {"connection refused", [](FakeServer&) {}, false, 0, "cannot connect"},
    };
    for (const BadServerCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server = ServerOf(64 * 1024);
        c.setUp(server);
        FakeHttp http(server);
        Diagnostics diagnostics;
        RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
        const std::wstring url = std::string(c.what) == "connection refused"
                                     ? L"http://fake.test/refused"
                                     : FakeHttp::kUrl;
        ASSERT_EQ(stream.Open(url), c.opens);
        if (c.opens)
            ExpectRead(stream, server.body, 0, 2048);  // block 0 whole, so it is cached
        std::vector<std::uint8_t> out(100);
        std::size_t copied = 0;
        EXPECT_EQ(stream.Read(c.readAt, out.size(), out.data(), &copied), ReadStatus::Failed);
        EXPECT_NE(diagnostics.Text().find(c.diagnostic), std::string::npos) << diagnostics.Text();
        EXPECT_NE(diagnostics.Text().find("(http://fake.test/"), std::string::npos);
        // The bytes read before the failure stay readable.
        if (c.opens)
            ExpectRead(stream, server.body, 0, 100);
    }
}

TEST(RangeStreamBadServer, AfterAFailureTheServerIsLeftAloneForAPause) {
    FakeServer server = ServerOf(64 * 1024);
    server.failAt = 5000;
    FakeHttp http(server);
    RangeStreamLimits limits = SmallLimits();
    limits.retryPause = 300ms;
    Diagnostics diagnostics;
    RangeStream stream(&http, limits, diagnostics.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    std::vector<std::uint8_t> out(100);
    std::size_t copied = 0;
    const auto beforeFailure = std::chrono::steady_clock::now();
    ASSERT_EQ(stream.Read(6000, 100, out.data(), &copied), ReadStatus::Failed);
    // The block of the reads at 30000.
    const std::string there = "http://fake.test/start @29696-";

    // Elsewhere in the stream, at once and without asking the server.
    EXPECT_EQ(stream.Read(30000, 100, out.data(), &copied), ReadStatus::Failed);
    EXPECT_EQ(Count(http.Requests(), there), 0);
    EXPECT_NE(diagnostics.Text().find("no new request within 300 ms of a failure"),
              std::string::npos);

    // After the pause the server is asked again, and now it answers.
    ASSERT_TRUE(http.WaitIdle());
    http.Server().failAt.reset();
    ReadStatus status = ReadStatus::Failed;
    while (status == ReadStatus::Failed && std::chrono::steady_clock::now() - beforeFailure < 5s)
        status = stream.Read(30000, 100, out.data(), &copied);
    EXPECT_EQ(status, ReadStatus::Ok);
    EXPECT_GE(std::chrono::steady_clock::now() - beforeFailure, 300ms);
    EXPECT_EQ(Count(http.Requests(), there), 1);
}

TEST(RangeStreamBadServer, BytesBeyondTheDeclaredLengthAreDroppedWithADiagnostic) {
    FakeServer server = ServerOf(10 * 1024 + 5);
    server.extra = 3000;
    FakeHttp http(server);
    Diagnostics diagnostics;
    RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    for (std::uint64_t pos = 0; pos < server.body.size(); pos += 1000)
        ExpectRead(stream, server.body, pos, 1000);
    EXPECT_TRUE(http.WaitIdle());
    EXPECT_NE(diagnostics.Text().find("longer than its Content-Length"), std::string::npos);
}

TEST(RangeStreamBadServer, NoThreadForATransferFailsTheOpen) {
    FakeHttp http(ServerOf(100));
    http.refuseLaunch = true;
    Diagnostics diagnostics;
    RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
    EXPECT_FALSE(stream.Open(FakeHttp::kUrl));
    EXPECT_NE(diagnostics.Text().find("no thread"), std::string::npos);
    std::uint8_t byte;
    std::size_t copied = 0;
    EXPECT_EQ(stream.Read(0, 1, &byte, &copied), ReadStatus::Failed);
}

TEST(RangeStreamConcurrency, ReadersOnSeveralThreadsAllGetTheirBytes) {
    FakeServer server = ServerOf(256 * 1024);
    FakeHttp http(server);
    RangeStream stream(&http, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int i = 0; i < 50; ++i)
                ExpectRead(stream, server.body, random() % server.body.size(), 2000);
        });
    }
    for (std::thread& r : readers)
        r.join();
}

}  // namespace
