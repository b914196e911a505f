#include "bench/filter/TaskAllocationCount.h"

#include <objbase.h>

#include <cstdio>

namespace {

thread_local uint64_t t_taskAllocations = 0;

// Watches without changing anything: every request passes through as it came, so blocks
// allocated before the spy was registered are freed as usual.
class Counter : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IMallocSpy) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IMallocSpy*>(this);
        return S_OK;
    }
    // A static object: its count is fixed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override {
        ++t_taskAllocations;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override { return pActual; }
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL) override { return pRequest; }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest,
                                        BOOL) override {
        ++t_taskAllocations;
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
};

Counter g_counter;

}  // namespace

HRESULT InstallTaskAllocationCounter() {
    const HRESULT hr = CoRegisterMallocSpy(&g_counter);
    if (FAILED(hr)) {
        std::fprintf(stderr, "bench: CoRegisterMallocSpy failed: 0x%08lx\n",
                     static_cast<unsigned long>(hr));
        return hr;
    }
    // A count of 0 is only worth printing if the spy sees allocations at all.
    const uint64_t before = t_taskAllocations;
    CoTaskMemFree(CoTaskMemAlloc(1));
    if (t_taskAllocations != before + 1) {
        std::fprintf(stderr, "bench: the malloc spy does not see CoTaskMemAlloc\n");
        RemoveTaskAllocationCounter();
        return E_FAIL;
    }
    return S_OK;
}

void RemoveTaskAllocationCounter() {
    // Refused while blocks allocated under the spy are still out (a graph manager's cached
    // types, say); the spy then stays, harmlessly, until the process ends.
    const HRESULT hr = CoRevokeMallocSpy();
    if (FAILED(hr) && hr != E_ACCESSDENIED)
        std::fprintf(stderr, "bench: CoRevokeMallocSpy failed: 0x%08lx\n",
                     static_cast<unsigned long>(hr));
}

uint64_t TaskAllocationsOnThisThread() { return t_taskAllocations; }
