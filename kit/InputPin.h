// An input pin with the memory transport (IMemInputPin): allocator negotiation with the
// upstream output pin, and the gate every sample and end of stream passes on its way in.
//
// Receive and EndOfStream run on the upstream's streaming thread and take no lock here (a
// derived pin serialises them with its filter's receive lock); the flushing and end-of-stream
// flags are atomic for that reason. Allocator negotiation and flushing run on application or
// graph threads under the filter's lock.
#pragma once

#include <atomic>

#include "kit/BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const wchar_t* objectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  const wchar_t* pinName);
    ~CBaseInputPin() override;

    KIT_DECLARE_PIN_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Checks the sample against the pin's state and type; S_OK means it may be processed.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                              long* nSamplesProcessed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin, the input side
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;

    // Stopping ends the stream's flags and releases threads waiting for buffers.
    HRESULT Inactive() override;

    // The allocator the upstream pin chose, not counted; null before NotifyAllocator.
    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsFlushing() const { return m_bFlushing; }

protected:
    // S_OK when samples may flow now: VFW_E_WRONG_STATE when stopped, S_FALSE while flushing
    // or after the end of the stream.
    HRESULT CheckStreaming() const;
    void BreakConnect() override;

    Microsoft::WRL::ComPtr<IMemAllocator> m_pAllocator;

private:
    HRESULT CheckSampleType(IMediaSample* pSample);

    bool m_bReadOnly = false;
    std::atomic<bool> m_bFlushing{false};
    std::atomic<bool> m_bAtEndOfStream{false};
};
