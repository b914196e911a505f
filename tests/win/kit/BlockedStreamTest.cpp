// A streaming thread waiting inside the filter for a downstream buffer (the copy path, with
// every buffer held downstream) must be let go by Stop and by a flush: neither may deadlock
// on the receive lock that thread holds. The platform's memory allocator supplies the
// blocking buffers; a wrapper tells when the thread has asked for one. And a thread waiting
// for something of the filter's own, which Stop lets go once the filter counts as stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Parks a thread in the filter's Receive and then requires both the stopping call and the parked
// call to return. The wrapper passes each allocator call to the platform's object and sets an
// event on entry to GetBuffer. SetUp uses up the buffers, clears that event, starts one more
// Receive on another thread and waits for the event, so a test body begins only when that thread
// has gone for a buffer. Each test then runs Stop or BeginFlush on a thread of its own, which lets
// the test thread time it.
class SignallingAllocator : public FakeUnknown<IMemAllocator> {
public:
    // The event is manual-reset, so it stays set until Arm and a waiter that comes late still sees
    // it.
    SignallingAllocator() : m_asked(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&m_real));
    }
    ~SignallingAllocator() override {
        if (m_asked)
            CloseHandle(m_asked);
    }
    // The constructor cannot report failure, and the forwarding methods use m_real unchecked, so
    // SetUp must ask this before connecting anything.
    bool Valid() const { return m_real && m_asked; }
    HANDLE Asked() const { return m_asked; }
    void Arm() { ResetEvent(m_asked); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // The wrapper answers for itself instead of asking m_real; a caller given the real
        // allocator would bypass GetBuffer below and the event would never be set.
        if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
            *ppv = static_cast<IMemAllocator*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* r,
                                            ALLOCATOR_PROPERTIES* a) override {
        return m_real->SetProperties(r, a);
    }
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* p) override {
        return m_real->GetProperties(p);
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return m_real->Commit(); }
    HRESULT STDMETHODCALLTYPE Decommit() override { return m_real->Decommit(); }
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** pp, REFERENCE_TIME* s, REFERENCE_TIME* e,
                                        DWORD flags) override {
        // Set before forwarding, because the real call is the one that blocks and a signal after
        // it would come too late.
        SetEvent(m_asked);
        return m_real->GetBuffer(pp, s, e, flags);
    }
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* p) override {
        return m_real->ReleaseBuffer(p);
    }

private:
    ComPtr<IMemAllocator> m_real;
    HANDLE m_asked;
};

// A deadlock cannot be failed and cleaned up after: report it and end the program.
template <class T>
void MustFinish(std::future<T>& work, const char* what) {
    // A future from std::async waits in its destructor for the task to end, so a plain failed
    // assertion would hang here as well.
    if (work.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: %s did not return within 10 s\n", what);
        // TerminateProcess runs no exit handlers, so the message is flushed by hand first.
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

class BlockedStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        allocator = new SignallingAllocator;
        ASSERT_TRUE(allocator->Valid());
        chain.up->useReceiversAllocator = false;
        chain.down->sharedAllocator = allocator;
        chain.down->acceptsForeignAllocator = false;  // forces the copy path
        chain.down->holdAll = true;
        ASSERT_EQ(S_OK, chain.ConnectInput());
        ASSERT_EQ(S_OK, chain.ConnectOutput());
        ASSERT_TRUE(chain.filter->UsingDifferentAllocators());
        ALLOCATOR_PROPERTIES props = {};
        ASSERT_EQ(S_OK, allocator->GetProperties(&props));
        // The count is read after both connections, when the properties have been negotiated. With
        // 3 buffers the loop delivers 3 samples and the fourth Receive is the one that waits.
        buffers = props.cBuffers;
        ASSERT_GE(buffers, 1);
        ASSERT_EQ(S_OK, chain.filterRef->Run(0));
        ASSERT_EQ(S_OK, chain.upAlloc->Commit());
        // Every downstream buffer ends up held downstream.
        for (long i = 0; i < buffers; ++i) {
            ComPtr<IMediaSample> sample = chain.up->FilledSample(static_cast<BYTE>(i));
            ASSERT_TRUE(sample);
            ASSERT_EQ(S_OK, chain.up->Downstream()->Receive(sample.Get()));
        }
        // The filling loop went through GetBuffer too and left the event set; without this the
        // wait below would pass before the thread had started.
        allocator->Arm();
        blocked = chain.up->FilledSample(100);
        ASSERT_TRUE(blocked);
        IMemInputPin* input = chain.up->Downstream();
        IMediaSample* sample = blocked.Get();
        // The lambda captures plain pointers, so the fixture's blocked member has to keep the
        // sample alive until Receive returns.
        streaming =
            std::async(std::launch::async, [input, sample] { return input->Receive(sample); });
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(allocator->Asked(), 10000))
            << "the streaming thread never asked for a buffer";
    }

    Chain chain;
    ComPtr<SignallingAllocator> allocator;
    long buffers = 0;
    ComPtr<IMediaSample> blocked;
    // Declared last and so destroyed first: its destructor waits for Receive, which still uses the
    // chain, the allocator and the sample above.
    std::future<HRESULT> streaming;
};

