#include "kit/BaseFilter.h"

#include <cwchar>
#include <new>

#include "kit/BasePin.h"
#include "kit/EnumPins.h"

using Microsoft::WRL::ComPtr;

CBaseFilter::CBaseFilter(const wchar_t* objectName, IUnknown* pUnkOuter, CCritSec* pLock,
                         REFCLSID clsid)
    : CUnknown(objectName, pUnkOuter), m_pLock(pLock), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IAMovieSetup)
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* pClsID) {
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// Calls the action on every connected pin, whatever the others return, and gives back the first
// failure: S_OK, E_FAIL, E_OUTOFMEMORY yields E_FAIL. Success codes such as S_FALSE are reduced to
// S_OK.
HRESULT CBaseFilter::ForEachConnectedPin(HRESULT (CBasePin::*action)()) {
    HRESULT result = S_OK;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin || !pin->IsConnected())
            continue;
        const HRESULT hr = (pin->*action)();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

// The state is set first so that samples arriving from now on are refused, then the pins
// give up their buffers. Every pin is stopped even when one fails.
HRESULT STDMETHODCALLTYPE CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    // A repeated Stop ends here, so the pins are not deactivated twice.
    if (m_State == State_Stopped)
        return S_OK;
    m_State = State_Stopped;
    return ForEachConnectedPin(&CBasePin::Inactive);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Only the step up from stopped activates the pins; coming from running they are active
    // already and just the state changes.
    if (m_State == State_Stopped) {
        const HRESULT hr = ForEachConnectedPin(&CBasePin::Active);
        if (FAILED(hr)) {
            // Undoes a partial start. This reaches every connected pin, including one whose Active
            // failed or was the cause, so Inactive must cope with that. The state was not touched
            // and still reads stopped.
            ForEachConnectedPin(&CBasePin::Inactive);
            return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        // Pause takes m_pLock again on this thread, so the lock has to be re-entrant. On success
        // the state is paused, which leads into the block below.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    // A filter that is already running skips its pins, so they do not see the new tStart.
    if (m_State == State_Paused) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Run(tStart);
            if (FAILED(hr))
                return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// A filter that is not a renderer completes every transition at once.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
    if (!State)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    // The ComPtr releases the old clock and holds a reference on the new one; null leaves the
    // filter without a clock.
    m_pClock = pClock;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The copy adds the reference that Detach then hands to the caller. Without a clock the caller
    // gets null and S_OK.
    ComPtr<IReferenceClock> clock = m_pClock;
    *pClock = clock.Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* pEnum = new (std::nothrow) CEnumPins(this);
    if (!pEnum)
        return E_OUTOFMEMORY;
    return pEnum->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}

HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    if (!Id)
        return E_POINTER;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && std::wcscmp(pin->Name(), Id) == 0)
            return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    std::wmemcpy(pInfo->achName, m_name, MAX_FILTER_NAME);
    pInfo->pGraph = m_pGraph;
    // The filter itself holds the graph uncounted, but the caller releases what it finds in pInfo,
    // so a reference is added for it.
    if (pInfo->pGraph)
        pInfo->pGraph->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    // Cleared first, so that leaving a graph, or joining one that takes no events, does not keep
    // the previous sink.
    m_pSink = nullptr;
    if (pGraph) {
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(pGraph->QueryInterface(IID_PPV_ARGS(&sink))))
            m_pSink = sink.Get();  // kept uncounted, like the graph itself
    }
    m_name[0] = L'\0';
    if (pGraph && pName) {
        std::wcsncpy(m_name, pName, MAX_FILTER_NAME - 1);
        // wcsncpy writes no terminator when the name fills the space; longer names are cut to
        // MAX_FILTER_NAME - 1 characters.
        m_name[MAX_FILTER_NAME - 1] = L'\0';
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    if (pVendorInfo)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Register() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister() { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    // Read once, so the null test and the call use the same pointer even if JoinFilterGraph
    // changes the member in between.
    IMediaEventSink* sink = m_pSink;
    if (!sink)
        return S_FALSE;
    return sink->Notify(eventCode, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt) {
    CAutoLock lock(m_pLock);
    if (!m_pGraph)
        return E_NOINTERFACE;
    ComPtr<IFilterGraph2> graph2;
    // ReconnectEx is preferred because it takes a media type; plain Reconnect has no parameter for
    // pmt.
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_PPV_ARGS(&graph2))))
        return graph2->ReconnectEx(pPin, pmt);
    return m_pGraph->Reconnect(pPin);
}
