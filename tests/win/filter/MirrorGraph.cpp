/*
 * Builds a playback graph around clip.avi with the grabber and, on request, the mirror filter, and
 * checks each grabbed frame for vertical symmetry. Build creates the filters, links them through
 * RenderFile or Chain, then gives the checker its frame size before registering it as the
 * grabber's callback. Playback later drives SampleCB on the streaming thread. Release detaches the
 * checker before dropping the interfaces, and Topology walks the graph to describe it in failure
 * messages.
 */
#include "tests/win/filter/MirrorGraph.h"

#include <cstring>
#include <new>
#include <vector>

#include "filter/InplaceTransformFilter.h"
#include "graph/ComFactory.h"
#include "kit/MediaType.h"
#include "tests/win/support/GraphPins.h"
#include "tests/win/support/Media.h"

using Microsoft::WRL::ComPtr;

HRESULT STDMETHODCALLTYPE FrameChecker::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_ISampleGrabberCB) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<ISampleGrabberCB*>(this);
    // The pointer handed out carries a reference, which the caller gives back through Release.
    AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FrameChecker::SampleCB(double, IMediaSample* pSample) {
    BYTE* data = nullptr;
    // RGB24 rows are padded to a multiple of four bytes: width 320 gives 960, width 321 gives 963
    // rounded up to 964.
    const size_t stride = (static_cast<size_t>(m_width) * 3 + 3) & ~size_t{3};
    // A frame that can't be judged counts as neither mirrored nor plain. The height test also
    // covers the size before SetGeometry, which is 0, and negative, top-down heights.
    if (!pSample || FAILED(pSample->GetPointer(&data)) || m_height < 2 ||
        pSample->GetActualDataLength() < static_cast<long>(stride * m_height))
        return S_OK;
    bool mirrored = true;
    // Compares rows pairwise from the outside in: with height 240, row 0 against 239 up to row 119
    // against 120. In an odd height the middle row has no partner and isn't compared.
    for (int i = 0; i < m_height / 2 && mirrored; ++i)
        mirrored = std::memcmp(data + i * stride, data + (m_height - 1 - i) * stride, stride) == 0;
    ++(mirrored ? m_mirrored : m_plain);
    // Bytes lie in memory as B, G, R, so pure blue reads as 0xff0000 and pure red as 0x0000ff.
    auto pixel = [](const BYTE* p) { return DWORD(p[0]) << 16 | DWORD(p[1]) << 8 | p[2]; };
    m_firstRow = pixel(data);
    m_lastRow = pixel(data + (m_height - 1) * stride);
    return S_OK;
}

