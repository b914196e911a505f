#include "kit/TransformFilter.h"

#include <new>
#include <utility>

#include <wrl/client.h>

#include "kit/SampleCopy.h"
#include "kit/TransformPins.h"

using Microsoft::WRL::ComPtr;

CTransformFilter::CTransformFilter(const wchar_t* objectName, IUnknown* pUnkOuter, REFCLSID clsid)
    : CBaseFilter(objectName, pUnkOuter, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
    delete m_pInput;
    delete m_pOutput;
}

int CTransformFilter::GetPinCount() { return 2; }

namespace {

// A pin whose construction reports a failure is discarded.
template <class Pin>
Pin* Keep(Pin* pin, HRESULT hr) {
    if (pin && FAILED(hr)) {
        delete pin;
        return nullptr;
    }
    return pin;
}

}  // namespace

CTransformInputPin* CTransformFilter::CreateInputPin(HRESULT* phr) {
    return new (std::nothrow) CTransformInputPin(L"Transform input pin", this, phr, L"In");
}

CTransformOutputPin* CTransformFilter::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow) CTransformOutputPin(L"Transform output pin", this, phr, L"Out");
}

// Making a missing pin is not a change of the set of pins (there were two all along), so it
// leaves the pin version alone: the enumerator whose Next made it must not find itself out of
// sync.
CBasePin* CTransformFilter::GetPin(int n) {
    CAutoLock lock(&m_csFilter);
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = Keep(CreateInputPin(&hr), hr);
    }
    if (!m_pOutput) {
        HRESULT hr = S_OK;
        m_pOutput = Keep(CreateOutputPin(&hr), hr);
    }
    if (n == 0)
        return m_pInput;
    if (n == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT STDMETHODCALLTYPE CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (IsStopped())
        return S_OK;
    const HRESULT hr = CBaseFilter::Stop();
    ReleaseReceive();
    CAutoLock receiving(&m_csReceive);  // no sample is in flight past this point
    const HRESULT hrStreaming = StopStreaming();
    return FAILED(hr) ? hr : hrStreaming;
}

// Without an input there will be no stream: downstream is told at once that it has ended,
// so that a renderer there completes instead of waiting.
HRESULT STDMETHODCALLTYPE CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    if (!IsStopped())
        return CBaseFilter::Pause();
    if (!m_pInput || !m_pInput->IsConnected()) {
        if (m_pOutput && m_pOutput->IsConnected()) {
            const HRESULT hr = m_pOutput->DeliverEndOfStream();
            if (FAILED(hr))
                return hr;
        }
    }
    HRESULT hr = StartStreaming();
    if (FAILED(hr))
        return hr;
    hr = CBaseFilter::Pause();
    if (FAILED(hr))
        StopStreaming();
    return hr;
}

HRESULT CTransformFilter::CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample,
                                                 ComPtr<IMediaSample>* ppOut) {
    ComPtr<IMediaSample> out;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    hr = CopySampleProperties(pSample, out.Get());
    if (FAILED(hr))
        return hr;
    *ppOut = std::move(out);
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
    if (!m_pOutput || !m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (!IsMediaStreamSample(pSample))
        return m_pOutput->Deliver(pSample);
    ComPtr<IMediaSample> out;
    HRESULT hr = InitializeOutputSample(pSample, &out);
    if (FAILED(hr))
        return hr;
    hr = Transform(pSample, out.Get());
    if (FAILED(hr))
        return hr;
    return m_pOutput->Deliver(out.Get());
}

// Without an output pin there is nobody downstream to tell.
HRESULT CTransformFilter::EndOfStream() {
    return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    return m_pOutput ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate) : S_OK;
}

HRESULT CTransformFilter::BeginFlush() { return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK; }

HRESULT CTransformFilter::EndFlush() { return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK; }
