// The URL reader's IAsyncReader over WinHTTP against the loopback server: its bytes, its
// failures, and how fast a read waiting on a stalled server gives up when told to.
#include <future>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "tests/win/app/ComScope.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/urlreader/LoopbackReader.h"
#include "urlreader/UrlReader.h"

namespace {

using namespace std::chrono_literals;

// Reads through SyncRead and checks the bytes against expected; short at the end.
void ExpectSyncRead(IAsyncReader* reader, const std::vector<std::uint8_t>& expected,
                    LONGLONG position, LONG length) {
    // The filler byte 0xEE makes a byte that the read claims but never wrote show up as a
    // mismatch, unless the expected byte happens to be 0xEE too.
    std::vector<BYTE> out(static_cast<std::size_t>(length), 0xEE);
    const HRESULT hr = reader->SyncRead(position, length, out.data());
    // Counts the bytes from position to the end, never below zero. The position must not lie
    // beyond the end of expected, because the comparison below forms an iterator from it.
    const LONGLONG available =
        std::max<LONGLONG>(0, static_cast<LONGLONG>(expected.size()) - position);
    // A short read is a success with S_FALSE, not an error. This ASSERT leaves only the helper:
    // the calling test goes on after a failure here.
    ASSERT_EQ(hr, available >= length ? S_OK : S_FALSE) << "at " << position;
    // Only the bytes that exist are compared. Ten bytes before the end with a length of 4096,
    // available is 10, so S_FALSE is due and 10 bytes are checked.
    const std::size_t n = static_cast<std::size_t>(std::min<LONGLONG>(length, available));
    ASSERT_TRUE(std::equal(out.begin(), out.begin() + n, expected.begin() + position))
        << "bytes differ in [" << position << ", " << position + length << ")";
}

TEST(UrlReaderRead, RandomReadsEqualTheServedBytesWhateverTheServerDoes) {
    ComScope com;
    const std::vector<std::uint8_t> clip = MediaBytes("clip.avi");
    // An empty clip would make the random positions below divide by zero.
    ASSERT_FALSE(clip.empty());
    const struct {
        const char* path;
        bool ranges;
    } servers[] = {
        {"/clip.avi", true},
        {"/~norange/clip.avi", false},
        {"/~redirect=3/clip.avi", true},
        {"/~absredirect/~redirect=2/~norange/clip.avi", false},
        {"/~slow=4000000/clip.avi", true},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.path);
        ComPtr<IBaseFilter> filter = NewReader();
        ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl(server.path)));
        ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
        ASSERT_TRUE(reader);
        LONGLONG total = 0, available = 0;
        ASSERT_EQ(S_OK, reader->Length(&total, &available));
        EXPECT_EQ(total, static_cast<LONGLONG>(clip.size()));
        // The reader has to report the whole length as available straight after the load, also
        // where the server honours no ranges.
        EXPECT_EQ(available, total);

        // The fixed seed gives each server the same 60 positions and lengths, so a failure can be
        // repeated and compared between servers.
        std::mt19937 random(11);
        for (int i = 0; i < 60; ++i) {
            const LONGLONG position = random() % clip.size();
            // Lengths run from 1 to 100000 and are not fitted to the position, so a read near the
            // end may come out short, which the helper allows for.
            ExpectSyncRead(reader.Get(), clip, position, 1 + random() % 100000);
        }
        ExpectSyncRead(reader.Get(), clip, total - 10, 4096);  // clipped at the end
    }
}

