#include "kit/OutputPin.h"

#include <utility>

#include "kit/BaseFilter.h"

using Microsoft::WRL::ComPtr;

CBaseOutputPin::CBaseOutputPin(const wchar_t* objectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, const wchar_t* pinName)
    : CBasePin(objectName, pFilter, pLock, phr, pinName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

HRESULT STDMETHODCALLTYPE CBaseOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
    const HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    // The interface is kept, not just tested for: CompleteConnect and Deliver use it until
    // BreakConnect.
    if (FAILED(pPin->QueryInterface(IID_PPV_ARGS(&m_pInputPin))))
        return VFW_E_NO_TRANSPORT;
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    return DecideAllocator(m_pInputPin.Get(), &m_pAllocator);
}

void CBaseOutputPin::BreakConnect() {
    m_pAllocator.Reset();
    m_pInputPin.Reset();
}

HRESULT CBaseOutputPin::OfferAllocator(IMemInputPin* pPin, IMemAllocator* pAlloc) {
    ALLOCATOR_PROPERTIES props = {};
    // Requirements are optional. After a failure the structure is zeroed again, in case the call
    // had filled part of it.
    if (FAILED(pPin->GetAllocatorRequirements(&props)))
        props = ALLOCATOR_PROPERTIES{};
    // Sizing comes before the notification, so the downstream pin is told only of an allocator
    // whose buffers have been decided.
    const HRESULT hr = DecideBufferSize(pAlloc, &props);
    if (FAILED(hr))
        return hr;
    // FALSE tells the downstream pin that it may write to the samples.
    return pPin->NotifyAllocator(pAlloc, FALSE);
}

HRESULT CBaseOutputPin::DecideOwnAllocator(IMemInputPin* pPin, IMemAllocator* pExclude,
                                           ComPtr<IMemAllocator>* ppAlloc) {
    ComPtr<IMemAllocator> allocator;
    // A missing allocator, the excluded one, and one that fails sizing or is refused all lead to
    // the same fallback below. With a null pExclude nothing is excluded, since a null allocator
    // has already been ruled out.
    if (SUCCEEDED(pPin->GetAllocator(&allocator)) && allocator && allocator.Get() != pExclude &&
        SUCCEEDED(OfferAllocator(pPin, allocator.Get()))) {
        *ppAlloc = std::move(allocator);
        return S_OK;
    }
    allocator.Reset();
    HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&allocator));
    if (FAILED(hr))
        return hr;
    // This is the last candidate, so its failure becomes the caller's result. *ppAlloc is assigned
    // only after the downstream pin has accepted the allocator.
    hr = OfferAllocator(pPin, allocator.Get());
    if (FAILED(hr))
        return hr;
    *ppAlloc = std::move(allocator);
    return S_OK;
}

// The downstream pin's allocator first, so that its buffers (a renderer's surfaces, say) are
// filled directly; the platform's memory allocator when it has none or it cannot be sized.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, ComPtr<IMemAllocator>* ppAlloc) {
    return DecideOwnAllocator(pPin, nullptr, ppAlloc);
}

HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

// Decommitting makes a GetBuffer call that is waiting for a free sample return with an error, so a
// blocked streaming thread can finish. A pin without an allocator has nothing to release and stops
// successfully.
HRESULT CBaseOutputPin::Inactive() { return m_pAllocator ? m_pAllocator->Decommit() : S_OK; }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    // The downstream result is returned unchanged, so the caller must tell S_FALSE, which asks it
    // to send no more, from S_OK.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* peer = GetConnected();
    return peer ? peer->EndOfStream() : S_OK;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->BeginFlush() : S_OK;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = GetConnected();
    return peer ? peer->EndFlush() : S_OK;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
    IPin* peer = GetConnected();
    return peer ? peer->NewSegment(tStart, tStop, dRate) : S_OK;
}
