// The still-picture source's one output pin: uncompressed RGB video of the picture's size
// (RGB32 first, RGB24 for a peer that takes only that).
//
// A still picture goes out as one frame at time 0 each time the filter leaves the stopped
// state and after each seek, then the end of the stream; its duration is 0. When the
// connection is 24-bit bottom-up, the picture's own layout, the frame is the decoded picture
// itself, lent read-only through an allocator of the pin's own (stillsource/
// PictureAllocator.h); other layouts are copied into the downstream's buffers.
//
// An animated GIF goes out as moving video: each frame at its time over the plays, then the
// end of the stream. Its duration is all the plays (one play when it loops forever, which it
// then does without end); a seek goes on from the frame shown at the new position.
//
// Connection, Active, Inactive and the seeks run on application threads under the filter's
// lock (m_pLock). The frames go out on a delivery thread of the pin's own, one per run or
// seek, which takes no lock of the filter's: Inactive and a seek tell it to stop and wait for
// it while holding that lock. The positions and the rate are under a lock of their own
// (m_csPositions, taken after the filter's, never held while waiting), since downstream asks
// for them from the delivery thread (a renderer reads the stop position at the end of the
// stream). The picture it reads changes only on Load, which a stopped filter with an
// unconnected pin alone accepts.
#pragma once

#include <atomic>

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

    // A new picture was loaded: the positions go back to its start.
    void ResetPositions();

    // IMediaSeeking (StillSeeking.cpp): media time only.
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

protected:
    // The picture's own allocator where the connection's layout allows it, else the kit's
    // choice.
    HRESULT DecideAllocator(IMemInputPin* pPin,
                            Microsoft::WRL::ComPtr<IMemAllocator>* ppAlloc) override;

private:
    // Starts a thread that delivers from the current position. Under the filter's lock.
    HRESULT StartDelivery();
    // Tells the delivery thread, if any, to stop and waits for it. Under the filter's lock.
    void EndDelivery();
    // Flushes downstream and delivers again from the current position, when streaming. Under
    // the filter's lock.
    HRESULT Restart();
    static DWORD WINAPI DeliveryThread(void* pParam);
    void DeliverStill();
    void DeliverAnimation();
    HRESULT FillStill(IMediaSample* pSample);
    HRESULT FillAnimationFrame(IMediaSample* pSample);
    LONGLONG Duration() const;

    CStillSourceFilter* const m_pStill;        // not owned: the filter owns this pin
    HANDLE m_hDelivery = nullptr;              // the delivery thread; under the filter's lock
    std::atomic<bool> m_bStopDelivery{false};  // set for the delivery thread to end early
    bool m_bActive = false;  // between Active and Inactive; under the filter's lock
    CCritSec m_csPositions;
    // Under m_csPositions: the rate, and an animation's positions in 100-ns units (a still
    // picture's are 0). The delivery thread reads the copies taken when it started.
    double m_dRate = 1.0;
    LONGLONG m_llStart = 0;
    LONGLONG m_llStop = 0;
    double m_dDeliveryRate = 1.0;
    LONGLONG m_llDeliveryStart = 0;
    LONGLONG m_llDeliveryStop = 0;
    std::atomic<LONGLONG> m_llShown{0};  // the stream position of the last frame sent
};