// The queued reads of a splitter that uses Request and WaitForNext, with the platform's
// memory allocator from RequestAllocator.
TEST(UrlReaderRead, QueuedRequestsComeBackFilledInOrder) {
    ComScope com;
    const std::vector<std::uint8_t> bytes = PatternBytes(300000);
    ComPtr<IBaseFilter> filter = NewReader();
    ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl("/_pattern/300000")));
    ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
    // Four buffers of 65536 bytes, one for each request below. All four samples are out before the
    // first WaitForNext, so with fewer buffers GetBuffer would block for good.
    ALLOCATOR_PROPERTIES props = {4, 65536, 1, 0};
    ComPtr<IMemAllocator> allocator;
    ASSERT_HRESULT_SUCCEEDED(reader->RequestAllocator(nullptr, &props, &allocator));
    // An allocator hands out buffers only once it is committed.
    ASSERT_HRESULT_SUCCEEDED(allocator->Commit());

    const LONGLONG starts[] = {0, 250000, 100000, 290000};  // the last one runs past the end
    for (int i = 0; i < 4; ++i) {
        ComPtr<IMediaSample> sample;
        ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
        // IAsyncReader takes byte positions as sample times, multiplied by 10000000: position
        // 250000 becomes 2500000000000. The products need the 64 bits that LONGLONG gives them.
        REFERENCE_TIME tStart = starts[i] * 10000000, tStop = (starts[i] + 65536) * 10000000;
        ASSERT_HRESULT_SUCCEEDED(sample->SetTime(&tStart, &tStop));
        // The index travels as the request's user value and comes back from WaitForNext, which is
        // how the loop below checks the order.
        ASSERT_EQ(S_OK, reader->Request(sample.Get(), i));
        sample.Detach();  // the reader hands this reference back through WaitForNext
    }
    for (int i = 0; i < 4; ++i) {
        IMediaSample* raw = nullptr;
        // No request uses 99, so a user value left unwritten cannot pass for a right one.
        DWORD_PTR user = 99;
        const HRESULT hr = reader->WaitForNext(5000, &raw, &user);
        ComPtr<IMediaSample> sample;
        // Attach takes over the reference given up by Detach without adding another, so the sample
        // goes back to the allocator at the end of each pass.
        sample.Attach(raw);
        ASSERT_TRUE(sample);
        ASSERT_EQ(user, static_cast<DWORD_PTR>(i));
        const LONGLONG start = starts[i];
        // Starts 0 and 100000 give the full 65536 bytes and S_OK. Start 250000 gives 50000 and
        // start 290000 gives 10000, both with S_FALSE.
        const long expected = static_cast<long>(std::min<LONGLONG>(65536, 300000 - start));
        EXPECT_EQ(hr, expected == 65536 ? S_OK : S_FALSE);
        ASSERT_EQ(sample->GetActualDataLength(), expected);
        BYTE* data = nullptr;
        ASSERT_HRESULT_SUCCEEDED(sample->GetPointer(&data));
        EXPECT_TRUE(std::equal(data, data + expected, bytes.begin() + start)) << "sample " << i;
        REFERENCE_TIME tStart = 0, tStop = 0;
        ASSERT_HRESULT_SUCCEEDED(sample->GetTime(&tStart, &tStop));
        // The reader moves the stop time back to the last byte it delivered: for start 290000 that
        // is 300000 * 10000000, not the 355536 * 10000000 that was asked for.
        EXPECT_EQ(tStop, (start + expected) * 10000000);
    }
    // Nothing queued: a short wait times out with no sample.
    IMediaSample* none = reinterpret_cast<IMediaSample*>(1);
    DWORD_PTR user = 0;
    EXPECT_EQ(VFW_E_TIMEOUT, reader->WaitForNext(10, &none, &user));
    // The pointer went in as 1, so null shows that WaitForNext cleared it on the timeout.
    EXPECT_EQ(nullptr, none);
    EXPECT_HRESULT_SUCCEEDED(allocator->Decommit());
}

