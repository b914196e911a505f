// Streams whose replies give no length: read once in order from a bounded cache with the
// first blocks pinned, the end of the body the end of the stream, reads far beyond the bytes
// answered at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "FakeHttp.h"
#include "StreamChecks.h"
#include "urlreader/OggRebase.h"
#include "urlreader/RangeStream.h"

namespace {

using namespace std::chrono_literals;

FakeServer NoLength(std::size_t size, bool chunked = false) {
    FakeServer s;
    s.body = PatternBytes(size);
    s.chunk = 700;  // never a block multiple
    s.ranges = false;
    s.noLength = !chunked;
    s.chunked = chunked;
    return s;
}

TEST(RangeStreamUnknownLength, ABodyWithoutALengthIsReadInOrderToItsEndWhichIsTheStreams) {
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "ended by the connection");
        const FakeServer server = NoLength(20 * 1024 + 333, chunked);
        FakeHttp http(server);
        Diagnostics diagnostics;
        RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        EXPECT_EQ(stream.Length(), std::nullopt);
        EXPECT_FALSE(stream.RangesHonoured());
        EXPECT_FALSE(stream.Live());
        std::uint64_t available = stream.Available();
        for (std::uint64_t pos = 0; pos < server.body.size(); pos += 700) {
            ExpectRead(stream, server.body, pos, 700);
            // What has come grows with the reads, and says where the bytes have got to.
            const std::uint64_t now = stream.Available();
            EXPECT_GE(now, available);
            EXPECT_GE(now, std::min<std::uint64_t>(pos + 700, server.body.size()));
            EXPECT_LE(now, server.body.size());
            available = now;
        }
        // The body's end was the stream's: its length, and nothing past it.
        EXPECT_EQ(stream.Length(), server.body.size());
        EXPECT_EQ(stream.Available(), server.body.size());
        ExpectRead(stream, server.body, server.body.size() - 10, 4096);
        ExpectRead(stream, server.body, server.body.size(), 10);
        // The splitter keeps the length it took: its looks near that end get their bytes.
        std::vector<std::uint8_t> tail(128, 0xEE);
        std::size_t copied = 0;
        ASSERT_EQ(stream.Read(kMaxStreamLength - 128, tail.size(), tail.data(), &copied),
                  ReadStatus::Ok);
        EXPECT_EQ(copied, tail.size());
        EXPECT_EQ(tail, std::vector<std::uint8_t>(128, 0));
        // One request: the first asked for a range, which the server ignored.
        EXPECT_EQ(http.Requests(), std::vector<std::string>{"http://fake.test/start @0-2048"});
        EXPECT_EQ(diagnostics.Text(), "");
    }
}

