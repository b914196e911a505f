/*
 * Carries one audio renderer from graph to graph in a renderer pointer and a remembered connection
 * format that the caller keeps and these functions update in place. The renderer is added before
 * rendering; afterwards it is removed if nothing was connected to it, or replaced by a fresh one
 * if its connection format differs from the remembered one. It is taken out again before the graph
 * is released. Every step but the adding first looks the renderer up in the graph and does nothing
 * when it is not there.
 */
#include "graph/SharedAudioRenderer.h"

#include "graph/ComFactory.h"
#include "graph/GraphFilters.h"
#include "graph/VideoWindow.h"
#include "kit/MediaType.h"

using Microsoft::WRL::ComPtr;

namespace {

// InGraph finds the renderer by the name AddFilter gave it, so both must use this constant.
constexpr wchar_t kName[] = L"Default DirectSound Device";

// What IBasicAudio of a renderer that has not been told otherwise gives: full, centre.
constexpr long kFreshVolume = 0;
constexpr long kFreshBalance = 0;

// A renderer that offers no IBasicAudio keeps the levels it has, and a failure to set the volume
// does not keep the balance from being set.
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
    // The name alone is not proof, since another filter may bear it; the pointers must match too.
    return pAudioRenderer && SUCCEEDED(pGB->FindFilterByName(kName, pFound.GetAddressOf())) &&
           pFound.Get() == pAudioRenderer;
}

// The renderer's one pin.
HRESULT RendererInput(IBaseFilter* pRenderer, ComPtr<IPin>& pPin) {
    ComPtr<IEnumPins> pEnum;
    const HRESULT hr =
        Reported(pRenderer->EnumPins(pEnum.GetAddressOf()), "pAudioRenderer->EnumPins(&pEnum)");
    if (FAILED(hr))
        return hr;
    // Next returns S_FALSE, a success code, when it runs out of pins, so only S_OK counts;
    // anything else becomes a failure the callers can test.
    return Reported(pEnum->Next(1, pPin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pPin
                        ? S_OK
                        : VFW_E_NOT_FOUND,
                    "pEnum->Next(1, &pPin, NULL)");
}

// The connection's subtype, format type and format block, in one run of bytes.
HRESULT ConnectionFormat(IPin* pPin, std::vector<BYTE>& format) {
    AM_MEDIA_TYPE mt{};
    const HRESULT hr = Reported(pPin->ConnectionMediaType(&mt), "pPin->ConnectionMediaType(&mt)");
    if (FAILED(hr))
        return hr;
    const auto* subtype = reinterpret_cast<const BYTE*>(&mt.subtype);
    const auto* formattype = reinterpret_cast<const BYTE*>(&mt.formattype);
    // Two 16-byte GUIDs followed by the block: a plain 18-byte WAVEFORMATEX gives 50 bytes. A
    // connection without a format block gives just the 32.
    format.assign(subtype, subtype + sizeof mt.subtype);
    format.insert(format.end(), formattype, formattype + sizeof mt.formattype);
    if (mt.pbFormat)
        format.insert(format.end(), mt.pbFormat, mt.pbFormat + mt.cbFormat);
    // ConnectionMediaType leaves the format block to its caller, so it is freed here, once its
    // bytes have been copied.
    FreeMediaType(mt);
    return S_OK;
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
        // The pointer is left null, so the next graph tries to create the renderer again.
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

void KeepSharedAudioRendererToItsFormat(IGraphBuilder* pGB, ComPtr<IBaseFilter>& pAudioRenderer,
                                        std::vector<BYTE>& format) {
    if (!InGraph(pGB, pAudioRenderer.Get()))
        return;
    ComPtr<IPin> pInput;
    ComPtr<IPin> pUpstream;
    std::vector<BYTE> now;
    if (FAILED(RendererInput(pAudioRenderer.Get(), pInput)) ||
        FAILED(pInput->ConnectedTo(pUpstream.GetAddressOf())) || !pUpstream ||
        FAILED(ConnectionFormat(pInput.Get(), now)))
        return;
    // An empty format means nothing is remembered yet, so the first connection is simply recorded.
    // Later, 44100 Hz after 48000 Hz differs in the format block and leads to the replacement
    // below.
    if (format.empty() || now == format) {
        format = now;
        return;
    }
    // Forgotten before the steps that can fail: if one does, the next connection counts as a first
    // one.
    format.clear();
    HRESULT hr =
        Reported(pGB->RemoveFilter(pAudioRenderer.Get()), "m_pGB->RemoveFilter(pAudioRenderer)");
    // Dropped even when the removal failed, so that the next graph gets a new renderer. Being
    // null, it also makes AddSharedAudioRenderer create one rather than reuse the old.
    pAudioRenderer.Reset();
    if (FAILED(hr))
        return;
    AddSharedAudioRenderer(pGB, pAudioRenderer);
    if (!pAudioRenderer || FAILED(RendererInput(pAudioRenderer.Get(), pInput)))
        return;
    // pUpstream was fetched before the removal, which broke the connection and with it the way to
    // find that pin.
    hr = Reported(pGB->Connect(pUpstream.Get(), pInput.Get()),
                  "m_pGB->Connect(pUpstream, pAudioInput)");
    if (SUCCEEDED(hr))
        format = now;
}

void TakeBackSharedAudioRenderer(IGraphBuilder* pGB, IBaseFilter* pAudioRenderer) {
    if (InGraph(pGB, pAudioRenderer))
        Reported(pGB->RemoveFilter(pAudioRenderer), "m_pGB->RemoveFilter(pAudioRenderer)");
}