// The checks run in two stages on one filter, and their order matters: first what it answers with
// no stream, then, after a load that works, what it refuses with one.
TEST(UrlReaderRead, ArgumentsOutsideTheContractAreRefused) {
    ComScope com;
    ComPtr<IBaseFilter> filter = NewReader();
    ComPtr<IFileSourceFilter> source;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&source));
    EXPECT_EQ(E_POINTER, source->Load(nullptr, nullptr));
    // A pointer that is not null going in shows that GetCurFile clears it even when it fails.
    LPOLESTR name = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(E_FAIL, source->GetCurFile(&name, nullptr));
    EXPECT_EQ(nullptr, name);
    IEnumPins* pins = nullptr;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    IPin* pin = nullptr;
    EXPECT_EQ(S_FALSE, pins->Next(1, &pin, nullptr));  // no pin before a stream is loaded
    pins->Release();

    ASSERT_EQ(S_OK, source->Load(LoopbackUrl("/_pattern/1000").c_str(), nullptr));
    // A filter that holds a stream refuses another Load, even of the same URL.
    EXPECT_EQ(E_UNEXPECTED, source->Load(LoopbackUrl("/_pattern/1000").c_str(), nullptr));
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(S_OK, source->GetCurFile(&name, &mt));
    EXPECT_EQ(std::wstring(name), LoopbackUrl("/_pattern/1000"));
    EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
    // The caller owns the name and the format block that GetCurFile returns. CoTaskMemFree accepts
    // null, so a type without a format block needs no check.
    CoTaskMemFree(name);
    CoTaskMemFree(mt.pbFormat);

    ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
    BYTE byte;
    EXPECT_EQ(E_POINTER, reader->SyncRead(0, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, reader->SyncRead(-1, 1, &byte));
    EXPECT_EQ(E_INVALIDARG, reader->SyncRead(0, -1, &byte));
    // The stream's positions are 0 to 999, so 1000 is its very end: a short read of nothing, not
    // an invalid argument.
    EXPECT_EQ(S_FALSE, reader->SyncRead(1000, 1, &byte));  // past the end: nothing read
    EXPECT_EQ(E_POINTER, reader->Length(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, reader->WaitForNext(0, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, reader->Request(nullptr, 0));
}

// One bad server and the place where its failure must show. If load is a failure code, the case
// ends with Load and readAt goes unused. If it is S_OK, the load must work and the read at readAt
// must fail instead. In both cases text must appear in the diagnostic.
struct FailureCase {
    const char* what;
    std::wstring url;
    HRESULT load;      // Load's result
    LONGLONG readAt;   // when the load succeeds: a read there fails
    const char* text;  // in the diagnostic
};

TEST(UrlReaderFailure, BadServersGiveADiagnosticAndAFailureNotAHang) {
    ComScope com;
    // In the two S_OK rows the trouble starts at byte 200000. The test's first read, of bytes 0 to
    // 99999, therefore works, and the one at 300000 can never be filled.
    const FailureCase cases[] = {
        {"not found", LoopbackUrl("/nothing-here.avi"), E_FAIL, 0, "HTTP status 404"},
        {"server error", LoopbackUrl("/~status=500/clip.avi"), E_FAIL, 0, "HTTP status 500"},
        {"redirect loop", LoopbackUrl("/~loop/clip.avi"), E_FAIL, 0, "more than 10 redirects"},
        {"range from elsewhere", LoopbackUrl("/~badrange/clip.avi"), E_FAIL, 0,
         "starts at 1 where 0"},
        {"never answers", LoopbackUrl("/~headstall/clip.avi"), E_FAIL, 0, "timed out"},
        {"nobody listens", ClosedPortUrl(), E_FAIL, 0, "cannot connect"},
        {"not http", L"ftp://127.0.0.1/clip.avi", E_INVALIDARG, 0, "not an http or https URL"},
        {"untrusted certificate", UntrustedHttpsUrl("/clip.avi"), E_FAIL, 0,
         "TLS certificate or handshake refused"},
        {"closes mid-stream", LoopbackUrl("/~norange/~short=200000/clip.avi"), S_OK, 300000,
         "the body ended after 200000 of"},
        {"stalls mid-stream", LoopbackUrl("/~stall=200000/clip.avi"), S_OK, 300000, "timed out"},
    };
    // A broken connection is tried again a few times, quickly here, before the read fails.
    RangeStreamLimits limits;
    limits.reconnectPause = std::chrono::milliseconds(10);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture capture;
        ComPtr<IBaseFilter> filter = NewReader(ShortTimeouts(), limits);
        // Only the load is held to the 5 seconds; the reads further down are not timed.
        const Millis took = TimeOf([&] { EXPECT_EQ(c.load, LoadReader(filter.Get(), c.url)); });
        EXPECT_LT(took, 5000ms);
        if (SUCCEEDED(c.load)) {
            ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
            std::vector<BYTE> out(100000);
            ASSERT_EQ(S_OK, reader->SyncRead(0, 100000, out.data()));
            // FAILED does not count S_FALSE, so a read that merely came back short would not pass
            // here.
            EXPECT_TRUE(FAILED(reader->SyncRead(c.readAt, 1000, out.data())));
            // What came before the failure stays readable.
            EXPECT_EQ(S_OK, reader->SyncRead(0, 1000, out.data()));
        }
        EXPECT_NE(capture.Text().find(c.text), std::string::npos) << capture.Text();
        // A search with rfind from position 0 can match only at the start, so this checks that the
        // captured text begins with the prefix.
        EXPECT_EQ(capture.Text().rfind("URL Reader: ", 0), 0u) << capture.Text();
        if (SUCCEEDED(c.load)) {
            EXPECT_NE(capture.Text().find("gave up after 5 tries"), std::string::npos)
                << capture.Text();
        }
    }
}

// The reader as its class factory makes it gives up a server that takes no connection at its
// connect timeout (5 s), with the diagnostic, rather than waiting on.
TEST(UrlReaderFailure, AServerThatTakesNoConnectionTimesOutAtTheConnectTimeout) {
    ComScope com;
    // Declared before the filter, so the port is let go only after the filter is gone.
    const UnansweredPort port;
    ASSERT_FALSE(port.Url().empty());
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter;
    // The object is made without a reference of its own. This query adds the first one, which the
    // ComPtr then owns and releases.
    ASSERT_EQ(S_OK, CUrlReader::CreateInstance(nullptr, &hr)
                        ->NonDelegatingQueryInterface(
                            IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf())));
    DebugCapture capture;
    const Millis took = TimeOf([&] { EXPECT_EQ(E_FAIL, LoadReader(filter.Get(), port.Url())); });
    // The two bounds enclose the 5 s timeout. The lower one rules out a quick refusal, and the
    // upper one leaves no room for a second full wait, which would end at about 10 s.
    EXPECT_GE(took, 4500ms) << "it gave up before the timeout: " << capture.Text();
    EXPECT_LT(took, 9000ms) << "it waited past the timeout";
    EXPECT_EQ(capture.Text().rfind("URL Reader: ", 0), 0u) << capture.Text();
    EXPECT_NE(capture.Text().find("timed out"), std::string::npos) << capture.Text();
    ComPtr<IPin> none;
    EXPECT_EQ(VFW_E_NOT_FOUND, filter->FindPin(L"Output", &none)) << "nothing loaded";
}

