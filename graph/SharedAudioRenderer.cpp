#include "graph/SharedAudioRenderer.h"

#include "graph/ComFactory.h"
#include "graph/GraphFilters.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kName[] = L"Default DirectSound Device";

// What IBasicAudio of a renderer that has not been told otherwise gives: full, centre.
constexpr long kFreshVolume = 0;
constexpr long kFreshBalance = 0;

void RestoreFreshLevels(IBaseFilter* pAudioRenderer) {
    ComPtr<IBasicAudio> pBA;
    if (FAILED(Reported(pAudioRenderer->QueryInterface(
                            IID_IBasicAudio, reinterpret_cast<void**>(pBA.GetAddressOf())),
                        "pAudioRenderer->QueryInterface(IID_IBasicAudio, (void **)&pBA)")) ||
        !pBA)
        return;
    Reported(pBA->put_Volume(kFreshVolume), "pBA->put_Volume(0)");
    Reported(pBA->put_Balance(kFreshBalance), "pBA->put_Balance(0)");
}

// Looked up rather than assumed: it may never have gone in, or been taken out as unused.
bool InGraph(IGraphBuilder* pGB, IBaseFilter* pAudioRenderer) {
    ComPtr<IBaseFilter> pFound;
    return pAudioRenderer && SUCCEEDED(pGB->FindFilterByName(kName, pFound.GetAddressOf())) &&
           pFound.Get() == pAudioRenderer;
}

}  // namespace

void AddSharedAudioRenderer(IGraphBuilder* pGB, ComPtr<IBaseFilter>& pAudioRenderer) {
    if (pAudioRenderer) {
        RestoreFreshLevels(pAudioRenderer.Get());
    } else {
        const HRESULT hr = Reported(
            CreateComObject(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(pAudioRenderer.ReleaseAndGetAddressOf())),
            "CoCreateInstance(CLSID_DSoundRender, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, "
            "(void **)&pAudioRenderer)");
        if (FAILED(hr) || !pAudioRenderer) {
            pAudioRenderer.Reset();
            return;
        }
    }
    Reported(pGB->AddFilter(pAudioRenderer.Get(), kName),
             "m_pGB->AddFilter(pAudioRenderer, L\"Default DirectSound Device\")");
}

void RemoveSharedAudioRendererIfUnused(IGraphBuilder* pGB, IBaseFilter* pAudioRenderer) {
    if (InGraph(pGB, pAudioRenderer))
        RemoveRendererIfUnused(pGB, pAudioRenderer, "pAudioRenderer");
}

void TakeBackSharedAudioRenderer(IGraphBuilder* pGB, IBaseFilter* pAudioRenderer) {
    if (InGraph(pGB, pAudioRenderer))
        Reported(pGB->RemoveFilter(pAudioRenderer), "m_pGB->RemoveFilter(pAudioRenderer)");
}
