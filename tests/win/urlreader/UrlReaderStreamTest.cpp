// Streams as servers send them, through Wine's splitter in real graphs: bodies without a
// length (ended by the connection, or chunked), live streams with icy- headers at their
// real-time rate and sped up for an hour's worth, connections cut mid-stream, and the status
// line of old radio servers. Each plays the test tone: its length, pitch and level are
// measured on the decoded sound.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "tests/win/app/ComScope.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/urlreader/LoopbackReader.h"
#include "tests/win/urlreader/StreamGraph.h"

namespace {

using namespace std::chrono_literals;

// A cache far smaller than the 90 s clips (1.4 MB), so that they pass through it.
RangeStreamLimits SmallCache() {
    RangeStreamLimits limits;
    limits.cacheBlocks = 16;  // 1 MiB
    limits.readAheadBlocks = 6;
    limits.headBlocks = 4;
    return limits;
}

// The most the stream's cache may hold: its blocks, the pinned head and the spare buffers.
std::size_t CacheBound(const RangeStreamLimits& limits) {
    return (limits.cacheBlocks + limits.headBlocks + 4) * limits.blockSize;
}

void ExpectTone(const ToneMeter::Figures& f) {
    EXPECT_NEAR(f.hertz, 440, 5) << "the tone's pitch";
    EXPECT_GT(f.peak, 0.05) << "the tone's level";
}

// The live sources loop a 10 s file. Each join of the loop decodes as a short silence (an MP3
// or AAC encoder's delay and padding, a Vorbis stream's first block), and so does the
// stream's start where a reply joins it mid-frame: sound lost on the way shows as more.
constexpr double kLiveLoopSeconds = 10;

void ExpectLiveSilences(const ToneMeter::Figures& f) {
    const int joins = static_cast<int>(f.seconds / kLiveLoopSeconds) + 1;
    EXPECT_LE(f.silences, joins + 1)
        << "silences in " << f.seconds << " s of sound, the first at " << f.firstSilenceAt << " s";
    EXPECT_LE(f.silentSeconds, 0.05 * (joins + 1)) << "silent seconds";
}

// Waits until the graph has decoded this much sound, or ended, within the bound.
ToneMeter::Figures PlayFor(StreamGraph& g, double seconds, Millis bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (g.meter.Read().seconds < seconds && std::chrono::steady_clock::now() < until &&
           !g.WaitForEnd(50))
        ;
    return g.meter.Read();
}

struct FileCase {
    std::string path;
    RangeStreamLimits limits;
};

TEST(UrlReaderStreams, ThePlatformsSplitterPlaysEachFormatFromABodyWithoutALength) {
    ComScope com;
    std::vector<FileCase> cases;
    for (const char* serving : {"/~nolength/~norange", "/~chunked/~norange"})
        for (const char* file : {"tone.mp3", "tone.aac", "tone.ogg", "tone.opus", "faststart.m4a"})
            cases.push_back({std::string(serving) + "/streams/" + file, SmallCache()});
    // An MP4 file with its index at its end: the splitter goes there (within reach of the
    // bytes come, as the cache could hold them on the way), then back to the start.
    cases.push_back({"/~chunked/~norange/streams/tone.m4a", SmallCache()});
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path);
        DebugCapture capture;
        StreamGraph g;
        ASSERT_EQ(S_OK, g.Build(LoopbackUrl(c.path), c.limits));
        ASSERT_HRESULT_SUCCEEDED(g.Run());
        long code = 0;
        EXPECT_TRUE(g.WaitForEnd(60000, &code)) << "event " << code;
        const ToneMeter::Figures f = g.meter.Read();
        EXPECT_NEAR(f.seconds, 90, 0.5) << "the whole clip, and no more";
        ExpectTone(f);
        EXPECT_LE(g.Reader()->StreamStats().mostCacheBytes, CacheBound(c.limits));
        g.Close();
        EXPECT_EQ(capture.Text().find("URL Reader: "), std::string::npos) << capture.Text();
    }
}

// An MP4 file whose index is at its end, from a server without ranges and without a length:
// the splitter goes to the index, then back to the start. Where the index lies beyond what
// the cache could hold on the way, the read is answered at once, as one beyond any stream
// (StreamEnd.h), and there is nothing to play; without ranges nothing brings the bytes back.
TEST(UrlReaderStreams, AnMp4IndexBeyondTheCacheOfAStreamWithoutALengthCannotBeReached) {
    ComScope com;
    RangeStreamLimits limits = SmallCache();
    limits.cacheBlocks = 8;  // 512 KiB: the index at 1.44 MB is beyond reach of the first bytes
    limits.readAheadBlocks = 3;
    StreamGraph g;
    // The splitter finds no stream to connect to the meter.
    EXPECT_EQ(VFW_E_CANNOT_CONNECT,
              g.Build(LoopbackUrl("/~chunked/~norange/streams/tone.m4a"), limits));
    g.Close();
}