HRESULT MirrorGraph::Build(bool withMirror, Layout how, FrameChecker* checker) {
    HRESULT hr =
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr))
        return hr;
    if (withMirror) {
        HRESULT status = S_OK;
        mirror = new (std::nothrow) CInplaceTransformFilter(nullptr, &status);
        if (!mirror || FAILED(status))
            return E_OUTOFMEMORY;
        // The filter must be in the graph before anything is rendered, since the graph builder
        // tries filters already present when it connects pins.
        hr = graph->AddFilter(mirror.Get(), L"Dynamic Filter");
        if (FAILED(hr))
            return hr;
    }
    hr = CoCreateInstance(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                          IID_PPV_ARGS(&grabberFilter));
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(grabberFilter.Get(), L"SampleGrabber");
    if (FAILED(hr))
        return hr;
    hr = grabberFilter.As(&grabber);
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    // Must precede the connection: it limits the grabber's input to RGB24, the only layout
    // SampleCB can read.
    hr = grabber->SetMediaType(&mt);
    if (FAILED(hr))
        return hr;
    hr = how == Layout::RenderFile ? graph->RenderFile(MediaPathW("clip.avi").c_str(), nullptr)
                                   : Chain(withMirror);
    if (FAILED(hr))
        return hr;
    CMediaType connected;
    hr = grabber->GetConnectedMediaType(&connected);
    if (FAILED(hr))
        return hr;
    // The cast below is valid only for this format type and a block large enough to hold the
    // header.
    if (connected.formattype != FORMAT_VideoInfo || connected.cbFormat < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    checker->SetGeometry(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
    hr = grabber->SetCallback(checker, 0);
    if (FAILED(hr))
        return hr;
    // Stops at the first failing call, with hr holding its error.
    if (FAILED(hr = HideVideoWindow(graph.Get())) || FAILED(hr = graph.As(&control)) ||
        FAILED(hr = graph.As(&seeking)) ||
        FAILED(hr = graph->QueryInterface(IID_IMediaEvent,
                                          reinterpret_cast<void**>(events.GetAddressOf()))))
        return hr;
    return S_OK;
}

HRESULT MirrorGraph::Chain(bool withMirror) {
    ComPtr<IBaseFilter> source;
    HRESULT hr = graph->AddSourceFilter(MediaPathW("clip.avi").c_str(), L"Reader", &source);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> renderer;
    hr = CoCreateInstance(CLSID_TestNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                          IID_PPV_ARGS(&renderer));
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(renderer.Get(), L"Null Renderer");
    if (FAILED(hr))
        return hr;
    // Reader -> (splitter) -> [mirror] -> grabber -> null renderer; the sound stays unplayed.
    std::vector<IBaseFilter*> chain = {source.Get()};
    if (withMirror)
        chain.push_back(mirror.Get());
    chain.push_back(grabberFilter.Get());
    chain.push_back(renderer.Get());
    // Links neighbours, so four filters with the mirror make three connections and three filters
    // without it make two.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        ComPtr<IPin> out = FirstPin(chain[i], PINDIR_OUTPUT);
        ComPtr<IPin> in = FirstPin(chain[i + 1], PINDIR_INPUT);
        if (!out || !in)
            return VFW_E_NOT_FOUND;
        // Connect may insert filters of its own between the two pins, which is how the splitter
        // gets in without being listed in the chain.
        hr = graph->Connect(out.Get(), in.Get());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Only waits: the caller has already issued Run, Pause or Stop, and Build must have succeeded so
// that control is set. A timeout during a transition yields VFW_S_STATE_INTERMEDIATE, a success
// code, so compare the result with S_OK.
HRESULT MirrorGraph::Settle(DWORD timeoutMs, FILTER_STATE* state) const {
    OAFilterState value = 0;
    const HRESULT hr = control->GetState(static_cast<LONG>(timeoutMs), &value);
    *state = static_cast<FILTER_STATE>(value);
    return hr;
}

// Also works after a Build that failed halfway, as members still null are skipped. The graph goes
// last.
void MirrorGraph::Release() {
    if (grabber)
        grabber->SetCallback(nullptr, 0);
    seeking.Reset();
    events.Reset();
    control.Reset();
    grabber.Reset();
    grabberFilter.Reset();
    mirror.Reset();
    graph.Reset();
}

namespace {

// Keeps ASCII and turns every other UTF-16 unit into '?', so a surrogate pair becomes two.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text; ++text)
        out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

// Gives "filter.pin" for the connected peer, "-" when there is none and "?" for whatever can't be
// queried.
std::string PeerName(IPin* pin) {
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(&peer)))
        return "-";
    PIN_INFO info = {};
    if (FAILED(peer->QueryPinInfo(&info)))
        return "?";
    // QueryPinInfo handed us a reference on the owner: adopt it (MinGW's Attach would add one).
    ComPtr<IBaseFilter> owner;
    *owner.GetAddressOf() = info.pFilter;
    FILTER_INFO filterInfo = {};
    std::string name = "?";
    if (owner && SUCCEEDED(owner->QueryFilterInfo(&filterInfo))) {
        name = Narrow(filterInfo.achName);
        // QueryFilterInfo adds a reference on the graph; keeping it would leave the graph alive
        // after MirrorGraph::Release.
        if (filterInfo.pGraph)
            filterInfo.pGraph->Release();
    }
    return name + "." + Narrow(info.achName);
}

ComPtr<IPin> FindPinByName(IBaseFilter* filter, const wchar_t* pinName) {
    ComPtr<IPin> pin;
    if (FAILED(filter->FindPin(pinName, &pin)))
        return nullptr;
    return pin;
}

}  // namespace

std::string MirrorGraph::Topology() const {
    std::string text;
    ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters)))
        return text;
    ComPtr<IBaseFilter> filter;
    // The end of the enumeration is S_FALSE, itself a success code, hence the comparison with
    // S_OK.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        FILTER_INFO info = {};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            text += Narrow(info.achName) + "(";
            if (info.pGraph)
                info.pGraph->Release();
        }
        ComPtr<IEnumPins> pins;
        if (SUCCEEDED(filter->EnumPins(&pins))) {
            ComPtr<IPin> pin;
            while (pins->Next(1, &pin, nullptr) == S_OK) {
                PIN_INFO pinInfo = {};
                if (SUCCEEDED(pin->QueryPinInfo(&pinInfo))) {
                    text += Narrow(pinInfo.achName) + "->" + PeerName(pin.Get()) + " ";
                    if (pinInfo.pFilter)
                        pinInfo.pFilter->Release();
                }
                pin.Reset();
            }
        }
        text += ") ";
        filter.Reset();
    }
    return text;
}

// A missing pin and an unconnected one both give false.
bool PinConnected(IBaseFilter* filter, const wchar_t* pinName) {
    ComPtr<IPin> pin = FindPinByName(filter, pinName);
    ComPtr<IPin> peer;
    return pin && SUCCEEDED(pin->ConnectedTo(&peer));
}

HRESULT PinMediaType(IBaseFilter* filter, const wchar_t* pinName, AM_MEDIA_TYPE* mt) {
    ComPtr<IPin> pin = FindPinByName(filter, pinName);
    if (!pin)
        return VFW_E_NOT_FOUND;
    return pin->ConnectionMediaType(mt);
}