TEST(RangeStreamUnknownLength, TheFirstBlocksStayForTheSplittersReturnButOlderOnesGo) {
    const FakeServer server = NoLength(64 * 1024);
    FakeHttp http(server);
    const RangeStreamLimits limits = SmallLimits();
    Diagnostics diagnostics;
    RangeStream stream(&http, limits, diagnostics.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    for (std::uint64_t pos = 0; pos < 40 * 1024; pos += 1000)
        ExpectRead(stream, server.body, pos, 1000);
    // The pinned head (the splitter's type finding, then its demuxer from the start), and the
    // blocks just behind the reader, are still there.
    ExpectRead(stream, server.body, 0, limits.headBlocks * limits.blockSize);
    ExpectRead(stream, server.body, 40 * 1024 - 3000, 2000);
    // An older one is not, and cannot be asked for again.
    std::vector<std::uint8_t> out(100);
    std::size_t copied = 0;
    EXPECT_EQ(stream.Read(10 * 1024, out.size(), out.data(), &copied), ReadStatus::Failed);
    EXPECT_NE(diagnostics.Text().find("the bytes at 10240 are no longer held"), std::string::npos)
        << diagnostics.Text();
    EXPECT_EQ(http.Requests().size(), 1u);
    // Reading in order goes on.
    ExpectRead(stream, server.body, 40 * 1024, 5000);
}

// A live stream runs for ever through the same memory: the cache's blocks, the pinned head
// and the spare buffers, whatever the length.
TEST(RangeStreamUnknownLength, AnEndlessStreamHoldsTheSameMemoryHoweverLongItRuns) {
    FakeServer server;
    server.live = true;
    server.chunk = 3000;
    FakeHttp http(server);
    const RangeStreamLimits limits = SmallLimits();
    RangeStream stream(&http, limits, nullptr);
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    constexpr std::uint64_t kRun = 16 * 1024 * 1024;  // 16384 blocks through a cache of 16
    for (std::uint64_t pos = 0; pos < kRun; pos += 4096)
        ExpectBytes(stream, pos, 4096, LiveByte);
    const RangeStream::Stats stats = stream.GetStats();
    EXPECT_GE(stats.bytesDelivered, kRun);
    EXPECT_LE(stats.mostCacheBytes,
              (limits.cacheBlocks + limits.headBlocks + 4) * limits.blockSize);
    EXPECT_EQ(stream.Length(), std::nullopt);
    EXPECT_GE(stream.Available(), kRun);
    ExpectBytes(stream, 0, limits.headBlocks * limits.blockSize, LiveByte);
    EXPECT_EQ(http.LiveStarts().size(), 1u);
}

// The platform's splitter takes a length far beyond the stream and looks near its end (and
// its type finders at offsets their guesses give): such reads get their bytes at once,
// without a request and without moving the stream on. Nearer, a file's read waits for the
// body to get there.
TEST(RangeStreamUnknownLength, ReadsFarBeyondTheBytesAreAnsweredAtOnce) {
    FakeServer live;
    live.live = true;
    live.icy = true;
    const FakeServer file = NoLength(64 * 1024);
    const RangeStreamLimits limits = SmallLimits();
    const std::uint64_t cacheBytes = limits.cacheBlocks * limits.blockSize;
    const std::uint64_t readAhead = limits.readAheadBlocks * limits.blockSize;
    for (const bool isLive : {true, false}) {
        SCOPED_TRACE(isLive ? "live" : "a file");
        FakeHttp http(isLive ? live : file);
        RangeStream stream(&http, limits, nullptr);
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        EXPECT_EQ(stream.Live(), isLive);
        std::vector<std::uint8_t> first(100);
        std::size_t copied = 0;
        ASSERT_EQ(stream.Read(0, first.size(), first.data(), &copied), ReadStatus::Ok);
        // The bytes get no further than the read-ahead and a chunk beyond the reader.
        const std::uint64_t reached = 100 + readAhead + 4096;
        const std::uint64_t far[] = {kMaxStreamLength - 128, kMaxStreamLength / 2,
                                     reached + (isLive ? readAhead : cacheBytes) + 1};
        for (const std::uint64_t at : far) {
            std::vector<std::uint8_t> out(128, 0xEE);
            ASSERT_EQ(stream.Read(at, out.size(), out.data(), &copied,
                                  std::chrono::steady_clock::now() + 100ms),
                      ReadStatus::Ok)
                << at;
            EXPECT_EQ(copied, out.size());
            EXPECT_EQ(out, std::vector<std::uint8_t>(128, 0)) << at;
        }
        EXPECT_EQ(http.Requests().size(), 1u);
        // The reader has not moved on: the next bytes in order are still there.
        if (isLive) {
            ExpectBytes(stream, 100, 900, LiveByte);
        } else {
            ExpectRead(stream, file.body, 100, 900);
            ExpectRead(stream, file.body, 100 + cacheBytes - 1000, 1000);  // waited for
        }
    }
}

TEST(RangeStreamUnknownLength, AnEmptyFileOpensAsAnEmptyStream) {
    FakeServer server;  // honours ranges: 416 to the first one
    FakeHttp http(server);
    Diagnostics diagnostics;
    RangeStream stream(&http, SmallLimits(), diagnostics.Sink());
    ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
    EXPECT_EQ(stream.Length(), 0u);
    ExpectRead(stream, server.body, 0, 100);
    EXPECT_EQ(diagnostics.Text(), "");
}

// One Ogg page: capture pattern, flags, granule, serial, sequence, checksum, one segment.
std::vector<std::uint8_t> OggPage(std::uint8_t flags, std::int64_t granule, std::uint32_t serial,
                                  std::uint32_t sequence, const std::string& packet) {
    std::vector<std::uint8_t> page(27 + 1 + packet.size(), 0);
    std::memcpy(page.data(), "OggS", 4);
    page[5] = flags;
    for (int i = 0; i < 8; ++i)
        page[6 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i));
    for (int i = 0; i < 4; ++i) {
        page[14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        page[18 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    }
    page[26] = 1;
    page[27] = static_cast<std::uint8_t>(packet.size());
    std::memcpy(page.data() + 28, packet.data(), packet.size());
    const std::uint32_t crc = OggCrc(page.data(), page.size());
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return page;
}

// An Ogg stream joined in the middle: without a length its granule positions start again
// from 1 (OggRebase), with one the bytes stay exactly the server's.
TEST(RangeStreamUnknownLength, AnOggStreamWithoutALengthStartsAtGranuleOne) {
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> rebased;
    const auto add = [&](std::int64_t granule, std::int64_t expected, std::uint8_t flags,
                         const std::string& packet) {
        static std::uint32_t sequence = 0;
        const std::vector<std::uint8_t> page = OggPage(flags, granule, 7, sequence, packet);
        const std::vector<std::uint8_t> want = OggPage(flags, expected, 7, sequence++, packet);
        body.insert(body.end(), page.begin(), page.end());
        rebased.insert(rebased.end(), want.begin(), want.end());
    };
    add(0, 0, 0x02, "OpusHead" + std::string(11, '\1'));
    add(0, 0, 0, "OpusTags" + std::string(8, '\0'));
    for (int i = 0; i < 300; ++i)
        add(960000 + 960 * i, 1 + 960 * i, 0, std::string(200, static_cast<char>(i)));
    for (const bool withLength : {false, true}) {
        SCOPED_TRACE(withLength ? "with a length" : "without");
        FakeServer server;
        server.body = body;
        server.ranges = false;
        server.noLength = !withLength;
        FakeHttp http(server);
        RangeStream stream(&http, SmallLimits(), nullptr);
        ASSERT_TRUE(stream.Open(FakeHttp::kUrl));
        const std::vector<std::uint8_t>& expected = withLength ? body : rebased;
        for (std::uint64_t pos = 0; pos < body.size(); pos += 999)
            ExpectRead(stream, expected, pos, 999);
        EXPECT_EQ(stream.Length(), body.size());
    }
}

}  // namespace