// IAsyncReader::Length of a growing source: an estimate (as far as any stream goes, since
// the splitter reads no further than the length it took) and the bytes come so far; reads
// past the end of the body then end the stream.
TEST(UrlReaderStreams, LengthIsAnEstimateUntilTheBodyEndsAndReadsPastItFail) {
    ComScope com;
    const std::vector<std::uint8_t> file = MediaBytes("streams/tone.mp3");
    ComPtr<IBaseFilter> filter = NewReader(HttpTimeouts{}, SmallCache());
    ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl("/~chunked/~norange/streams/tone.mp3")));
    ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
    LONGLONG total = 0, available = 0;
    ASSERT_EQ(VFW_S_ESTIMATED, reader->Length(&total, &available));
    EXPECT_EQ(total, static_cast<LONGLONG>(kMaxStreamLength));
    EXPECT_GE(available, 0);
    EXPECT_LT(available, static_cast<LONGLONG>(file.size()));
    std::vector<BYTE> out(65536);
    LONGLONG position = 0;
    for (; position + 65536 <= static_cast<LONGLONG>(file.size()); position += 65536) {
        ASSERT_EQ(S_OK, reader->SyncRead(position, 65536, out.data()));
        ASSERT_TRUE(std::equal(out.begin(), out.end(), file.begin() + position));
    }
    // The last bytes, then zeros: the splitter takes the whole buffer.
    std::fill(out.begin(), out.end(), 0xEE);
    ASSERT_EQ(S_FALSE, reader->SyncRead(position, 65536, out.data()));
    const std::size_t rest = file.size() - static_cast<std::size_t>(position);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + rest, file.begin() + position));
    EXPECT_TRUE(std::all_of(out.begin() + rest, out.end(), [](BYTE b) { return b == 0; }));
    ASSERT_EQ(S_OK, reader->Length(&total, &available));
    EXPECT_EQ(total, static_cast<LONGLONG>(file.size()));
    EXPECT_EQ(available, total);
    // Past the end once more gets zeros; after that reads fail, which ends the splitter's
    // stream (it reads on to the length it took, whatever a read returns).
    EXPECT_EQ(S_FALSE, reader->SyncRead(total, 4096, out.data()));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF),
              reader->SyncRead(total + 4096, 4096, out.data()));
    // The splitter's looks at the end of the length it took still get their bytes.
    EXPECT_EQ(S_OK,
              reader->SyncRead(static_cast<LONGLONG>(kMaxStreamLength) - 128, 128, out.data()));
}

struct LiveCase {
    const char* path;
    double seconds;  // of sound to play
};

// Endless streams from a radio server (icy- headers, no length, no ranges; an Ogg stream
// joined after its start): at the real-time rate, and sped up. The sound plays on, the graph
// does not end.
TEST(UrlReaderStreams, LiveStreamsPlayForAsLongAsTheyAreLetToAtTheirRateOrFaster) {
    ComScope com;
    const LiveCase cases[] = {
        {"/~live=16000/~burst=65536/~icy/streams/live.mp3", 6},
        {"/~live=320000/~icy/streams/live.mp3", 120},
        {"/~live=320000/~icy/~chunked/streams/live.aac", 120},
        {"/~live=320000/~icy/streams/live.ogg", 120},
        {"/~live=320000/~icy/streams/live.opus", 120},
    };
    for (const LiveCase& c : cases) {
        SCOPED_TRACE(c.path);
        DebugCapture capture;
        StreamGraph g;
        ASSERT_EQ(S_OK, g.Build(LoopbackUrl(c.path), SmallCache()));
        ASSERT_HRESULT_SUCCEEDED(g.Run());
        const ToneMeter::Figures f = PlayFor(g, c.seconds, 60000ms);
        EXPECT_GE(f.seconds, c.seconds);
        ExpectTone(f);
        ExpectLiveSilences(f);
        long code = 0;
        EXPECT_FALSE(g.WaitForEnd(0, &code)) << "the graph ended: event " << code;
        g.Close();
        EXPECT_EQ(capture.Text().find("URL Reader: "), std::string::npos) << capture.Text();
    }
}

// Where each live reply for path began so far, in the server's endless stream (its "/_live").
std::vector<std::uint64_t> LiveReplies(const std::string& path) {
    std::vector<std::uint64_t> starts;
    std::istringstream lines(LoopbackText("/_live"));
    std::string served;
    std::uint64_t offset = 0;
    while (lines >> served >> offset)
        if (served == path)
            starts.push_back(offset);
    return starts;
}

