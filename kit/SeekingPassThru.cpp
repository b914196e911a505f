/*
 * Answers IMediaSeeking by finding the pin connected to the filter's input and repeating the call
 * on it. Each method goes through Upstream by way of one macro, then returns the upstream result
 * as it is. No position, format or rate is stored here, so successive calls depend on upstream's
 * state alone.
 */
#include "kit/SeekingPassThru.h"

#include "kit/TransformFilter.h"
#include "kit/TransformPins.h"

using Microsoft::WRL::ComPtr;

// Passing pOuter to CUnknown makes the outer object answer for identity and reference counts. The
// filter pointer is not counted, so the filter must outlive this object.
CSeekingPassThru::CSeekingPassThru(IUnknown* pOuter, CTransformFilter* pFilter)
    : CUnknown(L"CSeekingPassThru", pOuter), m_pFilter(pFilter) {}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IMediaSeeking is the one interface added here; other requests go to the base class.
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The search runs from the filter to its input pin, then to that pin's peer. Either may be
// missing, and both cases give VFW_E_NOT_CONNECTED.
HRESULT CSeekingPassThru::Upstream(ComPtr<IMediaSeeking>* pSeeking) const {
    const CTransformInputPin* input = m_pFilter->InputPin();
    IPin* peer = input ? input->GetConnected() : nullptr;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    // A failed query is reported as E_NOTIMPL, which a seeking caller can take as an unsupported
    // operation. On success the ComPtr holds a reference.
    return SUCCEEDED(peer->QueryInterface(IID_PPV_ARGS(&*pSeeking))) ? S_OK : E_NOTIMPL;
}

// Each method forwards its arguments unchanged.
#define KIT_FORWARD_SEEKING(call)           \
    ComPtr<IMediaSeeking> upstream;         \
    const HRESULT hr = Upstream(&upstream); \
    if (FAILED(hr))                         \
        return hr;                          \
    return upstream->call

// The macro's local ComPtr keeps the upstream interface alive until the forwarded call has
// returned. If the lookup fails, the method returns early and the caller's output arguments are
// left unwritten.
HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetCapabilities(DWORD* pCapabilities) {
    KIT_FORWARD_SEEKING(GetCapabilities(pCapabilities));
}

// The mask is both input and output, so the caller's own pointer must reach upstream for the
// answer to come back in it.
HRESULT STDMETHODCALLTYPE CSeekingPassThru::CheckCapabilities(DWORD* pCapabilities) {
    KIT_FORWARD_SEEKING(CheckCapabilities(pCapabilities));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::IsFormatSupported(const GUID* pFormat) {
    KIT_FORWARD_SEEKING(IsFormatSupported(pFormat));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::QueryPreferredFormat(GUID* pFormat) {
    KIT_FORWARD_SEEKING(QueryPreferredFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetTimeFormat(GUID* pFormat) {
    KIT_FORWARD_SEEKING(GetTimeFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::IsUsingTimeFormat(const GUID* pFormat) {
    KIT_FORWARD_SEEKING(IsUsingTimeFormat(pFormat));
}

// The format becomes upstream's state. Later positions and durations pass through unconverted, so
// they are in whatever format upstream then uses.
HRESULT STDMETHODCALLTYPE CSeekingPassThru::SetTimeFormat(const GUID* pFormat) {
    KIT_FORWARD_SEEKING(SetTimeFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetDuration(LONGLONG* pDuration) {
    KIT_FORWARD_SEEKING(GetDuration(pDuration));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetStopPosition(LONGLONG* pStop) {
    KIT_FORWARD_SEEKING(GetStopPosition(pStop));
}

// The value is upstream's position, with no adjustment for samples still inside this filter or
// further downstream.
HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
    KIT_FORWARD_SEEKING(GetCurrentPosition(pCurrent));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::ConvertTimeFormat(LONGLONG* pTarget,
                                                              const GUID* pTargetFormat,
                                                              LONGLONG Source,
                                                              const GUID* pSourceFormat) {
    // A null format pointer stands for the current time format, which this object does not know,
    // so it is forwarded as null.
    KIT_FORWARD_SEEKING(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                         LONGLONG* pStop, DWORD dwStopFlags) {
    // The flags may ask for the resulting times to be written back, so the pointers are forwarded
    // rather than copies of their values. In media time, a seek to 10 seconds arrives and leaves
    // as 100000000.
    KIT_FORWARD_SEEKING(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    KIT_FORWARD_SEEKING(GetPositions(pCurrent, pStop));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    KIT_FORWARD_SEEKING(GetAvailable(pEarliest, pLatest));
}

// The rate is not remembered here; GetRate asks upstream again.
HRESULT STDMETHODCALLTYPE CSeekingPassThru::SetRate(double dRate) {
    KIT_FORWARD_SEEKING(SetRate(dRate));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetRate(double* pdRate) {
    KIT_FORWARD_SEEKING(GetRate(pdRate));
}

HRESULT STDMETHODCALLTYPE CSeekingPassThru::GetPreroll(LONGLONG* pllPreroll) {
    KIT_FORWARD_SEEKING(GetPreroll(pllPreroll));
}
