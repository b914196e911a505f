/*
 * Searches a DirectShow graph for the filter that plays audio, the one that feeds a given filter,
 * or one with audio to offer on a free pin. FirstFilter and AnyPin do the enumerating, and the
 * lookups pass them tests built on the small pin checks. A failed COM call counts as not found, so
 * the caller gets an empty pointer without a reason.
 */
#include "url/AudioSource.h"

#include "app/PlayerApp.h"

using Microsoft::WRL::ComPtr;

namespace {

const WCHAR kDefaultAudioRenderer[] = L"Default DirectSound Device";

// A media type's own allocations, as an enumerator or ConnectionMediaType hands them out.
void FreeFormat(AM_MEDIA_TYPE& mt) {
    // The fields are cleared as they are freed, so a second call on the same structure does
    // nothing.
    CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Judges by the type agreed on connection, so an unconnected pin gives false; OffersAudio asks for
// the types a pin proposes instead.
bool CarriesAudio(IPin* pPin) {
    AM_MEDIA_TYPE mt{};
    if (pPin->ConnectionMediaType(&mt) != S_OK)
        return false;
    const bool audio = mt.majortype == MEDIATYPE_Audio;
    FreeFormat(mt);
    return audio;
}

bool OffersAudio(IPin* pPin) {
    ComPtr<IEnumMediaTypes> pEnum;
    if (FAILED(pPin->EnumMediaTypes(pEnum.GetAddressOf())) || !pEnum)
        return false;
    AM_MEDIA_TYPE* pmt = nullptr;
    bool audio = false;
    // Each type is a task allocation with a format block of its own, so both are freed every
    // round, the matching one included. A pin that lists video and then audio takes two rounds.
    while (!audio && pEnum->Next(1, &pmt, nullptr) == S_OK && pmt) {
        audio = pmt->majortype == MEDIATYPE_Audio;
        FreeFormat(*pmt);
        CoTaskMemFree(pmt);
        pmt = nullptr;
    }
    return audio;
}

bool IsFree(IPin* pPin) {
    ComPtr<IPin> pPeer;
    // An unconnected pin answers ConnectedTo with an error, so failure counts as free.
    return FAILED(pPin->ConnectedTo(pPeer.GetAddressOf())) || !pPeer;
}

// Whether any pin of pFilter in direction satisfies test.
template <class Test>
bool AnyPin(IBaseFilter* pFilter, PIN_DIRECTION direction, Test test) {
    ComPtr<IEnumPins> pEnum;
    if (FAILED(pFilter->EnumPins(pEnum.GetAddressOf())) || !pEnum)
        return false;
    ComPtr<IPin> pPin;
    // The previous pin is released before the next is stored, or its reference would leak. The
    // test is for S_OK because the end of the list is S_FALSE, which SUCCEEDED would accept.
    while (pEnum->Next(1, pPin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pPin) {
        PIN_DIRECTION pinDirection = PINDIR_INPUT;
        if (SUCCEEDED(pPin->QueryDirection(&pinDirection)) && pinDirection == direction &&
            test(pPin.Get()))
            return true;
    }
    return false;
}

// The first filter of the graph that satisfies test, or empty.
template <class Test>
ComPtr<IBaseFilter> FirstFilter(IGraphBuilder* pGB, Test test) {
    ComPtr<IEnumFilters> pEnum;
    if (FAILED(pGB->EnumFilters(pEnum.GetAddressOf())) || !pEnum)
        return nullptr;
    ComPtr<IBaseFilter> pFilter;
    while (pEnum->Next(1, pFilter.ReleaseAndGetAddressOf(), nullptr) == S_OK && pFilter)
        if (test(pFilter.Get()))
            return pFilter;
    return nullptr;
}

}  // namespace

ComPtr<IBaseFilter> FindFilter(IGraphBuilder* pGB, const WCHAR* name) {
    ComPtr<IBaseFilter> pFilter;
    if (FAILED(pGB->FindFilterByName(name, pFilter.GetAddressOf())))
        return nullptr;
    return pFilter;
}

ComPtr<IBaseFilter> FindAudioRenderer(IGraphBuilder* pGB) {
    ComPtr<IBaseFilter> pRenderer = FindFilter(pGB, kDefaultAudioRenderer);
    if (pRenderer)
        return pRenderer;
    return FirstFilter(pGB, [](IBaseFilter* pFilter) {
        ComPtr<IBasicAudio> pBA;
        if (FAILED(pFilter->QueryInterface(IID_IBasicAudio,
                                           reinterpret_cast<void**>(pBA.GetAddressOf()))) ||
            !pBA)
            return false;
        // IBasicAudio alone is not enough: a filter that offers it but has no input connected with
        // audio is passed over.
        return AnyPin(pFilter, PINDIR_INPUT, CarriesAudio);
    });
}

ComPtr<IBaseFilter> UpstreamFilter(CPlayerApp& app, IBaseFilter* pFilter) {
    ComPtr<IPin> pInput;
    // A null pFilter gives an empty result, so FindAudioRenderer's answer can be passed on
    // unchecked.
    if (!pFilter || app.FindNthPin(pFilter, PINDIR_INPUT, 0, pInput.GetAddressOf()) != S_OK)
        return nullptr;
    ComPtr<IPin> pPeer;
    if (FAILED(pInput->ConnectedTo(pPeer.GetAddressOf())) || !pPeer)
        return nullptr;
    PIN_INFO info{};
    if (FAILED(pPeer->QueryPinInfo(&info)))
        return nullptr;
    ComPtr<IBaseFilter> pUpstream;
    // Attach takes that reference over; an assignment would add a second one that nothing
    // releases.
    pUpstream.Attach(info.pFilter);  // QueryPinInfo's reference
    return pUpstream;
}

ComPtr<IBaseFilter> FindFreeAudioOutput(IGraphBuilder* pGB, IBaseFilter* pExclude1,
                                        IBaseFilter* pExclude2) {
    return FirstFilter(pGB, [&](IBaseFilter* pFilter) {
        // A null exclusion rules out nothing, as the filters tested are not null. IsFree comes
        // first, so types are enumerated for unconnected pins only: a splitter whose video output
        // is connected and whose audio output is free matches by the latter.
        return pFilter != pExclude1 && pFilter != pExclude2 &&
               AnyPin(pFilter, PINDIR_OUTPUT,
                      [](IPin* pPin) { return IsFree(pPin) && OffersAudio(pPin); });
    });
}
