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

#define BENCH_CHECK(call)                                              \
    do {                                                               \
        const HRESULT hr_ = (call);                                    \
        if (FAILED(hr_)) {                                             \
            std::fprintf(stderr, "bench: %s failed: 0x%08lx\n", #call, \
                         static_cast<unsigned long>(hr_));             \
            return hr_;                                                \
        }                                                              \
    } while (0)

using Clock = std::chrono::steady_clock;

// User and kernel time of every thread of the process so far, or 0 when it cannot be read
// (the processor-time ratio is then left out).
double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace

// Callbacks on the streaming thread; the main thread reads what they wrote once the frames it
// waits for have arrived (the event orders the two) or once the graph has stopped.
class BenchGraph::Tap : public ISampleGrabberCB {
public:
    static constexpr long kMaxFrames = 16384;

    Tap() : m_reached(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Tap() {
        if (m_reached)
            CloseHandle(m_reached);
    }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    // Owned by its BenchGraph, which outlives the graph: the count is fixed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
        const Clock::time_point now = Clock::now();
        const long n = m_frames.load(std::memory_order_relaxed);
        if (n < kMaxFrames)
            m_times[n] = now;
        const uint64_t allocations = AllocationsSoFar();
        const uint64_t streamingAllocations = AllocationsOnThisThread();
        const uint64_t taskAllocations = TaskAllocationsOnThisThread();
        if (n == 0) {
            m_firstAllocations = allocations;
            m_firstStreamingAllocations = streamingAllocations;
            m_firstTaskAllocations = taskAllocations;
        }
        m_latestAllocations = allocations;
        m_latestStreamingAllocations = streamingAllocations;
        m_latestTaskAllocations = taskAllocations;
        // The filter delivers synchronously on this thread, so the sample it was last handed
        // is this one's source.
        if (sample == entered.load(std::memory_order_relaxed))
            ++m_sameSample;
        NoteBuffer(sample);
        m_frames.store(n + 1, std::memory_order_release);
        if (n + 1 == m_target.load(std::memory_order_relaxed) && !SetEvent(m_reached))
            std::fprintf(stderr, "bench: SetEvent failed (Error %lu)\n", GetLastError());
        return S_OK;
    }

    bool Ready() const { return m_reached != nullptr; }
    long Frames() const { return m_frames.load(std::memory_order_acquire); }
    HANDLE Reached() const { return m_reached; }
    void Expect(long frames) { m_target.store(frames, std::memory_order_relaxed); }
    double SecondsBetween(long from, long to) const {
        return std::chrono::duration<double>(m_times[to] - m_times[from]).count();
    }

    void AddTo(StreamTotals& totals) const {
        totals.framesIn = framesIn.load(std::memory_order_relaxed);
        totals.frames = Frames();
        totals.sameSample = m_sameSample;
        totals.buffers = m_buffers;
        totals.allocations = m_latestAllocations - m_firstAllocations;
        totals.streamingAllocations = m_latestStreamingAllocations - m_firstStreamingAllocations;
        totals.streamingTaskAllocations = m_latestTaskAllocations - m_firstTaskAllocations;
    }

    std::atomic<IMediaSample*> entered{nullptr};  // compared only, never used
    std::atomic<long> framesIn{0};

private:
    // Samples come from their allocator's fixed pool, so the distinct ones seen tell how many
    // buffers the stream has in flight; a fixed table, so that counting allocates nothing.
    void NoteBuffer(IMediaSample* sample) {
        for (long i = 0; i < m_buffers; ++i)
            if (m_seen[i] == sample)
                return;
        if (m_buffers < kMaxBuffers)
            m_seen[m_buffers++] = sample;
    }

    static constexpr long kMaxBuffers = 64;
    const HANDLE m_reached;
    std::atomic<long> m_frames{0};
    std::atomic<long> m_target{0};
    Clock::time_point m_times[kMaxFrames];
    long m_sameSample = 0;
    IMediaSample* m_seen[kMaxBuffers] = {};  // compared only, never used
    long m_buffers = 0;
    uint64_t m_firstAllocations = 0, m_latestAllocations = 0;
    uint64_t m_firstStreamingAllocations = 0, m_latestStreamingAllocations = 0;
    uint64_t m_firstTaskAllocations = 0, m_latestTaskAllocations = 0;
};

// The product's filter with one observation added in front of the kit's Receive: which
// sample it is handed. Everything the graph sees is the product's.
class BenchGraph::ObservedMirror : public CInplaceTransformFilter {
public:
    ObservedMirror(Tap* tap, HRESULT* phr) : CInplaceTransformFilter(nullptr, phr), m_tap(tap) {}

    HRESULT Receive(IMediaSample* pSample) override {
        m_tap->entered.store(pSample, std::memory_order_relaxed);
        m_tap->framesIn.fetch_add(1, std::memory_order_relaxed);
        return CInplaceTransformFilter::Receive(pSample);
    }

    using CInplaceTransformFilter::UsingDifferentAllocators;

private:
    Tap* const m_tap;  // not owned: the BenchGraph outlives its graph
};