TEST_F(BlockedStreamTest, StopReleasesTheWaitingThread) {
    auto stop = std::async(std::launch::async, [this] { return chain.filterRef->Stop(); });
    MustFinish(stop, "Stop");
    EXPECT_EQ(S_OK, stop.get());
    MustFinish(streaming, "Receive");
    EXPECT_TRUE(FAILED(streaming.get())) << "a sample with no buffer to go in is not delivered";
    // The count stays at that of the filling loop, so the parked sample never reached downstream.
    EXPECT_EQ(buffers, chain.down->receives);
}

TEST_F(BlockedStreamTest, FlushReleasesTheWaitingThread) {
    auto flush = std::async(std::launch::async, [this] { return chain.In()->BeginFlush(); });
    MustFinish(flush, "BeginFlush");
    EXPECT_EQ(S_OK, flush.get());
    MustFinish(streaming, "Receive");
    // The result is collected but not judged: this test leaves open what Receive returns when a
    // flush interrupts it.
    streaming.get();
    EXPECT_EQ(1, chain.down->beginFlushes);
    ASSERT_EQ(S_OK, chain.In()->EndFlush());
    // Lets go of the buffers held downstream; with all of them still out, the next Receive would
    // wait again.
    chain.down->ForgetSample();
    ComPtr<IMediaSample> next = chain.up->FilledSample(7);
    ASSERT_TRUE(next);
    EXPECT_EQ(S_OK, chain.up->Downstream()->Receive(next.Get()))
        << "the stream goes on after the flush";
}

}  // namespace

// A stream that waits inside the filter for something of the filter's own (as a sample waits
// for its time on a clock) is let go by the filter's ReleaseReceive, which Stop calls only
// once the filter counts as stopped: what the released thread sends next, the end of the
// stream, is refused instead of going downstream of a stopped filter.
class WaitingFilter : public InvertFilter {
public:
    WaitingFilter()
        : InvertFilter(nullptr, true), waiting(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          released(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WaitingFilter() override {
        CloseHandle(waiting);
        CloseHandle(released);
    }
    HRESULT Transform(IMediaSample*) override {
        SetEvent(waiting);
        return WaitForSingleObject(released, 10000) == WAIT_OBJECT_0 ? S_FALSE : E_FAIL;
    }
    void ReleaseReceive() override {
        stoppedAtRelease = IsStopped();
        SetEvent(released);
    }
    const HANDLE waiting;
    const HANDLE released;
    bool stoppedAtRelease = false;
};

TEST(ReleaseReceiveTest, StopLetsTheStreamGoOnceTheFilterCountsAsStopped) {
    ComInit com;
    auto* filter = new WaitingFilter;
    ComPtr<IBaseFilter> filterRef(filter);
    ComPtr<FakeUpstreamPin> up = new FakeUpstreamPin;
    ComPtr<FakeDownstreamPin> down = new FakeDownstreamPin;
    ComPtr<FakeAllocator> upAlloc = new FakeAllocator;
    up->ownAllocator = upAlloc;
    CMediaType rgb24;
    MakeVideoType(&rgb24, MEDIASUBTYPE_RGB24);
    ASSERT_EQ(S_OK, up->Connect(filter->GetPin(0), &rgb24));
    ASSERT_EQ(S_OK, filter->GetPin(1)->Connect(down.Get(), &rgb24));
    ASSERT_EQ(S_OK, filterRef->Run(0));
    ASSERT_EQ(S_OK, upAlloc->Commit());
    ComPtr<IMediaSample> sample = up->FilledSample(1);
    ASSERT_TRUE(sample);
    IMemInputPin* input = up->Downstream();
    IPin* pin = filter->GetPin(0);
    auto streaming = std::async(std::launch::async, [input, pin, &sample] {
        input->Receive(sample.Get());
        return pin->EndOfStream();  // as a source does when its delivery is refused
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(filter->waiting, 10000));

    auto stop = std::async(std::launch::async, [&filterRef] { return filterRef->Stop(); });
    MustFinish(stop, "Stop");
    EXPECT_EQ(S_OK, stop.get());
    MustFinish(streaming, "Receive");
    EXPECT_TRUE(filter->stoppedAtRelease);
    EXPECT_EQ(VFW_E_WRONG_STATE, streaming.get());
    EXPECT_EQ(0, down->endOfStreams);

    filter->GetPin(0)->Disconnect();
    up->Disconnect();
    filter->GetPin(1)->Disconnect();
    down->Disconnect();
}