TEST(UrlReaderFailure, ALongerBodyThanDeclaredIsCutToItsLength) {
    ComScope com;
    DebugCapture capture;
    const std::vector<std::uint8_t> bytes = PatternBytes(200000);
    ComPtr<IBaseFilter> filter = NewReader();
    ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl("/~long=5000/_pattern/200000")));
    ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
    // Asks for exactly the declared length, so the helper expects S_OK and all 200000 bytes.
    ExpectSyncRead(reader.Get(), bytes, 0, 200000);
    // The surplus may be left on a kept-alive connection: the next stream from the same
    // server still reads right.
    ComPtr<IBaseFilter> next = NewReader();
    ASSERT_EQ(S_OK, LoadReader(next.Get(), LoopbackUrl("/_pattern/200000")));
    // Surplus bytes taken for the start of this reply would put the pattern out of step, and the
    // comparison would show it.
    ExpectSyncRead(AsyncReader(next.Get()).Get(), bytes, 100000, 1000);
}

// A read on its own thread, waiting on the server.
struct StalledRead {
    ComPtr<IAsyncReader> reader;
    std::vector<BYTE> out = std::vector<BYTE>(4096);
    // Declared last so that it is destroyed first: the destructor of a future from std::async
    // waits for the thread, which still uses reader and out. A test that leaves early on an ASSERT
    // thus waits for the read to end.
    std::future<HRESULT> result;

    StalledRead(IAsyncReader* r, LONGLONG position) : reader(r) {
        // The async policy forces a thread of its own; a deferred call would never start under
        // wait_for. The lambda holds this, so the object must stay where it was built.
        result = std::async(std::launch::async, [this, position] {
            // COM is initialised for each thread, so the test's own ComScope does not cover this
            // one.
            ComScope threadCom;
            return reader->SyncRead(position, 4096, out.data());
        });
    }
    // True means that the read is still running after 300 ms, which the tests take as waiting on
    // the stall. Call it before EndsWithin, which uses up the future.
    bool Waiting() { return result.wait_for(300ms) == std::future_status::timeout; }
    // The read's result once it ended within the bound; fails the test otherwise.
    HRESULT EndsWithin(Millis bound) {
        if (result.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "the read did not return within " << bound.count() << " ms";
            result.wait();
        }
        // A future gives its result once, so EndsWithin may be called only once for each read.
        return result.get();
    }
};

TEST(UrlReaderCancel, StopAndFlushEndAStalledReadAtOnce) {
    ComScope com;
    const std::wstring url = LoopbackUrl("/~stall=100000/clip.avi");
    {
        ComPtr<IBaseFilter> filter = NewReader();
        ASSERT_EQ(S_OK, LoadReader(filter.Get(), url));
        ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
        // The server stalls at byte 100000, so a read at 200000 has nothing to return and stays
        // waiting.
        StalledRead read(reader.Get(), 200000);
        ASSERT_TRUE(read.Waiting());
        // A new filter is already stopped. Pausing it first makes the Stop a real change of state.
        ASSERT_HRESULT_SUCCEEDED(filter->Pause());
        ASSERT_HRESULT_SUCCEEDED(filter->Stop());
        EXPECT_EQ(E_ABORT, read.EndsWithin(1000ms));
        // Reads go on after the stop: the bytes before the stall are still there.
        std::vector<BYTE> head(1000);
        EXPECT_EQ(S_OK, reader->SyncRead(0, 1000, head.data()));
    }
    {
        ComPtr<IBaseFilter> filter = NewReader();
        ASSERT_EQ(S_OK, LoadReader(filter.Get(), url));
        ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
        StalledRead read(reader.Get(), 200000);
        ASSERT_TRUE(read.Waiting());
        EXPECT_EQ(S_OK, reader->BeginFlush());
        EXPECT_EQ(VFW_E_WRONG_STATE, read.EndsWithin(1000ms));
        BYTE byte;
        // The flush holds until EndFlush: even byte 0, which lies before the stall, is refused
        // meanwhile. A Stop, in contrast, ends only the waiting read.
        EXPECT_EQ(VFW_E_WRONG_STATE, reader->SyncRead(0, 1, &byte));
        EXPECT_EQ(S_OK, reader->EndFlush());
        EXPECT_EQ(S_OK, reader->SyncRead(0, 1, &byte));
    }
}

