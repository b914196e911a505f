/*
 * Assembles a DirectShow graph for a clip, copies the audio samples as they pass and lets them
 * flow on into a WAV file. Build comes first, as running, pausing, waiting and reading the format
 * use the pointers it fills; it returns at its first failing step and leaves what it made until
 * then in the members for Release. The copied bytes are appended while the graph streams and read
 * by the test, so one mutex guards them.
 */
#include "tests/win/wavdest/WavGraph.h"

#include "graph/ComFactory.h"

using Microsoft::WRL::ComPtr;

STDMETHODIMP AudioTap::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // The reference count is a constant, so the pointer goes out without AddRef.
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP AudioTap::SampleCB(double, IMediaSample* pSample) {
    BYTE* data = nullptr;
    // A sample whose buffer cannot be had is skipped and streaming goes on.
    if (FAILED(pSample->GetPointer(&data)))
        return S_OK;
    const long n = pSample->GetActualDataLength();
    std::lock_guard<std::mutex> lock(m_lock);
    m_bytes.insert(m_bytes.end(), data, data + n);
    return S_OK;
}

// Returns a copy taken under the lock, so the caller can go through it while samples still arrive.
std::vector<BYTE> AudioTap::Bytes() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes;
}

void AudioTap::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bytes.clear();
}

// Success codes other than S_OK pass too. The do-while makes the macro one statement, so it can
// follow an if without braces.
#define GRAPH_CHECK(call)           \
    do {                            \
        const HRESULT hr_ = (call); \
        if (FAILED(hr_))            \
            return hr_;             \
    } while (0)

HRESULT WavGraph::Build(const std::wstring& clip, const std::wstring& wavPath, bool withClock,
                        IBaseFilter* pWavDest) {
    GRAPH_CHECK(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    GRAPH_CHECK(CoCreateInstance(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&grabber)));
    GRAPH_CHECK(graph->AddFilter(grabber.Get(), L"Tap"));
    ComPtr<ISampleGrabber> control;
    GRAPH_CHECK(grabber.As(&control));
    // Only the major type is set: the zero subtype leaves the audio format open. This precedes
    // connecting, where the type takes effect.
    AM_MEDIA_TYPE audio{};
    audio.majortype = MEDIATYPE_Audio;
    GRAPH_CHECK(control->SetMediaType(&audio));
    // 0 asks for SampleCB; 1 would ask for BufferCB, which is not implemented here.
    GRAPH_CHECK(control->SetCallback(&tap, 0));
    // The clip's source straight to the tap, the graph putting in the splitter between: no
    // audio renderer is looked up, rendered and removed again. Rendering the file while other
    // processes of the prefix built graphs now and then left the tap out (connecting it on
    // then failed with VFW_E_NOT_CONNECTED).
    ComPtr<IBaseFilter> source;
    GRAPH_CHECK(graph->AddSourceFilter(clip.c_str(), L"Source", &source));
    GRAPH_CHECK(graph->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                               FirstPin(grabber.Get(), PINDIR_INPUT).Get()));
    wavDest = pWavDest;
    if (!wavDest)
        GRAPH_CHECK(CoCreateInstance(CLSID_Z907_WAVDest, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&wavDest)));
    GRAPH_CHECK(graph->AddFilter(wavDest.Get(), L"WAV Dest"));
    GRAPH_CHECK(CoCreateInstance(CLSID_Z907_FileWriter, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&fileWriter)));
    GRAPH_CHECK(graph->AddFilter(fileWriter.Get(), L"File Writer"));
    ComPtr<IFileSinkFilter> sink;
    GRAPH_CHECK(fileWriter.As(&sink));
    GRAPH_CHECK(sink->SetFileName(wavPath.c_str(), nullptr));
    GRAPH_CHECK(graph->Connect(FirstPin(grabber.Get(), PINDIR_OUTPUT).Get(),
                               FirstPin(wavDest.Get(), PINDIR_INPUT).Get()));
    GRAPH_CHECK(graph->Connect(FirstPin(wavDest.Get(), PINDIR_OUTPUT).Get(),
                               FirstPin(fileWriter.Get(), PINDIR_INPUT).Get()));
    // Without a reference clock nothing waits for presentation times, so the clip runs through as
    // fast as it can be processed.
    if (!withClock) {
        ComPtr<IMediaFilter> mediaFilter;
        GRAPH_CHECK(graph.As(&mediaFilter));
        GRAPH_CHECK(mediaFilter->SetSyncSource(nullptr));
    }
    return S_OK;
}

HRESULT WavGraph::Run() {
    ComPtr<IMediaControl> control;
    GRAPH_CHECK(graph.As(&control));
    return control->Run();
}

HRESULT WavGraph::Stop() {
    ComPtr<IMediaControl> control;
    GRAPH_CHECK(graph.As(&control));
    return control->Stop();
}

HRESULT WavGraph::Pause(long timeoutMs) {
    ComPtr<IMediaControl> control;
    GRAPH_CHECK(graph.As(&control));
    GRAPH_CHECK(control->Pause());
    OAFilterState state = State_Stopped;
    // Pause can return before the filters have paused, so GetState waits. Running out of time
    // gives VFW_S_STATE_INTERMEDIATE, a success code, hence the test against S_OK.
    const HRESULT hr = control->GetState(timeoutMs, &state);
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_ABORT;  // still on its way after timeoutMs
    return state == State_Paused ? S_OK : E_FAIL;
}

bool WavGraph::WaitForEnd(long timeoutMs) {
    ComPtr<IMediaEventEx> events;
    if (FAILED(graph->QueryInterface(IID_IMediaEventEx,
                                     reinterpret_cast<void**>(events.GetAddressOf()))))
        return false;
    long code = 0;
    // An abort also ends the wait with S_OK, so the event code decides.
    return events->WaitForCompletion(timeoutMs, &code) == S_OK && code == EC_COMPLETE;
}

std::vector<BYTE> WavGraph::InputFormat() {
    AM_MEDIA_TYPE mt{};
    const ComPtr<IPin> pin = FirstPin(wavDest.Get(), PINDIR_INPUT);
    if (!pin || pin->ConnectionMediaType(&mt) != S_OK)
        return {};
    // Just the format block is returned. ConnectionMediaType hands its memory and pUnk to the
    // caller, so both are released here.
    std::vector<BYTE> format(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    return format;
}

void WavGraph::Release() {
    // Streaming ends before the references to the filters are dropped.
    if (graph)
        Stop();
    fileWriter.Reset();
    wavDest.Reset();
    grabber.Reset();
    graph.Reset();
}
