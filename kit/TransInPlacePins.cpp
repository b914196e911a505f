#include "kit/TransInPlacePins.h"

#include "kit/TransInPlaceFilter.h"

using Microsoft::WRL::ComPtr;

namespace {

// The peer of a pin of ours when it is connected, not counted; null otherwise.
IPin* PeerOf(const CBasePin* pin) {
    // The pointer is borrowed, so it is good only as long as that connection stands.
    return pin && pin->IsConnected() ? pin->GetConnected() : nullptr;
}

// The filter's input rule, then the other side's peer, which would carry the same type.
HRESULT CheckBothSides(CTransInPlaceFilter* filter, const CBasePin* otherSide,
                       const CMediaType* pmt) {
    // The filter's own rule comes first, so the peer is asked only about types the filter takes.
    // S_FALSE is a refusal too and is returned unchanged, so callers must compare with S_OK and
    // not use SUCCEEDED.
    const HRESULT hr = filter->CheckInputType(pmt);
    if (hr != S_OK)
        return hr;
    IPin* peer = PeerOf(otherSide);
    if (!peer)
        return S_OK;
    // QueryAccept refuses with S_FALSE, a success code; mapping everything but S_OK to an error
    // keeps a refusal from passing as agreement.
    return peer->QueryAccept(pmt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Whether buffers of pAlloc meet what the downstream pin asks of the buffers it receives.
// A pin that states no requirements takes any.
bool MeetsRequirements(IMemInputPin* pPin, IMemAllocator* pAlloc) {
    ALLOCATOR_PROPERTIES wanted = {};
    if (FAILED(pPin->GetAllocatorRequirements(&wanted)))
        return true;
    ALLOCATOR_PROPERTIES actual = {};
    if (FAILED(pAlloc->GetProperties(&actual)))
        return false;
    // The actual alignment must be a multiple of the wanted one: 32 serves a wish for 16, while 8
    // does not (8 % 16 is 8). The test for more than 0 is needed because 0 % 16 is 0 and would
    // pass as aligned. A wish of 0 or 1 asks for nothing.
    const bool aligned =
        wanted.cbAlign <= 1 || (actual.cbAlign > 0 && actual.cbAlign % wanted.cbAlign == 0);
    return actual.cbBuffer >= wanted.cbBuffer && actual.cbPrefix >= wanted.cbPrefix && aligned;
}

HRESULT EnumPeerTypes(const CBasePin* otherSide, IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;  // whatever the peer does with it
    IPin* peer = PeerOf(otherSide);
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EnumMediaTypes(ppEnum);
}

}  // namespace

CTransInPlaceInputPin::CTransInPlaceInputPin(const wchar_t* objectName,
                                             CTransInPlaceFilter* pFilter, HRESULT* phr,
                                             const wchar_t* pinName)
    : CTransformInputPin(objectName, pFilter, phr, pinName), m_pInPlaceFilter(pFilter) {}

CTransInPlaceInputPin::~CTransInPlaceInputPin() = default;

// The list comes straight from downstream's peer without the filter's rule applied, so a type
// listed here may still be refused by CheckMediaType.
HRESULT STDMETHODCALLTYPE CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CAutoLock lock(m_pLock);
    return EnumPeerTypes(m_pInPlaceFilter->OutputPin(), ppEnum);
}

// Replaces the base pin's test, so CheckTransform plays no part here. The opposite peer is asked
// whether it would take the type; the type is not compared with the one now in use there, so a
// different type can pass.
HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt) {
    return CheckBothSides(m_pInPlaceFilter, m_pInPlaceFilter->OutputPin(), pmt);
}

HRESULT STDMETHODCALLTYPE CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    const CTransformOutputPin* output = m_pInPlaceFilter->OutputPin();
    if (output && output->IsConnected() && output->Allocator()) {
        // The ComPtr takes a reference of its own and Detach passes it to the caller, who must
        // release it; the output pin keeps its own.
        ComPtr<IMemAllocator> allocator = output->Allocator();
        *ppAllocator = allocator.Detach();
        return S_OK;
    }
    return CBaseInputPin::GetAllocator(ppAllocator);
}

