#include "kit/BasePin.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include "kit/BaseFilter.h"
#include "kit/EnumMediaTypes.h"

using Microsoft::WRL::ComPtr;

namespace {

// Ties each type taken from an enumerator to a scope, so TryMediaTypes frees it whether the type
// is skipped, refused or accepted.
struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* pmt) const { DeleteMediaType(pmt); }
};
using HeapMediaType = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

}  // namespace

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*,
                   const wchar_t* pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_pFilter(pFilter), m_pLock(pLock), m_direction(direction) {
    // wcsncpy writes no terminator when the source fills the count, so the last element is set by
    // hand: with MAX_PIN_NAME at 128, a 200-character name keeps its first 127. A null name leaves
    // the member's initial empty string.
    if (pinName) {
        std::wcsncpy(m_name, pinName, MAX_PIN_NAME - 1);
        m_name[MAX_PIN_NAME - 1] = L'\0';
    }
}

CBasePin::~CBasePin() = default;

HRESULT STDMETHODCALLTYPE CBasePin::QueryInterface(REFIID riid, void** ppv) {
    return NonDelegatingQueryInterface(riid, ppv);
}

// With the count kept by the filter, releasing a pin pointer can end the filter and the pin with
// it, but never the pin alone.
ULONG STDMETHODCALLTYPE CBasePin::AddRef() { return m_pFilter->AddRef(); }

ULONG STDMETHODCALLTYPE CBasePin::Release() { return m_pFilter->Release(); }

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Accepts only a peer of the opposite direction. An override that takes resources here can refuse
// without cleaning up, because BeginConnection answers a failure with BreakConnect.
HRESULT CBasePin::CheckConnect(IPin* pPin) {
    PIN_DIRECTION peerDirection{};
    const HRESULT hr = pPin->QueryDirection(&peerDirection);
    if (FAILED(hr))
        return hr;
    return peerDirection == m_direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

// What Connect and ReceiveConnection both require: a free pin, a stopped filter and a peer
// that CheckConnect accepts (its refusal undone by BreakConnect).
HRESULT CBasePin::BeginConnection(IPin* pPeer) {
    // This refusal and the next return without BreakConnect, which would tear down what an
    // existing connection still uses.
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    const HRESULT hr = CheckConnect(pPeer);
    if (FAILED(hr))
        BreakConnect();
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    HRESULT hr = BeginConnection(pReceivePin);
    if (FAILED(hr))
        return hr;
    hr = AgreeMediaType(pReceivePin, pmt);
    // CheckConnect has already succeeded here, so what it took must be given back when no type is
    // agreed.
    if (FAILED(hr))
        BreakConnect();
    return hr;
}

// A full type is the only one tried. Otherwise the peer's preferred types come first, then
// ours, each filtered by the partial type when one is given.
HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (pmt && !IsPartialMediaType(*pmt))
        return AttemptConnection(pReceivePin, *pmt);
    IPin* const sources[] = {pReceivePin, this};
    for (IPin* source : sources) {
        ComPtr<IEnumMediaTypes> types;
        // A source that cannot enumerate is passed over, so the other one still gets its turn.
        if (FAILED(source->EnumMediaTypes(&types)))
            continue;
        if (SUCCEEDED(TryMediaTypes(pReceivePin, types.Get(), pmt)))
            return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, IEnumMediaTypes* pEnum,
                                const AM_MEDIA_TYPE* pPartial) {
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        // The end of the list, a failed call and an enumerator gone out of sync all end this
        // source the same way.
        if (pEnum->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
            return VFW_E_NO_ACCEPTABLE_TYPES;
        const HeapMediaType type(next);
        if (pPartial && !MatchesPartialMediaType(*type, *pPartial))
            continue;
        if (SUCCEEDED(AttemptConnection(pReceivePin, *type)))
            return S_OK;
    }
}

// Tries one type from start to finish. Both members are set before the peer is called, because
// ReceiveConnection is handed m_mt itself and the peer may query this pin during the call. A
// failure clears them again, so the next candidate starts from an unconnected pin.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt) {
    CMediaType candidate;
    HRESULT hr = candidate.Set(mt);
    if (FAILED(hr))
        return hr;
    // Compared with S_OK rather than tested with SUCCEEDED, since S_FALSE is a refusal too.
    if (CheckMediaType(&candidate) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_mt = std::move(candidate);
    m_Connected = pReceivePin;
    hr = pReceivePin->ReceiveConnection(this, &m_mt);
    if (FAILED(hr)) {
        ClearConnection();
        return hr;
    }
    hr = CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        // The peer has accepted by now and holds its half of the connection, so it has to be told
        // to drop it; after a failed ReceiveConnection there is nothing to drop.
        pReceivePin->Disconnect();
        ClearConnection();
        return hr;
    }
    return S_OK;
}

void CBasePin::ClearConnection() {
    m_Connected.Reset();
    m_mt.Reset();
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    HRESULT hr = BeginConnection(pConnector);
    if (FAILED(hr))
        return hr;
    CMediaType candidate;
    hr = candidate.Set(*pmt);
    if (SUCCEEDED(hr) && CheckMediaType(&candidate) != S_OK)
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // Stored only after the checks pass, and before CompleteConnect, so that an override finds the
    // peer and the type in place.
    m_mt = std::move(candidate);
    m_Connected = pConnector;
    hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        ClearConnection();
        BreakConnect();
        return hr;
    }
    return S_OK;
}

// Drops this pin's half only; the peer needs a Disconnect call of its own. An unconnected pin
// answers S_FALSE, which still counts as success.
HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    if (!m_Connected)
        return S_FALSE;
    // BreakConnect goes first so that an override can still reach the peer and the media type.
    BreakConnect();
    ClearConnection();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pPin) {
    if (!pPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        *pPin = nullptr;  // COM's rule for interface out-pointers, which marshallers rely on
        return VFW_E_NOT_CONNECTED;
    }
    // Copying the ComPtr adds the reference that Detach then hands to the caller.
    ComPtr<IPin> peer = m_Connected;
    *pPin = peer.Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pmt = AM_MEDIA_TYPE{};  // callers free what they get back, error or not
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(pmt, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller owns this reference and must release pFilter.
    pInfo->pFilter->AddRef();
    std::wmemcpy(pInfo->achName, m_name, MAX_PIN_NAME);
    pInfo->dir = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* Id) {
    if (!Id)
        return E_POINTER;
    *Id = nullptr;
    const size_t bytes = (std::wcslen(m_name) + 1) * sizeof(WCHAR);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    std::memcpy(copy, m_name, bytes);
    *Id = copy;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    CMediaType candidate;
    const HRESULT hr = candidate.Set(*pmt);
    if (FAILED(hr))
        return hr;
    // Any answer but S_OK, error codes included, becomes S_FALSE, the interface's way of saying
    // no.
    return CheckMediaType(&candidate) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* pEnum = new (std::nothrow) CEnumMediaTypes(this);
    if (!pEnum)
        return E_OUTOFMEMORY;
    return pEnum->NonDelegatingQueryInterface(IID_IEnumMediaTypes,
                                              reinterpret_cast<void**>(ppEnum));
}

// Every input pin feeds every output pin. The caller's *nPin slots are emptied all the same,
// as for any failed call that returns pointers.
HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** apPin, ULONG* nPin) {
    if (apPin && nPin)
        for (ULONG i = 0; i < *nPin; ++i)
            apPin[i] = nullptr;
    return E_NOTIMPL;
}

// By default a pin prefers no types, so its enumerator is empty and negotiation rests on the
// peer's list or on a full type given to Connect.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}
