// IMediaSeeking for a transform's output pin: every call goes to the pin upstream of the
// filter's input, so that a renderer's seeking reaches the source through the transform.
// Aggregated into the output pin, whose identity and lifetime it shares.
//
// Called on application threads (through the graph's IMediaSeeking). The upstream pin is
// looked up per call without a lock, so that no seeking call can wait on the filter's lock:
// connections change only while the graph is stopped, which the graph manager serialises
// with its seeking calls.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "kit/Unknown.h"

class CTransformFilter;

class CSeekingPassThru : public CUnknown, public IMediaSeeking {
public:
    CSeekingPassThru(IUnknown* pOuter, CTransformFilter* pFilter);

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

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
    // VFW_E_NOT_CONNECTED without an upstream pin, E_NOTIMPL when it cannot seek.
    HRESULT Upstream(Microsoft::WRL::ComPtr<IMediaSeeking>* pSeeking) const;

    CTransformFilter* const m_pFilter;  // not owned: the filter owns the pin that owns this
};
