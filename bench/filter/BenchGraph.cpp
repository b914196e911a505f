#include "bench/filter/BenchGraph.h"

#include "bench/filter/AllocationCount.h"
#include "bench/filter/FastCopy.h"
#include "bench/filter/TaskAllocationCount.h"
#include "filter/InplaceTransformFilter.h"
#include "filter/MirrorRows.h"

#include <qedit.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// User and kernel time of every thread of the process so far (Wine's GStreamer threads
// included), or 0 when it cannot be read.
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

// Callbacks on the streaming thread; the main thread reads what they wrote once the graph has
// stopped.
class BenchGraph::Tap : public ISampleGrabberCB {
public:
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
        const uint64_t allocations = AllocationsSoFar();
        const uint64_t streamingAllocations = AllocationsOnThisThread();
        const uint64_t taskAllocations = TaskAllocationsOnThisThread();
        if (m_frames == 0) {
            m_firstAllocations = allocations;
            m_firstStreamingAllocations = streamingAllocations;
            m_firstTaskAllocations = taskAllocations;
        }
        m_latestAllocations = allocations;
        m_latestStreamingAllocations = streamingAllocations;
        m_latestTaskAllocations = taskAllocations;
        // The filter delivers synchronously on this thread, so the sample it was last handed
        // is this one's source.
        if (sample == entered)
            ++m_sameSample;
        NoteBuffer(sample);
        ++m_frames;
        return S_OK;
    }

    void AddTo(StreamTotals& totals) const {
        totals.framesIn = framesIn;
        totals.frames = m_frames;
        totals.sameSample = m_sameSample;
        totals.buffers = m_buffers;
        totals.allocations = m_latestAllocations - m_firstAllocations;
        totals.streamingAllocations = m_latestStreamingAllocations - m_firstStreamingAllocations;
        totals.streamingTaskAllocations = m_latestTaskAllocations - m_firstTaskAllocations;
    }

    IMediaSample* entered = nullptr;  // compared only, never used
    long framesIn = 0;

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
    long m_frames = 0;
    long m_sameSample = 0;
    IMediaSample* m_seen[kMaxBuffers] = {};  // compared only, never used
    long m_buffers = 0;
    uint64_t m_firstAllocations = 0, m_latestAllocations = 0;
    uint64_t m_firstStreamingAllocations = 0, m_latestStreamingAllocations = 0;
    uint64_t m_firstTaskAllocations = 0, m_latestTaskAllocations = 0;
};

// The product's filter with observations around the kit's Receive and the filter's
// Transform; everything the graph sees is the product's. Frames take turns: the filter's
// work timed, or a copy of the very bytes the filter moves timed first (the frame's lower
// rows onto its upper rows, in the frame itself; memcpy, then a string move on the next turn)
// and the filter's work left untimed, since the copy has just brought the frame into the
// caches. The filter then overwrites every byte the copy wrote, so the frames passed on are
// the same. Every table is allocated before streaming, so that the streaming thread
// allocates nothing of the bench's own.
class BenchGraph::ObservedMirror : public CInplaceTransformFilter {
public:
    static constexpr long kMaxTimes = 8192;

    ObservedMirror(Tap* tap, HRESULT* phr) : CInplaceTransformFilter(nullptr, phr), m_tap(tap) {}

    bool Prepare(size_t stride, size_t rows) {
        for (auto* table : {&m_filter, &m_memcpy, &m_stringMove})
            table->reset(new (std::nothrow) double[kMaxTimes]);
        if (!m_filter || !m_memcpy || !m_stringMove)
            return false;
        m_frameBytes = stride * rows;
        // The rows the mirroring writes (the upper half in memory order) and where it reads
        // them from, as one block each.
        m_halfBytes = stride * (rows / 2);
        m_sourceOffset = stride * (rows - rows / 2);
        return true;
    }

    HRESULT Receive(IMediaSample* pSample) override {
        m_tap->entered = pSample;
        const long turn = m_tap->framesIn++ % 3;
        if (turn == 1)
            TimeCopy(pSample, RuntimeCopy, m_memcpy.get(), m_memcpyCount);
        else if (turn == 2)
            TimeCopy(pSample, StringMove, m_stringMove.get(), m_stringMoveCount);
        m_timing = turn == 0;
        m_start = Clock::now();
        return CInplaceTransformFilter::Receive(pSample);
    }

    HRESULT Transform(IMediaSample* pSample) override {
        const HRESULT hr = CInplaceTransformFilter::Transform(pSample);
        if (m_timing)
            Add(m_filter.get(), m_filterCount, Clock::now() - m_start);
        return hr;
    }

