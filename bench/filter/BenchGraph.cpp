#include "bench/filter/BenchGraph.h"

#include "bench/filter/AllocationCount.h"
#include "filter/InplaceTransformFilter.h"

#include <qedit.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>

using Microsoft::WRL::ComPtr;

namespace {

const CLSID kSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

#define BENCH_CHECK(call)                                                        \
    do {                                                                         \
        const HRESULT hr_ = (call);                                              \
        if (FAILED(hr_)) {                                                       \
            std::fprintf(stderr, "bench: %s failed: 0x%08lx\n", #call,          \
                         static_cast<unsigned long>(hr_));                       \
            return hr_;                                                          \
        }                                                                        \
    } while (0)

using Clock = std::chrono::steady_clock;

// The taps' callbacks. Static objects that outlive every graph, so their counts are fixed.
class Tap : public ISampleGrabberCB {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return S_OK; }
};

class InTap : public Tap {
public:
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        last.store(sample, std::memory_order_relaxed);
        return S_OK;
    }
    std::atomic<IMediaSample*> last{nullptr};  // compared only, never used
};

class OutTap : public Tap {
public:
    explicit OutTap(const InTap& in) : in_(in) {}

    void Reset()
    {
        frames = 0;
        sameSample = 0;
    }

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        // Both taps run on the one streaming thread, the in tap first, so "last" is this
        // sample's own entry unless something in between replaced it.
        const Clock::time_point now = Clock::now();
        const uint64_t allocations = AllocationsSoFar();
        if (frames == 0) {
            first = now;
            firstAllocations = allocations;
        }
        latest = now;
        latestAllocations = allocations;
        ++frames;
        if (sample == in_.last.load(std::memory_order_relaxed))
            ++sameSample;
        return S_OK;
    }

    long frames = 0;
    long sameSample = 0;
    Clock::time_point first, latest;
    uint64_t firstAllocations = 0, latestAllocations = 0;

private:
    const InTap& in_;
};

InTap g_inTap;
OutTap g_outTap(g_inTap);

HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, ComPtr<IPin>& found)
{
    ComPtr<IEnumPins> pins;
    BENCH_CHECK(filter->EnumPins(&pins));
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        BENCH_CHECK(pin->QueryDirection(&direction));
        if (direction == wanted) {
            found = pin;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT Connect(IGraphBuilder* graph, IBaseFilter* up, IBaseFilter* down)
{
    ComPtr<IPin> out, in;
    BENCH_CHECK(FindPin(up, PINDIR_OUTPUT, out));
    BENCH_CHECK(FindPin(down, PINDIR_INPUT, in));
    BENCH_CHECK(graph->Connect(out.Get(), in.Get()));
    return S_OK;
}

HRESULT AddTap(IGraphBuilder* graph, const wchar_t* name, ISampleGrabberCB* callback,
               ComPtr<IBaseFilter>& tap)
{
    BENCH_CHECK(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&tap)));
    ComPtr<ISampleGrabber> control;
    BENCH_CHECK(tap.As(&control));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    BENCH_CHECK(control->SetMediaType(&mt));
    BENCH_CHECK(control->SetCallback(callback, 0));
    BENCH_CHECK(graph->AddFilter(tap.Get(), name));
    return S_OK;
}

HRESULT AddMirror(IGraphBuilder* graph, ComPtr<IBaseFilter>& mirror)
{
    HRESULT status = S_OK;
    auto* filter = new (std::nothrow) CInplaceTransformFilter(nullptr, &status);
    if (filter == nullptr)
        return E_OUTOFMEMORY;
    ComPtr<IBaseFilter> held = static_cast<IBaseFilter*>(filter);
    BENCH_CHECK(status);
    BENCH_CHECK(graph->AddFilter(held.Get(), L"Dynamic Filter"));
    mirror = held;
    return S_OK;
}

LONG ConnectedPins(IGraphBuilder* graph)
{
    ComPtr<IBaseFilter> mirror;
    ComPtr<IEnumPins> pins;
    if (FAILED(graph->FindFilterByName(L"Dynamic Filter", &mirror)) ||
        FAILED(mirror->EnumPins(&pins)))
        return 0;
    LONG connected = 0;
    ComPtr<IPin> pin, peer;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())))
            ++connected;
    }
    return connected;
}

}  // namespace

HRESULT BuildBenchGraph(const wchar_t* path, bool withMirror, ComPtr<IGraphBuilder>& graph)
{
    ComPtr<IGraphBuilder> built;
    BENCH_CHECK(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&built)));
    ComPtr<IBaseFilter> source, tapIn, tapOut, renderer;
    BENCH_CHECK(built->AddSourceFilter(path, L"Source", &source));
    BENCH_CHECK(AddTap(built.Get(), L"Tap In", &g_inTap, tapIn));
    BENCH_CHECK(AddTap(built.Get(), L"Tap Out", &g_outTap, tapOut));
    BENCH_CHECK(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&renderer)));
    BENCH_CHECK(built->AddFilter(renderer.Get(), L"Null Renderer"));
    BENCH_CHECK(Connect(built.Get(), source.Get(), tapIn.Get()));
    if (withMirror) {
        ComPtr<IBaseFilter> mirror;
        BENCH_CHECK(AddMirror(built.Get(), mirror));
        BENCH_CHECK(Connect(built.Get(), tapIn.Get(), mirror.Get()));
        BENCH_CHECK(Connect(built.Get(), mirror.Get(), tapOut.Get()));
    } else {
        BENCH_CHECK(Connect(built.Get(), tapIn.Get(), tapOut.Get()));
    }
    BENCH_CHECK(Connect(built.Get(), tapOut.Get(), renderer.Get()));
    graph = built;
    return S_OK;
}

HRESULT RunBenchGraph(IGraphBuilder* graph, DWORD timeoutMs, BenchRun* run)
{
    ComPtr<IMediaFilter> mediaFilter;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&mediaFilter)));
    BENCH_CHECK(mediaFilter->SetSyncSource(nullptr));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&control)));
    BENCH_CHECK(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));

    g_inTap.last = nullptr;
    g_outTap.Reset();
    BENCH_CHECK(control->Run());
    long code = 0;
    const HRESULT waited = events->WaitForCompletion(static_cast<long>(timeoutMs), &code);
    BENCH_CHECK(control->Stop());
    BENCH_CHECK(waited);
    if (code != EC_COMPLETE) {
        std::fprintf(stderr, "bench: the graph ended with event 0x%lx\n", code);
        return E_FAIL;
    }
    // Stopped: the streaming thread has left the callbacks.
    run->frames = g_outTap.frames;
    run->sameSample = g_outTap.sameSample;
    run->streamSeconds =
        std::chrono::duration<double>(g_outTap.latest - g_outTap.first).count();
    run->allocations = g_outTap.latestAllocations - g_outTap.firstAllocations;
    run->filterPinsIn = ConnectedPins(graph);
    return S_OK;
}
