#include "bench/filter/BenchGraph.h"

#include "filter/InplaceTransformFilter.h"
#include "graph/ComFactory.h"

#include <qedit.h>

#include <chrono>
#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace {

const CLSID CLSID_BenchNullRenderer = {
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

HRESULT AddRgbGrabber(IGraphBuilder* graph, ComPtr<IBaseFilter>& grabber)
{
    BENCH_CHECK(CreateComObject(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&grabber)));
    ComPtr<ISampleGrabber> control;
    BENCH_CHECK(grabber.As(&control));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    BENCH_CHECK(control->SetMediaType(&mt));
    BENCH_CHECK(graph->AddFilter(grabber.Get(), L"SampleGrabber"));
    return S_OK;
}

HRESULT AddMirror(IGraphBuilder* graph, ComPtr<IBaseFilter>& mirror)
{
    HRESULT status = S_OK;
    ComPtr<IBaseFilter> filter = CreateInplaceTransformFilter(&status);
    BENCH_CHECK(status);
    if (!filter)
        return E_OUTOFMEMORY;
    BENCH_CHECK(graph->AddFilter(filter.Get(), L"Dynamic Filter"));
    mirror = filter;
    return S_OK;
}

}  // namespace

HRESULT BuildBenchGraph(const wchar_t* path, bool withMirror, ComPtr<IGraphBuilder>& graph)
{
    BENCH_CHECK(CreateComObject(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&graph)));
    ComPtr<IBaseFilter> source, grabber, renderer;
    BENCH_CHECK(graph->AddSourceFilter(path, L"Source", &source));
    BENCH_CHECK(AddRgbGrabber(graph.Get(), grabber));
    BENCH_CHECK(CreateComObject(CLSID_BenchNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&renderer)));
    BENCH_CHECK(graph->AddFilter(renderer.Get(), L"Null Renderer"));
    BENCH_CHECK(Connect(graph.Get(), source.Get(), grabber.Get()));
    if (!withMirror)
        return Connect(graph.Get(), grabber.Get(), renderer.Get());
    ComPtr<IBaseFilter> mirror;
    BENCH_CHECK(AddMirror(graph.Get(), mirror));
    BENCH_CHECK(Connect(graph.Get(), grabber.Get(), mirror.Get()));
    return Connect(graph.Get(), mirror.Get(), renderer.Get());
}

namespace {

HRESULT CountFrames(IGraphBuilder* graph, LONGLONG* frames)
{
    ComPtr<IBaseFilter> grabber;
    BENCH_CHECK(graph->FindFilterByName(L"SampleGrabber", &grabber));
    ComPtr<ISampleGrabber> control;
    BENCH_CHECK(grabber.As(&control));
    AM_MEDIA_TYPE mt = {};
    BENCH_CHECK(control->GetConnectedMediaType(&mt));
    REFERENCE_TIME period = 0;
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        period = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
    CoTaskMemFree(mt.pbFormat);
    ComPtr<IUnknown> formatOwner;
    formatOwner.Attach(mt.pUnk);
    ComPtr<IMediaSeeking> seeking;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&seeking)));
    LONGLONG duration = 0;
    BENCH_CHECK(seeking->GetDuration(&duration));
    if (period <= 0)
        return E_UNEXPECTED;
    *frames = duration / period;
    return S_OK;
}

}  // namespace

HRESULT RunBenchGraph(IGraphBuilder* graph, DWORD timeoutMs, BenchRun* run)
{
    ComPtr<IMediaFilter> mediaFilter;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&mediaFilter)));
    BENCH_CHECK(mediaFilter->SetSyncSource(nullptr));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    BENCH_CHECK(graph->QueryInterface(IID_PPV_ARGS(&control)));
    BENCH_CHECK(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));

    const auto start = std::chrono::steady_clock::now();
    BENCH_CHECK(control->Run());
    long code = 0;
    BENCH_CHECK(events->WaitForCompletion(static_cast<long>(timeoutMs), &code));
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    BENCH_CHECK(control->Stop());
    if (code != EC_COMPLETE)
        return E_FAIL;
    return CountFrames(graph, &run->frames);
}