// A live stream's bytes, read in order in the splitter's odd sizes, are the server's endless
// stream from the point its reply joined: a burst of the past sent at once, then the rest at
// the stream's rate, across the joins of the server's loop, none lost and none twice.
TEST(UrlReaderStreams, ALiveStreamsBytesAreTheServersFromWhereItsReplyJoined) {
    ComScope com;
    const std::string path = "/~live=64000/~burst=131072/~icy/streams/live.mp3";
    const std::vector<std::uint8_t> source = MediaBytes("streams/live.mp3");
    ASSERT_FALSE(source.empty());
    const std::size_t before = LiveReplies(path).size();
    ComPtr<IBaseFilter> filter = NewReader(HttpTimeouts{}, SmallCache());
    ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl(path)));
    ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
    const std::size_t sizes[] = {65536, 1000, 4096, 30011, 7};
    std::vector<BYTE> out(65536);
    std::uint64_t position = 0;
    std::vector<BYTE> got;
    for (int i = 0; position < 131072 + 4 * 64000; ++i) {  // the burst and 4 s more
        const std::size_t n = sizes[i % std::size(sizes)];
        ASSERT_EQ(S_OK, reader->SyncRead(static_cast<LONGLONG>(position), static_cast<LONG>(n),
                                         out.data()))
            << "at byte " << position;
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
        position += n;
    }
    const std::vector<std::uint64_t> starts = LiveReplies(path);
    ASSERT_EQ(starts.size(), before + 1) << "one reply, no reconnect";
    std::size_t wrong = got.size();
    for (std::size_t i = 0; i < got.size() && wrong == got.size(); ++i)
        if (got[i] != source[(starts.back() + i) % source.size()])
            wrong = i;
    EXPECT_EQ(wrong, got.size()) << "the first byte that is not the stream's, of " << got.size();
    EXPECT_EQ(static_cast<CUrlReader*>(filter.Get())->StreamStats().reconnects, 0u);
}

// The process's memory: its working set (Wine gives no private bytes), and the private pages
// committed through the platform.
struct Memory {
    double workingSetMiB = 0;
    double committedMiB = 0;
};

Memory ProcessMemory() {
    Memory m;
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc)))
        m.workingSetMiB = static_cast<double>(pmc.WorkingSetSize) / (1024.0 * 1024.0);
    MEMORY_BASIC_INFORMATION mbi;
    const BYTE* at = nullptr;
    while (VirtualQuery(at, &mbi, sizeof(mbi)) == sizeof(mbi)) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            m.committedMiB += static_cast<double>(mbi.RegionSize) / (1024.0 * 1024.0);
        const BYTE* next = static_cast<const BYTE*>(mbi.BaseAddress) + mbi.RegionSize;
        if (next <= at)
            break;
        at = next;
    }
    return m;
}

// An hour of a 32 kbit/s radio stream, sent 120 times faster than real time: the stream's
// cache stays within its bound, and the process holds after the hour what it held after
// the first minute.
TEST(UrlReaderStreams, AnHourOfALiveStreamKeepsTheCacheBounded) {
    ComScope com;
    const RangeStreamLimits limits = SmallCache();
    StreamGraph g;
    ASSERT_EQ(S_OK, g.Build(LoopbackUrl("/~live=480000/~icy/streams/live32.mp3"), limits));
    ASSERT_HRESULT_SUCCEEDED(g.Run());
    ToneMeter::Figures f = PlayFor(g, 60, 60000ms);
    ASSERT_GE(f.seconds, 60);
    const Memory minute = ProcessMemory();
    f = PlayFor(g, 3600, 240000ms);
    ASSERT_GE(f.seconds, 3600) << "an hour of sound";
    ExpectTone(f);
    const Memory hour = ProcessMemory();
    const RangeStream::Stats stats = g.Reader()->StreamStats();
    std::printf(
        "after a minute: working set %.1f MiB, committed %.1f MiB; after an hour: %.1f "
        "MiB, %.1f MiB; the cache held at most %zu bytes; %llu bytes delivered\n",
        minute.workingSetMiB, minute.committedMiB, hour.workingSetMiB, hour.committedMiB,
        stats.mostCacheBytes, static_cast<unsigned long long>(stats.bytesDelivered));
    EXPECT_GE(stats.bytesDelivered, 3600u * 4000u);
    EXPECT_LE(stats.mostCacheBytes, CacheBound(limits));
    // The hour's 14 MB of stream and 300 MB of sound passed through; what grew since the first
    // minute is at most the cache filling up (it holds five minutes of this stream).
    const double slack = static_cast<double>(CacheBound(limits)) / (1024.0 * 1024.0) + 4.0;
    EXPECT_LT(hour.workingSetMiB - minute.workingSetMiB, slack);
    EXPECT_LT(hour.committedMiB - minute.committedMiB, slack);
    g.Close();
}

