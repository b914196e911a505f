// Streaming through an in-place filter costs no allocation per sample, neither from our heap
// (operator new, counted per thread by the replaced allocation functions) nor from COM's task
// allocator (counted through a malloc spy), on the in-place path and on the copy path.
#include <gtest/gtest.h>

#include <atomic>

#include "bench/filter/AllocationCount.h"
#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Counts task-allocator allocations made on one thread.
class CountingSpy : public IMallocSpy {
public:
    explicit CountingSpy(DWORD thread) : m_thread(thread) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
            *ppv = static_cast<IMallocSpy*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_ref; }  // lives on the stack

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override {
        Count();
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override { return pActual; }
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL) override { return pRequest; }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest,
                                        BOOL) override {
        Count();
        *ppNewRequest = pRequest;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* pActual, BOOL) override { return pActual; }
    void* STDMETHODCALLTYPE PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

    long Allocations() const { return m_allocations; }

private:
    void Count() {
        if (GetCurrentThreadId() == m_thread)
            ++m_allocations;
    }
    const DWORD m_thread;
    std::atomic<ULONG> m_ref{1};
    std::atomic<long> m_allocations{0};
};

TEST(KitAllocationTest, NoAllocationPerSample) {
    struct Case {
        const char* name;
        bool readOnly;  // forces the copy path
    } const cases[] = {{"in place", false}, {"copy", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        chain.up->useReceiversAllocator = false;
        chain.up->readOnly = c.readOnly;
        chain.down->ownAllocator = chain.downAlloc;
        ASSERT_EQ(S_OK, chain.ConnectInput());
        ASSERT_EQ(S_OK, chain.ConnectOutput());
        ASSERT_EQ(c.readOnly, chain.filter->UsingDifferentAllocators());
        ASSERT_EQ(S_OK, chain.filterRef->Run(0));
        ASSERT_EQ(S_OK, chain.upAlloc->Commit());
        IMemInputPin* input = chain.up->Downstream();

        // The first sample may settle anything made once per stream.
        ComPtr<IMediaSample> warmUp = chain.up->FilledSample(0);
        ASSERT_TRUE(warmUp);
        ASSERT_EQ(S_OK, input->Receive(warmUp.Get()));
        warmUp.Reset();
        chain.down->ForgetSample();

        CountingSpy spy(GetCurrentThreadId());
        ASSERT_EQ(S_OK, CoRegisterMallocSpy(&spy));
        uint64_t heap = 0;
        HRESULT failure = S_OK;
        const int kSamples = 200;
        for (int i = 0; i < kSamples; ++i) {
            ComPtr<IMediaSample> sample = chain.up->FilledSample(static_cast<BYTE>(i));
            if (!sample) {
                failure = E_UNEXPECTED;
                break;
            }
            const uint64_t before = AllocationsOnThisThread();
            const HRESULT hr = input->Receive(sample.Get());
            heap += AllocationsOnThisThread() - before;
            if (hr != S_OK) {
                failure = hr;
                break;
            }
            chain.down->ForgetSample();
        }
        const long task = spy.Allocations();
        CoRevokeMallocSpy();
        ASSERT_EQ(S_OK, failure);
        EXPECT_EQ(kSamples + 1, chain.filter->transforms);
        EXPECT_EQ(0u, heap) << "heap allocations over " << kSamples << " samples";
        EXPECT_EQ(0, task) << "task allocations over " << kSamples << " samples";
        ASSERT_EQ(S_OK, chain.filterRef->Stop());
    }
}

}  // namespace
