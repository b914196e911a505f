// The still-picture source's one output pin: uncompressed RGB video of the picture's size
// (RGB32 first, RGB24 for a peer that takes only that), one frame at time 0 each time the
// filter leaves the stopped state and after each seek, then the end of the stream. Its
// IMediaSeeking reports a duration of 0; a seek while streaming flushes downstream and sends
// the frame again.
//
// Connection, Active, Inactive and the seeking calls run on application threads under the
// filter's lock (m_pLock). The frame goes out on a delivery thread of the pin's own, one per
// delivery, which takes no lock of the filter's: Inactive and a seek wait for it while
// holding that lock. The picture it reads changes only on Load, which a stopped filter with an
// unconnected pin alone accepts.
#pragma once

#include "kit/OutputPin.h"

class CStillSourceFilter;

class CStillOutputPin final : public CBaseOutputPin, public IMediaSeeking {
public:
    // pFilter owns this pin and must outlive it.
    CStillOutputPin(CStillSourceFilter* pFilter, CCritSec* pLock, HRESULT* phr);
    ~CStillOutputPin() override;

    KIT_DECLARE_PIN_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

    // Committing the allocator starts a delivery; stopping waits for it to end.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IMediaSeeking (StillSeeking.cpp): media time only, every position is 0.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                                LONGLONG Source,
                                                const GUID* pSourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                           LONGLONG* pStop, DWORD dwStopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double dRate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) override;

private:
    // Starts a thread that delivers the frame once. Under the filter's lock.
    HRESULT StartDelivery();
    // Waits for the delivery thread, if any, to end. Under the filter's lock.
    void EndDelivery();
    // Flushes downstream and delivers the frame again, when streaming. Under the filter's lock.
    HRESULT Restart();
    static DWORD WINAPI DeliveryThread(void* pParam);
    void DeliverFrame();
    HRESULT FillSample(IMediaSample* pSample);

    CStillSourceFilter* const m_pStill;  // not owned: the filter owns this pin
    HANDLE m_hDelivery = nullptr;        // the delivery thread; under the filter's lock
    bool m_bActive = false;              // between Active and Inactive; under the filter's lock
    double m_dRate = 1.0;                // under the filter's lock
    double m_dDeliveryRate = 1.0;        // m_dRate when the delivery thread started
};
