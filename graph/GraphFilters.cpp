/*
 * Puts the grabber and the video renderer into a graph, and takes out a renderer that rendering
 * left unconnected. The two adding functions belong before the render step, so that the graph can
 * use their filters when it connects pins; RemoveRendererIfUnused belongs after it, since it
 * judges by the state of the first input pin. The graph keeps its own reference to an added
 * filter, so the ComPtrs here only govern the player's share.
 */
#include "graph/GraphFilters.h"

#include <qedit.h>

#include <string>

#include "app/Auxiliary.h"
#include "graph/ComFactory.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

// S_OK with pPin set to the filter's first input pin, S_FALSE when it has none. pszName names
// the filter in the messages.
HRESULT FirstInputPin(IBaseFilter* pFilter, const char* pszName, ComPtr<IPin>& pPin) {
    ComPtr<IEnumPins> pEnum;
    // Reported takes the text as a plain char pointer; the temporary string lives until the full
    // call ends.
    HRESULT hr = Reported(pFilter->EnumPins(pEnum.GetAddressOf()),
                          (std::string(pszName) + "->EnumPins(&pEnum)").c_str());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pCandidate;
    // ReleaseAndGetAddressOf lets go of the previous pin before the next one is stored, so skipped
    // pins don't leak.
    while ((hr = pEnum->Next(1, pCandidate.ReleaseAndGetAddressOf(), nullptr)) == S_OK) {
        PIN_DIRECTION direction{};
        hr = Reported(pCandidate->QueryDirection(&direction), "pPin->QueryDirection(&direction)");
        if (FAILED(hr))
            return hr;
        if (direction == PINDIR_INPUT) {
            pPin = pCandidate;
            return S_OK;
        }
    }
    // S_FALSE from Next marks the end of the enumeration, not an error, so it is passed on without
    // a report.
    if (hr == S_FALSE)
        return S_FALSE;
    return Reported(hr, "pEnum->Next(1, &pPin, NULL)");
}

}  // namespace

void AddSampleGrabber(IGraphBuilder* pGB, ComPtr<IBaseFilter>& pSG) {
    Reported(
        CreateComObject(CLSID_Z907_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(pSG.ReleaseAndGetAddressOf())),
        "CoCreateInstance(CLSID_Z907_SampleGrabber, NULL, CLSCTX_INPROC_SERVER, "
        "IID_IBaseFilter, (void **)&m_pSG)");
    // Without a grabber this reports too: the graph refuses a null filter.
    Reported(pGB->AddFilter(pSG.Get(), L"SampleGrabber"),
             "m_pGB->AddFilter(m_pSG, L\"SampleGrabber\")");
    // The remaining steps call through pSG, which is empty when creation failed.
    if (!pSG)
        return;
    ComPtr<ISampleGrabber> pSampleGrabber;
    if (FAILED(pSG->QueryInterface(IID_ISampleGrabber,
                                   reinterpret_cast<void**>(pSampleGrabber.GetAddressOf()))) ||
        !pSampleGrabber)
        return;
    // Only type and subtype: the grabber then takes 24-bit RGB video of any size.
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    Reported(pSampleGrabber->SetMediaType(&mt), "pSampleGrabber->SetMediaType(&mt)");
    // Buffering makes the grabber keep a copy of the latest sample, which can then be read on
    // request.
    Reported(pSampleGrabber->SetBufferSamples(TRUE), "pSampleGrabber->SetBufferSamples(TRUE)");
}

ComPtr<IBaseFilter> AddVideoRenderer(IGraphBuilder* pGB) {
    ComPtr<IBaseFilter> pVideoRenderer;
    HRESULT hr = Reported(
        CreateComObject(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(pVideoRenderer.GetAddressOf())),
        "CoCreateInstance(CLSID_VideoRenderer, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, "
        "(void **)&pVideoRenderer)");
    if (FAILED(hr) || !pVideoRenderer)
        return nullptr;
    hr = Reported(pGB->AddFilter(pVideoRenderer.Get(), L"Video Renderer"),
                  "m_pGB->AddFilter(pVideoRenderer, L\"Video Renderer\")");
    // Returning empty drops the last reference held here, so the unused renderer is destroyed.
    if (FAILED(hr))
        return nullptr;
    return pVideoRenderer;
}

void RemoveRendererIfUnused(IGraphBuilder* pGB, IBaseFilter* pRenderer, const char* pszName) {
    ComPtr<IPin> pPin;
    // Compared with S_OK rather than tested with FAILED: S_FALSE counts as success but leaves pPin
    // empty.
    if (FirstInputPin(pRenderer, pszName, pPin) != S_OK)
        return;
    ComPtr<IPin> pPeer;
    const HRESULT hr = pPin->ConnectedTo(pPeer.GetAddressOf());
    // Only a definite "not connected" leads to removal. A connected pin gives S_OK and keeps its
    // renderer, as does an unexpected failure.
    if (hr != VFW_E_NOT_CONNECTED) {
        Reported(hr, "pPin->ConnectedTo(&pPeer)");
        return;
    }
    Reported(pGB->RemoveFilter(pRenderer),
             (std::string("m_pGB->RemoveFilter(") + pszName + ")").c_str());
}
