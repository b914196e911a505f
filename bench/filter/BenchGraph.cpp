#include "bench/filter/BenchGraph.h"

#include "bench/filter/AllocationCount.h"
#include "bench/filter/TaskAllocationCount.h"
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

// User and kernel time of every thread of the process so far, or 0 when it cannot be read
// (the rate of processor time then reads 0 as well).
double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Written on the streaming thread, read once the graph has stopped.
std::atomic<IMediaSample*> g_entered{nullptr};  // compared only, never used
std::atomic<long> g_framesIn{0};

// The product's filter with one observation added in front of the kit's Receive: which
// sample it is handed. Everything the graph sees is the product's.
class ObservedMirror : public CInplaceTransformFilter {
public:
    using CInplaceTransformFilter::CInplaceTransformFilter;

    HRESULT Receive(IMediaSample* pSample) override
    {
        g_entered.store(pSample, std::memory_order_relaxed);
        g_framesIn.fetch_add(1, std::memory_order_relaxed);
        return CInplaceTransformFilter::Receive(pSample);
    }
};

// A static object that outlives every graph, so its count is fixed.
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

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        const Clock::time_point now = Clock::now();
        const uint64_t allocations = AllocationsSoFar();
        const uint64_t streamingAllocations = AllocationsOnThisThread();
        const uint64_t taskAllocations = TaskAllocationsOnThisThread();
        if (frames == 0) {
            first = now;
            firstCpu = ProcessCpuSeconds();
            firstAllocations = allocations;
            firstStreamingAllocations = streamingAllocations;
            firstTaskAllocations = taskAllocations;
        }
        latest = now;
        latestAllocations = allocations;
        latestStreamingAllocations = streamingAllocations;
        latestTaskAllocations = taskAllocations;
        ++frames;
        // The filter delivers synchronously on this thread, so the sample it was last handed
        // is this one's source.
        if (sample == g_entered.load(std::memory_order_relaxed))
            ++sameSample;
        NoteBuffer(sample);
        return S_OK;
    }

    void Reset()
    {
        frames = 0;
        sameSample = 0;
        buffers = 0;
    }

    // Samples come from their allocator's fixed pool, so the distinct ones seen tell how many
    // buffers the stream has in flight; a fixed table, so that counting allocates nothing.
    void NoteBuffer(IMediaSample* sample)
    {
        for (long i = 0; i < buffers; ++i)
            if (seen[i] == sample)
                return;
        if (buffers < kMaxBuffers)
            seen[buffers++] = sample;
    }

    static constexpr long kMaxBuffers = 64;
    IMediaSample* seen[kMaxBuffers] = {};  // compared only, never used
    long buffers = 0;

    long frames = 0;
    long sameSample = 0;
    Clock::time_point first, latest;
    double firstCpu = 0;
    uint64_t firstAllocations = 0, latestAllocations = 0;
    uint64_t firstStreamingAllocations = 0, latestStreamingAllocations = 0;
    uint64_t firstTaskAllocations = 0, latestTaskAllocations = 0;
};

Tap g_tap;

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

HRESULT AddTap(IGraphBuilder* graph, ComPtr<IBaseFilter>& tap)
{
    BENCH_CHECK(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&tap)));
    ComPtr<ISampleGrabber> control;
    BENCH_CHECK(tap.As(&control));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    BENCH_CHECK(control->SetMediaType(&mt));
    BENCH_CHECK(control->SetCallback(&g_tap, 0));
    BENCH_CHECK(graph->AddFilter(tap.Get(), L"Tap"));
    return S_OK;
}

// The connection's type, freed with the object.
class ConnectionType {
public:
    ConnectionType() = default;
    ~ConnectionType()
    {
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk)
            mt.pUnk->Release();
    }
    ConnectionType(const ConnectionType&) = delete;
    ConnectionType& operator=(const ConnectionType&) = delete;
    AM_MEDIA_TYPE mt = {};
};