// The player's cancel of an open: AbortOperation, from another thread, ends a Load waiting for
// the first reply and a read waiting on the body at once, and the pin takes no connection
// afterwards, so a graph trying other splitters on it never waits on the network again.
TEST(UrlReaderCancel, AbortOperationEndsTheWaitsAndRefusesConnections) {
    ComScope com;
    {
        DebugCapture capture;
        ComPtr<IBaseFilter> filter = NewReader();
        ComPtr<IAMOpenProgress> progress;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_IAMOpenProgress,
                                               reinterpret_cast<void**>(progress.GetAddressOf())));
        EXPECT_EQ(E_POINTER, progress->QueryProgress(nullptr, nullptr));
        // The lambda uses filter by reference. The future is declared after it and so is destroyed
        // first, waiting for the Load to return before the filter goes.
        std::future<HRESULT> load = std::async(std::launch::async, [&] {
            ComScope threadCom;
            return LoadReader(filter.Get(), LoopbackUrl("/~headstall/clip.avi"));
        });
        // The Load must still be running here, or the abort below would not be tested against a
        // waiting one.
        ASSERT_EQ(std::future_status::timeout, load.wait_for(300ms)) << "the Load did not wait";
        EXPECT_EQ(S_OK, progress->AbortOperation());
        ASSERT_EQ(std::future_status::ready, load.wait_for(1000ms)) << "the Load went on waiting";
        EXPECT_EQ(E_ABORT, load.get());
        EXPECT_NE(capture.Text().find("URL Reader: the open was cancelled\n"), std::string::npos)
            << capture.Text();
    }
    {
        ComPtr<IBaseFilter> filter = NewReader();
        ASSERT_EQ(S_OK, LoadReader(filter.Get(), LoopbackUrl("/~stall=100000/clip.avi")));
        ComPtr<IAMOpenProgress> progress;
        ASSERT_EQ(S_OK, filter->QueryInterface(IID_IAMOpenProgress,
                                               reinterpret_cast<void**>(progress.GetAddressOf())));
        // Starting both at -1 shows that QueryProgress really wrote them, since the checks accept
        // nothing below zero.
        LONGLONG total = -1;
        LONGLONG current = -1;
        EXPECT_EQ(S_OK, progress->QueryProgress(&total, &current));
        EXPECT_EQ(total, static_cast<LONGLONG>(MediaBytes("clip.avi").size()));
        EXPECT_GE(current, 0);
        EXPECT_LE(current, total);

        ComPtr<IAsyncReader> reader = AsyncReader(filter.Get());
        StalledRead read(reader.Get(), 200000);
        ASSERT_TRUE(read.Waiting());
        EXPECT_EQ(S_OK, progress->AbortOperation());
        // A cancelled read reports the pin as not connected, unlike the E_ABORT of a Stop. The
        // cancel also lasts: the read of byte 0 below is refused as well.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, read.EndsWithin(1000ms));
        BYTE byte;
        EXPECT_EQ(VFW_E_NOT_CONNECTED, reader->SyncRead(0, 1, &byte));

        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&graph)));
        ASSERT_EQ(S_OK, graph->AddFilter(filter.Get(), L"URL Reader"));
        HRESULT rendered = S_OK;
        const Millis took =
            TimeOf([&] { rendered = graph->Render(OutputPin(filter.Get()).Get()); });
        EXPECT_TRUE(FAILED(rendered)) << std::hex << rendered;
        EXPECT_LT(took.count(), 2000)
            << "the render waited on the network " << took.count() << " ms";
        // A cancelled reader must still leave its graph in the normal way.
        EXPECT_EQ(S_OK, graph->RemoveFilter(filter.Get()));
    }
}

}  // namespace