namespace {

HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, ComPtr<IPin>& found) {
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

HRESULT Connect(IGraphBuilder* graph, IBaseFilter* up, IBaseFilter* down) {
    ComPtr<IPin> out, in;
    BENCH_CHECK(FindPin(up, PINDIR_OUTPUT, out));
    BENCH_CHECK(FindPin(down, PINDIR_INPUT, in));
    BENCH_CHECK(graph->Connect(out.Get(), in.Get()));
    return S_OK;
}

HRESULT AddTap(IGraphBuilder* graph, ISampleGrabberCB* callback, ComPtr<IBaseFilter>& tap) {
    BENCH_CHECK(
        CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tap)));
    ComPtr<ISampleGrabber> control;
    BENCH_CHECK(tap.As(&control));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    BENCH_CHECK(control->SetMediaType(&mt));
    BENCH_CHECK(control->SetCallback(callback, 0));
    BENCH_CHECK(graph->AddFilter(tap.Get(), L"Tap"));
    return S_OK;
}

// The connection's type, freed with the object.
class ConnectionType {
public:
    ConnectionType() = default;
    ~ConnectionType() {
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk)
            mt.pUnk->Release();
    }
    ConnectionType(const ConnectionType&) = delete;
    ConnectionType& operator=(const ConnectionType&) = delete;
    AM_MEDIA_TYPE mt = {};
};

// Puts the mirror filter between the decoder and the Tap, with the type they agreed; returns
// it, kept alive by the graph.
template <typename Mirror, typename TapT>
HRESULT InsertMirror(IGraphBuilder* graph, IBaseFilter* tap, TapT* observer, Mirror** inserted) {
    ComPtr<IPin> tapIn, decoderOut;
    BENCH_CHECK(FindPin(tap, PINDIR_INPUT, tapIn));
    BENCH_CHECK(tapIn->ConnectedTo(&decoderOut));
    ConnectionType type;
    BENCH_CHECK(tapIn->ConnectionMediaType(&type.mt));
    BENCH_CHECK(graph->Disconnect(decoderOut.Get()));
    BENCH_CHECK(graph->Disconnect(tapIn.Get()));

    HRESULT status = S_OK;
    auto* filter = new (std::nothrow) Mirror(observer, &status);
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
    *inserted = filter;
    return S_OK;
}

}  // namespace

BenchGraph::BenchGraph() : m_tap(new Tap) {}

BenchGraph::~BenchGraph() {
    m_control.Reset();
    m_graph.Reset();
}

HRESULT BenchGraph::Build(const wchar_t* path, bool withMirror) {
    if (!m_tap->Ready()) {
        std::fprintf(stderr, "bench: CreateEvent failed\n");
        return E_FAIL;
    }
    ComPtr<IGraphBuilder> built;
    BENCH_CHECK(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&built)));
    ComPtr<IBaseFilter> source, tap, renderer;
    BENCH_CHECK(built->AddSourceFilter(path, L"Source", &source));
    BENCH_CHECK(AddTap(built.Get(), m_tap.get(), tap));
    BENCH_CHECK(
        CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer)));
    BENCH_CHECK(built->AddFilter(renderer.Get(), L"Null Renderer"));
    BENCH_CHECK(Connect(built.Get(), source.Get(), tap.Get()));
    ObservedMirror* mirror = nullptr;
    if (withMirror)
        BENCH_CHECK(InsertMirror(built.Get(), tap.Get(), m_tap.get(), &mirror));
    BENCH_CHECK(Connect(built.Get(), tap.Get(), renderer.Get()));
    ComPtr<IMediaFilter> mediaFilter;
    BENCH_CHECK(built.As(&mediaFilter));
    BENCH_CHECK(mediaFilter->SetSyncSource(nullptr));
    BENCH_CHECK(built.As(&m_control));
    m_graph = built;
    m_mirror = mirror;
    return S_OK;
}

HRESULT BenchGraph::Duration(REFERENCE_TIME* duration) {
    ComPtr<IMediaSeeking> seeking;
    BENCH_CHECK(m_graph.As(&seeking));
    BENCH_CHECK(seeking->GetDuration(duration));
    return S_OK;
}

HRESULT BenchGraph::RunFrames(long frames, DWORD timeoutMs, Stretch* stretch) {
    const long start = m_tap->Frames();
    const long target = start + frames;
    if (frames < 2 || target > Tap::kMaxFrames)
        return E_INVALIDARG;
    m_tap->Expect(target);
    if (!ResetEvent(m_tap->Reached())) {
        std::fprintf(stderr, "bench: ResetEvent failed (Error %lu)\n", GetLastError());
        return E_FAIL;
    }
    const double cpuBefore = ProcessCpuSeconds();
    BENCH_CHECK(m_control->Run());
    const DWORD waited = WaitForSingleObject(m_tap->Reached(), timeoutMs);
    BENCH_CHECK(m_control->Pause());
    const double cpuAfter = ProcessCpuSeconds();
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr, "bench: %ld frames did not arrive within %lu ms (%ld did)\n", frames,
                     static_cast<unsigned long>(timeoutMs), m_tap->Frames() - start);
        return E_FAIL;
    }
    stretch->frames = frames;
    stretch->seconds = m_tap->SecondsBetween(start, target - 1);
    stretch->cpuSeconds = cpuAfter - cpuBefore;
    return S_OK;
}

HRESULT BenchGraph::Stop() {
    BENCH_CHECK(m_control->Stop());
    return S_OK;
}

StreamTotals BenchGraph::Totals() const {
    StreamTotals totals;
    m_tap->AddTo(totals);
    if (m_mirror)
        totals.differentAllocators = m_mirror->UsingDifferentAllocators();
    return totals;
}