// Puts the mirror filter between the decoder and the Tap, with the type they agreed.
HRESULT InsertMirror(IGraphBuilder* graph, IBaseFilter* tap)
{
    ComPtr<IPin> tapIn, decoderOut;
    BENCH_CHECK(FindPin(tap, PINDIR_INPUT, tapIn));
    BENCH_CHECK(tapIn->ConnectedTo(&decoderOut));
    ConnectionType type;
    BENCH_CHECK(tapIn->ConnectionMediaType(&type.mt));
    BENCH_CHECK(graph->Disconnect(decoderOut.Get()));
    BENCH_CHECK(graph->Disconnect(tapIn.Get()));

    HRESULT status = S_OK;
    auto* filter = new (std::nothrow) ObservedMirror(nullptr, &status);
    if (filter == nullptr)
        return E_OUTOFMEMORY;
    ComPtr<IBaseFilter> mirror = static_cast<IBaseFilter*>(filter);
    BENCH_CHECK(status);
    BENCH_CHECK(graph->AddFilter(mirror.Get(), L"Dynamic Filter"));
    ComPtr<IPin> mirrorIn, mirrorOut;
    BENCH_CHECK(mirror->FindPin(L"In", &mirrorIn));
    BENCH_CHECK(mirror->FindPin(L"Out", &mirrorOut));
    BENCH_CHECK(graph->ConnectDirect(decoderOut.Get(), mirrorIn.Get(), &type.mt));
    BENCH_CHECK(graph->ConnectDirect(mirrorOut.Get(), tapIn.Get(), &type.mt));
    return S_OK;
}

// The mirror filter in the graph, or null; the graph's reference keeps it alive.
ObservedMirror* MirrorIn(IGraphBuilder* graph)
{
    ComPtr<IBaseFilter> found;
    if (FAILED(graph->FindFilterByName(L"Dynamic Filter", &found)))
        return nullptr;
    return static_cast<ObservedMirror*>(found.Get());
}

}  // namespace

HRESULT BuildBenchGraph(const wchar_t* path, bool withMirror, ComPtr<IGraphBuilder>& graph)
{
    ComPtr<IGraphBuilder> built;
    BENCH_CHECK(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&built)));
    ComPtr<IBaseFilter> source, tap, renderer;
    BENCH_CHECK(built->AddSourceFilter(path, L"Source", &source));
    BENCH_CHECK(AddTap(built.Get(), tap));
    BENCH_CHECK(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&renderer)));
    BENCH_CHECK(built->AddFilter(renderer.Get(), L"Null Renderer"));
    BENCH_CHECK(Connect(built.Get(), source.Get(), tap.Get()));
    if (withMirror)
        BENCH_CHECK(InsertMirror(built.Get(), tap.Get()));
    BENCH_CHECK(Connect(built.Get(), tap.Get(), renderer.Get()));
    graph = built;
    return S_OK;
}

HRESULT RunBenchGraph(IGraphBuilder* graph, REFERENCE_TIME start, REFERENCE_TIME stop,
                      DWORD timeoutMs, BenchRun* run)
{
    ComPtr<IMediaFilter> mediaFilter;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&mediaFilter)));
    BENCH_CHECK(mediaFilter->SetSyncSource(nullptr));
    ComPtr<IMediaSeeking> seeking;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&seeking)));
    BENCH_CHECK(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop,
                                      AM_SEEKING_AbsolutePositioning));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&control)));
    BENCH_CHECK(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));

    g_entered = nullptr;
    g_framesIn = 0;
    g_tap.Reset();
    BENCH_CHECK(control->Run());
    long code = 0;
    const HRESULT waited = events->WaitForCompletion(static_cast<long>(timeoutMs), &code);
    // Read once the stream has ended rather than at every frame: the read costs a call
    // into the Wine server.
    const double endCpu = ProcessCpuSeconds();
    BENCH_CHECK(control->Stop());
    BENCH_CHECK(waited);
    if (code != EC_COMPLETE) {
        std::fprintf(stderr, "bench: the graph ended with event 0x%lx\n", code);
        return E_FAIL;
    }
    // Stopped: the streaming thread has left the callbacks.
    run->framesIn = g_framesIn;
    run->frames = g_tap.frames;
    run->sameSample = g_tap.sameSample;
    run->buffers = g_tap.buffers;
    run->streamSeconds = std::chrono::duration<double>(g_tap.latest - g_tap.first).count();
    run->cpuSeconds = endCpu - g_tap.firstCpu;
    run->allocations = g_tap.latestAllocations - g_tap.firstAllocations;
    run->streamingAllocations = g_tap.latestStreamingAllocations - g_tap.firstStreamingAllocations;
    run->streamingTaskAllocations = g_tap.latestTaskAllocations - g_tap.firstTaskAllocations;
    if (ObservedMirror* mirror = MirrorIn(graph))
        run->differentAllocators = mirror->UsingDifferentAllocators();
    return S_OK;
}

HRESULT BenchGraphDuration(IGraphBuilder* graph, REFERENCE_TIME* duration)
{
    ComPtr<IMediaSeeking> seeking;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&seeking)));
    BENCH_CHECK(seeking->GetDuration(duration));
    return S_OK;
}