// The connection is reset at 30% of the file: the reader asks again from the byte reached,
// with a range, and every byte read is the file's; through the splitter, the clip plays
// whole.
TEST(UrlReaderStreams, ACutAt30PercentReconnectsWithARangeAndEveryByteIsTheFiles) {
    ComScope com;
    const std::vector<std::uint8_t> file = MediaBytes("streams/tone.mp3");
    const std::size_t cut = file.size() * 3 / 10;
    {
        DebugCapture capture;
        ComPtr<IBaseFilter> filter = NewReader();
        ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl("/~cut=0.3/streams/tone.mp3")));
        ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
        std::vector<BYTE> out(file.size());
        for (std::size_t at = 0; at < file.size(); at += 65536) {
            const LONG n = static_cast<LONG>(std::min<std::size_t>(65536, file.size() - at));
            ASSERT_EQ(S_OK, reader->SyncRead(static_cast<LONGLONG>(at), n, out.data() + at));
        }
        EXPECT_TRUE(out == std::vector<BYTE>(file.begin(), file.end()));
        const std::string text = capture.Text();
        EXPECT_NE(text.find("connection lost at byte " + std::to_string(cut)), std::string::npos)
            << text;
        EXPECT_NE(text.find("reconnected at byte " + std::to_string(cut) + " with a range"),
                  std::string::npos)
            << text;
        EXPECT_GE(static_cast<CUrlReader*>(filter.Get())->StreamStats().reconnects, 1u);
    }
    DebugCapture capture;
    StreamGraph g;
    ASSERT_EQ(S_OK, g.Build(LoopbackUrl("/~cut=0.3/streams/tone.mp3"), SmallCache()));
    ASSERT_HRESULT_SUCCEEDED(g.Run());
    EXPECT_TRUE(g.WaitForEnd(60000));
    EXPECT_NEAR(g.meter.Read().seconds, 90, 0.1);
    ExpectTone(g.meter.Read());
    g.Close();
    EXPECT_NE(capture.Text().find("with a range"), std::string::npos) << capture.Text();
}

// A live server that resets each connection after 200 kB: each time the reader connects
// again and the stream follows on from the live point, through the splitter, the sound
// playing on (an Ogg stream's headers sent again are dropped, OggRebase.h).
TEST(UrlReaderStreams, ALiveStreamCutAgainAndAgainPlaysOn) {
    ComScope com;
    for (const char* path : {"/~live=320000/~icy/~cut=200000/streams/live.mp3",
                             "/~live=320000/~icy/~cut=200000/streams/live.opus"}) {
        SCOPED_TRACE(path);
        DebugCapture capture;
        StreamGraph g;
        ASSERT_EQ(S_OK, g.Build(LoopbackUrl(path), SmallCache()));
        ASSERT_HRESULT_SUCCEEDED(g.Run());
        const ToneMeter::Figures f = PlayFor(g, 120, 60000ms);
        EXPECT_GE(f.seconds, 120);
        ExpectTone(f);
        EXPECT_FALSE(g.WaitForEnd(0));
        const RangeStream::Stats stats = g.Reader()->StreamStats();
        EXPECT_GE(stats.reconnects, 5u);
        g.Close();
        const std::string text = capture.Text();
        EXPECT_NE(text.find("a live stream, following on"), std::string::npos) << text;
        EXPECT_EQ(text.find("gave up"), std::string::npos) << text;
    }
}

// Old radio servers answer "ICY 200 OK". Wine's WinHTTP takes it as a status line of code
// 200: the reply is a body without a length, its bytes the file's.
TEST(UrlReaderStreams, AnIcyStatusLineIsTakenForAnHttpOne) {
    ComScope com;
    DebugCapture capture;
    const std::vector<std::uint8_t> file = MediaBytes("streams/tone.mp3");
    ComPtr<IBaseFilter> filter = NewReader();
    ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl("/~icyline/~icy/streams/tone.mp3")));
    ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(VFW_S_ESTIMATED, reader->Length(&total, &available));
    std::vector<BYTE> out(100000);
    ASSERT_EQ(S_OK, reader->SyncRead(0, 100000, out.data()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin()));
    EXPECT_EQ(capture.Text().find("URL Reader: "), std::string::npos) << capture.Text();
}

}  // namespace
