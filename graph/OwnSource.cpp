/*
 * Builds the source end of a graph by hand: create the filter, add it, load the name, find its
 * output pin and render from there. The OwnSourceClass passed in supplies the class, DLL, graph
 * name and diagnostic texts, so one sequence serves different sources. The first failure ends it.
 */
#include "graph/OwnSource.h"

#include <wrl/client.h>

#include "graph/BoundedRender.h"
#include "graph/OwnFilter.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

// The source's one pin: its first output.
HRESULT SourceOutput(IBaseFilter* pSource, ComPtr<IPin>& pPin) {
    ComPtr<IEnumPins> pEnum;
    HRESULT hr = Reported(pSource->EnumPins(pEnum.GetAddressOf()), "pSource->EnumPins(&pEnum)");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pCandidate;
    // ReleaseAndGetAddressOf lets go of the pin of the previous round. A pin whose direction
    // cannot be read is passed over.
    while ((hr = pEnum->Next(1, pCandidate.ReleaseAndGetAddressOf(), nullptr)) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pCandidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            pPin = pCandidate;
            return S_OK;
        }
    }
    // Running out of pins yields S_FALSE, which is a success code; unchanged, it would send the
    // caller on to render a null pin.
    return Reported(FAILED(hr) ? hr : VFW_E_NOT_FOUND, "pEnum->Next(1, &pPin, NULL)");
}

}  // namespace

HRESULT RenderOwnSource(IGraphBuilder* pGB, const OwnSourceClass& source,
                        const wchar_t* wFileName) {
    ComPtr<IBaseFilter> pSource;
    HRESULT hr = Reported(CreateOwnFilter(*source.clsid, source.dll, IID_IBaseFilter,
                                          reinterpret_cast<void**>(pSource.GetAddressOf())),
                          source.createCall);
    if (FAILED(hr))
        return hr;
    // From here the graph holds its own reference, so the source outlives pSource; before this, an
    // early return destroys it.
    hr = Reported(pGB->AddFilter(pSource.Get(), source.filterName), source.addCall);
    if (FAILED(hr))
        return hr;
    // A source that waits on the network can be told to stop waiting.
    OfferRenderAbort(pSource.Get());
    ComPtr<IFileSourceFilter> pFileSource;
    hr = Reported(pSource->QueryInterface(IID_IFileSourceFilter,
                                          reinterpret_cast<void**>(pFileSource.GetAddressOf())),
                  "pSource->QueryInterface(IID_IFileSourceFilter, (void **)&pFileSource)");
    if (FAILED(hr))
        return hr;
    // Loading precedes the pin search because a source may settle its outputs only once it knows
    // the file. The null media type leaves the format to the filter.
    hr = Reported(pFileSource->Load(wFileName, nullptr), "pFileSource->Load(wFileName, NULL)");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pOutput;
    hr = SourceOutput(pSource.Get(), pOutput);
    if (FAILED(hr))
        return hr;
    // Success codes other than S_OK, such as a partial render, also reach the caller.
    return Reported(pGB->Render(pOutput.Get()), "m_pGB->Render(pOutput)");
}
