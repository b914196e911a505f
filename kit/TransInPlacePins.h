// The pins of CTransInPlaceFilter. Each enumerates the media types of the peer connected on
// the other side and accepts a type only when the filter's input rule does and, with the
// other side connected, that side's peer would accept it too (QueryAccept), so that one
// type runs through unchanged. The allocator negotiation of both sides meets in the output
// pin, which prefers the upstream allocator (see TransInPlaceFilter.h).
//
// Connection and negotiation methods run on the graph thread under m_csFilter (the pins'
// lock). QueryAccept from a peer comes without it and only reads connection state.
#pragma once

#include "kit/TransformPins.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
public:
    // pFilter owns this pin and must outlive it.
    CTransInPlaceInputPin(const wchar_t* objectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                          const wchar_t* pinName);
    ~CTransInPlaceInputPin() override;

    // VFW_E_NOT_CONNECTED while the output has no peer.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // With the output connected, upstream is offered the allocator downstream already uses,
    // and told downstream's requirements; otherwise as any input pin.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Records upstream's choice and lets the output follow it where it can.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;

private:
    CTransInPlaceFilter* const m_pInPlaceFilter;  // not owned: the filter owns this pin
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
public:
    // pFilter owns this pin and must outlive it.
    CTransInPlaceOutputPin(const wchar_t* objectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                           const wchar_t* pinName);
    ~CTransInPlaceOutputPin() override;

    // VFW_E_NOT_CONNECTED while the input has no peer.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // Agrees the output allocator again after upstream changed its own (the input pin calls
    // this while the output is connected).
    HRESULT FollowInputAllocator();

protected:
    // The upstream allocator when it may be shared, its buffers meet downstream's stated
    // requirements (size, prefix, alignment) and downstream takes it; else
    // downstream's own or a fresh memory allocator, never the upstream one.
    HRESULT DecideAllocator(IMemInputPin* pPin,
                            Microsoft::WRL::ComPtr<IMemAllocator>* ppAlloc) override;

private:
    CTransInPlaceFilter* const m_pInPlaceFilter;  // not owned: the filter owns this pin
};
