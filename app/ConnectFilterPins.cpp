/*
 * Joins two filters by calling Connect on pairs of a free output pin and a free input pin. The
 * outer loop walks the upstream filter's pins and hands each free output to a helper, which starts
 * a new walk over the downstream pins. The attempts left and the success flag go by reference, so
 * the limit covers the whole search and one success anywhere decides the result. A failed
 * enumeration or direction query ends the search with its error, even after a connection was made.
 */
#include "app/Auxiliary.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

// The next pin of the enumeration, or false at its end.
bool NextPin(IEnumPins* pEnum, ComPtr<IPin>& pin) {
    // Taking the ComPtr's address releases the pin of the previous round, so the loops leak no
    // reference. An error from Next looks the same as the end of the list.
    return pEnum->Next(1, &pin, nullptr) == S_OK && pin;
}

bool IsFree(IPin* pin) {
    ComPtr<IPin> peer;
    // ConnectedTo fails on an unconnected pin, so a failure here is the normal sign of a free one.
    return FAILED(pin->ConnectedTo(&peer)) || !peer;
}

// Offers ppinOut to every free input pin of pDownFilter. Each pair spends one attempt, even
// after ppinOut got connected; only an exact S_OK from Connect counts.
HRESULT OfferToInputs(IGraphBuilder* pGB, IPin* ppinOut, IBaseFilter* pDownFilter,
                      int& nAttemptsLeft, bool& bConnected) {
    ComPtr<IEnumPins> pDownEnumPins;
    HRESULT hr = pDownFilter->EnumPins(&pDownEnumPins);
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in pDownFilter->EnumPins(&pDownEnumPins)\n", hr);
        return hr;
    }
    ComPtr<IPin> ppinIn;
    while (NextPin(pDownEnumPins.Get(), ppinIn)) {
        PIN_DIRECTION direction{};
        hr = ppinIn->QueryDirection(&direction);
        if (FAILED(hr)) {
            DebugMsg("FAILED(hr=0x%x) in ppinIn->QueryDirection(&direction)\n", hr);
            return hr;
        }
        // Asked anew for each pair, so an input taken by an earlier Connect is passed over without
        // spending an attempt.
        if (direction != PINDIR_INPUT || !IsFree(ppinIn.Get()) || nAttemptsLeft <= 0)
            continue;
        --nAttemptsLeft;
        if (pGB->Connect(ppinOut, ppinIn.Get()) == S_OK)
            bConnected = true;
    }
    return S_OK;
}

}  // namespace

HRESULT ConnectFilterPins(IGraphBuilder* pGB, IBaseFilter* pUpFilter, IBaseFilter* pDownFilter,
                          int nMaxAttempts) {
    if (!pGB || !pUpFilter || !pDownFilter)
        return E_POINTER;
    ComPtr<IEnumPins> pUpEnumPins;
    HRESULT hr = pUpFilter->EnumPins(&pUpEnumPins);
    if (FAILED(hr)) {
        DebugMsg("FAILED(hr=0x%x) in pUpFilter->EnumPins(&pUpEnumPins)\n", hr);
        return hr;
    }
    int nAttemptsLeft = nMaxAttempts;
    bool bConnected = false;
    ComPtr<IPin> ppinOut;
    while (NextPin(pUpEnumPins.Get(), ppinOut)) {
        PIN_DIRECTION direction{};
        hr = ppinOut->QueryDirection(&direction);
        if (FAILED(hr)) {
            DebugMsg("FAILED(hr=0x%x) in ppinOut->QueryDirection(&direction)\n", hr);
            return hr;
        }
        if (direction != PINDIR_OUTPUT || !IsFree(ppinOut.Get()))
            continue;
        hr = OfferToInputs(pGB, ppinOut.Get(), pDownFilter, nAttemptsLeft, bConnected);
        if (FAILED(hr))
            return hr;
    }
    return bConnected ? S_OK : E_FAIL;
}
