// An output pin with the memory transport: at connection it agrees an allocator with the
// downstream input pin (the downstream's own if it offers one, else the platform's memory
// allocator), sized by DecideBufferSize; while streaming it hands out buffers and delivers
// samples and in-band notifications downstream.
//
// Connection runs under the filter's lock. GetDeliveryBuffer and the Deliver calls run on the
// streaming thread without it: the allocator and the downstream pin change only while the
// filter is stopped.
#pragma once

#include "kit/BasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const wchar_t* objectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   const wchar_t* pinName);
    ~CBaseOutputPin() override;

    // IPin methods that only an input pin may receive.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;

    // Commits the allocator when the filter pauses from stopped, decommits it on stop.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Sets the allocator's buffer count and size; pProps holds the downstream's requirements.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                              REFERENCE_TIME* pEndTime, DWORD dwFlags);
    HRESULT Deliver(IMediaSample* pSample);
    // With nothing connected there is nobody to tell, and these succeed.
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Both not counted; null while unconnected.
    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }
    IMemInputPin* ConnectedIMemInputPin() const { return m_pInputPin.Get(); }

protected:
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    void BreakConnect() override;

    // Chooses the connection's allocator and tells the downstream pin about it.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin,
                                    Microsoft::WRL::ComPtr<IMemAllocator>* ppAlloc);
    void SetAllocator(IMemAllocator* pAllocator) { m_pAllocator = pAllocator; }
    // Sizes pAlloc through DecideBufferSize and tells the downstream pin it is the one.
    HRESULT OfferAllocator(IMemInputPin* pPin, IMemAllocator* pAlloc);
    // Buffers of the output's own: the downstream pin's allocator unless it is pExclude, else
    // a fresh memory allocator, whichever OfferAllocator gets accepted first.
    HRESULT DecideOwnAllocator(IMemInputPin* pPin, IMemAllocator* pExclude,
                               Microsoft::WRL::ComPtr<IMemAllocator>* ppAlloc);

private:
    Microsoft::WRL::ComPtr<IMemAllocator> m_pAllocator;
    Microsoft::WRL::ComPtr<IMemInputPin> m_pInputPin;
};