    void AddTimes(FrameTimes& times) const {
        times.filter.insert(times.filter.end(), m_filter.get(), m_filter.get() + m_filterCount);
        times.memcpyCopy.insert(times.memcpyCopy.end(), m_memcpy.get(),
                                m_memcpy.get() + m_memcpyCount);
        times.stringMove.insert(times.stringMove.end(), m_stringMove.get(),
                                m_stringMove.get() + m_stringMoveCount);
        times.frameBytes = m_frameBytes;
        times.copiedBytes = m_halfBytes;
    }

    using CInplaceTransformFilter::UsingDifferentAllocators;

private:
    static void Add(double* table, long& count, Clock::duration elapsed) {
        if (count < kMaxTimes)
            table[count++] = std::chrono::duration<double>(elapsed).count();
    }

    void TimeCopy(IMediaSample* pSample, void (*copy)(unsigned char*, const unsigned char*, size_t),
                  double* table, long& count) {
        BYTE* data = nullptr;
        const long length = pSample->GetActualDataLength();
        if (FAILED(pSample->GetPointer(&data)) || data == nullptr || length <= 0 ||
            static_cast<size_t>(length) != m_frameBytes)
            return;
        const Clock::time_point start = Clock::now();
        copy(data, data + m_sourceOffset, m_halfBytes);
        Add(table, count, Clock::now() - start);
    }

    Tap* const m_tap;  // not owned: the BenchGraph outlives its graph
    size_t m_frameBytes = 0, m_halfBytes = 0, m_sourceOffset = 0;
    std::unique_ptr<double[]> m_filter, m_memcpy, m_stringMove;
    long m_filterCount = 0, m_memcpyCount = 0, m_stringMoveCount = 0;
    bool m_timing = false;
    Clock::time_point m_start;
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

// The row stride and row count of the connection's frames; false when its format says
// nothing of them.
bool FrameRows(const AM_MEDIA_TYPE& mt, size_t& stride, size_t& rows) {
    if (mt.formattype != FORMAT_VideoInfo || mt.pbFormat == nullptr ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.pbFormat, sizeof vih);
    const int rowBytes = RowStride(vih.bmiHeader.biWidth, vih.bmiHeader.biBitCount);
    if (rowBytes <= 0 || vih.bmiHeader.biHeight == 0)
        return false;
    stride = static_cast<size_t>(rowBytes);
    rows = static_cast<size_t>(std::labs(vih.bmiHeader.biHeight));
    return true;
}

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
    size_t stride = 0, rows = 0;
    if (!FrameRows(type.mt, stride, rows) || !filter->Prepare(stride, rows)) {
        std::fprintf(stderr, "bench: no frame layout or no room for the times (%zu x %zu)\n",
                     stride, rows);
        return E_FAIL;
    }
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

BenchGraph::~BenchGraph() { m_graph.Reset(); }

HRESULT BenchGraph::Build(const wchar_t* path, bool withMirror) {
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
    m_graph = built;
    m_mirror = mirror;
    return S_OK;
}

HRESULT BenchGraph::RunToEnd(DWORD timeoutMs) {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    BENCH_CHECK(m_graph.As(&control));
    // MinGW's headers give IMediaEvent no __uuidof, so it is asked for by its id.
    BENCH_CHECK(
        m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));
    const double before = ProcessCpuSeconds();
    BENCH_CHECK(control->Run());
    long code = 0;
    const HRESULT waited = events->WaitForCompletion(static_cast<long>(timeoutMs), &code);
    const double after = ProcessCpuSeconds();
    BENCH_CHECK(control->Stop());
    if (waited != S_OK || code != EC_COMPLETE) {
        std::fprintf(stderr,
                     "bench: the clip did not play to its end within %lu ms (0x%08lx, event "
                     "%ld)\n",
                     static_cast<unsigned long>(timeoutMs), static_cast<unsigned long>(waited),
                     code);
        return E_FAIL;
    }
    if (before <= 0 || after <= before) {
        std::fprintf(stderr, "bench: the process's processor time could not be read\n");
        return E_FAIL;
    }
    m_cpuSeconds = after - before;
    return S_OK;
}

StreamTotals BenchGraph::Totals() const {
    StreamTotals totals;
    m_tap->AddTo(totals);
    if (m_mirror)
        totals.differentAllocators = m_mirror->UsingDifferentAllocators();
    totals.cpuSeconds = m_cpuSeconds;
    return totals;
}

void BenchGraph::AddTimes(FrameTimes& times) const {
    if (m_mirror)
        m_mirror->AddTimes(times);
}