HRESULT STDMETHODCALLTYPE
CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    const CTransformOutputPin* output = m_pInPlaceFilter->OutputPin();
    IMemInputPin* downstream =
        output && output->IsConnected() ? output->ConnectedIMemInputPin() : nullptr;
    // E_NOTIMPL tells upstream that there are no requirements to meet, which holds while nobody is
    // connected downstream.
    if (!downstream)
        return E_NOTIMPL;
    return downstream->GetAllocatorRequirements(pProps);
}

HRESULT STDMETHODCALLTYPE CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* pAllocator,
                                                                 BOOL bReadOnly) {
    if (!pAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Must run before the output is consulted: DecideAllocator takes the allocator and the
    // read-only flag from this pin, and would otherwise judge the previous ones.
    const HRESULT hr = CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
    if (FAILED(hr))
        return hr;
    CTransInPlaceOutputPin* output = m_pInPlaceFilter->InPlaceOutput();
    if (!output || !output->IsConnected())
        return S_OK;
    // Already sharing, and allowed to: nothing to agree again.
    if (output->Allocator() == pAllocator && !(bReadOnly && m_pInPlaceFilter->ModifiesData()))
        return S_OK;
    return output->FollowInputAllocator();
}

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const wchar_t* objectName,
                                               CTransInPlaceFilter* pFilter, HRESULT* phr,
                                               const wchar_t* pinName)
    : CTransformOutputPin(objectName, pFilter, phr, pinName), m_pInPlaceFilter(pFilter) {}

CTransInPlaceOutputPin::~CTransInPlaceOutputPin() = default;

HRESULT STDMETHODCALLTYPE CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CAutoLock lock(m_pLock);
    return EnumPeerTypes(m_pInPlaceFilter->InputPin(), ppEnum);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt) {
    return CheckBothSides(m_pInPlaceFilter, m_pInPlaceFilter->InputPin(), pmt);
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin,
                                                ComPtr<IMemAllocator>* ppAlloc) {
    if (!pPin || !ppAlloc)
        return E_POINTER;
    const CTransformInputPin* input = m_pInPlaceFilter->InputPin();
    // A null upstream means there is nothing to share. It is non-null only when input is, which is
    // why the next line can call input without a test of its own.
    IMemAllocator* upstream = input && input->IsConnected() ? input->Allocator() : nullptr;
    const bool readOnly = upstream && input->IsReadOnly();
    // The order matters: downstream is notified last, once sharing is allowed and the buffers fit,
    // so it is not told of an allocator that is then withdrawn for those reasons. A read-only
    // allocator is still shared when the filter does not modify data, and downstream is told of
    // the flag.
    if (upstream && !(readOnly && m_pInPlaceFilter->ModifiesData()) &&
        MeetsRequirements(pPin, upstream) &&
        SUCCEEDED(pPin->NotifyAllocator(upstream, readOnly ? TRUE : FALSE))) {
        *ppAlloc = upstream;
        return S_OK;
    }
    // Buffers of our own for the copies: downstream's, unless that is upstream's again.
    return DecideOwnAllocator(pPin, upstream, ppAlloc);
}

HRESULT CTransInPlaceOutputPin::FollowInputAllocator() {
    CAutoLock lock(m_pLock);
    IMemInputPin* downstream = ConnectedIMemInputPin();
    if (!downstream)
        return VFW_E_NOT_CONNECTED;
    ComPtr<IMemAllocator> allocator;
    // The result goes into a local pointer first, so a failed decision returns before SetAllocator
    // replaces the recorded allocator.
    const HRESULT hr = DecideAllocator(downstream, &allocator);
    if (FAILED(hr))
        return hr;
    SetAllocator(allocator.Get());
    return S_OK;
}
