#include "kit/InputPin.h"

#include "kit/BaseFilter.h"

using Microsoft::WRL::ComPtr;

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, const wchar_t* pinName)
    : CBasePin(objectName, pFilter, pLock, phr, pinName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT STDMETHODCALLTYPE CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Without an allocator of the upstream's choice yet, the platform's memory allocator is
// offered; the upstream pin sizes it.
HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_PPV_ARGS(&m_pAllocator));
        if (FAILED(hr))
            return hr;
    }
    ComPtr<IMemAllocator> allocator = m_pAllocator;
    *ppAllocator = allocator.Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator,
                                                         BOOL bReadOnly) {
    if (!pAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The assignment takes a reference to the new allocator and releases the one held before.
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    return E_NOTIMPL;
}

// Errors mean the call came at the wrong time; S_FALSE means the stream is not taking data now,
// which tells upstream to stop sending without treating it as a failure. Callers must therefore
// compare with S_OK, not use SUCCEEDED.
HRESULT CBaseInputPin::CheckStreaming() const {
    if (m_pFilter->IsStopped())
        return VFW_E_WRONG_STATE;
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (m_bFlushing || m_bAtEndOfStream)
        return S_FALSE;
    return S_OK;
}

// Formats do not change in mid-stream here: that would have the streaming thread rewrite the
// connection type, which the filter lock guards. A sample announcing another type is refused.
HRESULT CBaseInputPin::CheckSampleType(IMediaSample* pSample) {
    AM_MEDIA_TYPE* attached = nullptr;
    // A sample normally carries no type, meaning that the connection's type still holds.
    if (pSample->GetMediaType(&attached) != S_OK || !attached)
        return S_OK;
    const bool same = MediaTypesEqual(*attached, CurrentMediaType());
    // GetMediaType hands over a copy that is the caller's to free, hence the comparison result is
    // saved first.
    DeleteMediaType(attached);
    return same ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::Receive(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return CheckSampleType(pSample);
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                                         long* nSamplesProcessed) {
    if (!pSamples || !nSamplesProcessed)
        return E_POINTER;
    HRESULT hr = S_OK;
    long processed = 0;
    while (processed < nSamples) {
        // The call is virtual, so a derived pin's Receive sees each sample. The first answer other
        // than S_OK ends the batch: if the second of three is refused, one is reported as
        // processed and that answer is returned.
        hr = Receive(pSamples[processed]);
        if (hr != S_OK)
            break;
        ++processed;
    }
    *nSamplesProcessed = processed;
    return hr;
}

// S_OK says that Receive may block, the cautious answer for derived pins that wait in it.
HRESULT STDMETHODCALLTYPE CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT STDMETHODCALLTYPE CBaseInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // From here CheckStreaming answers S_FALSE, so later samples and a repeated end of stream are
    // turned away until EndFlush or Inactive.
    m_bAtEndOfStream = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = true;
    return S_OK;
}

// A flush ends the old stream, its end included.
HRESULT STDMETHODCALLTYPE CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = false;
    m_bAtEndOfStream = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return S_OK;
}

// Clears both flags so that the next run starts with a fresh stream. Decommitting also wakes an
// upstream thread blocked in GetBuffer, which could otherwise wait on while the filter stops.
HRESULT CBaseInputPin::Inactive() {
    m_bAtEndOfStream = false;
    m_bFlushing = false;
    return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

// Also runs after connection attempts that failed early, when there may be no allocator; resetting
// an empty pointer does nothing.
void CBaseInputPin::BreakConnect() {
    m_pAllocator.Reset();
    m_bReadOnly = false;
}
