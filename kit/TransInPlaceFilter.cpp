/*
 * Runs Transform directly on the upstream sample when both connections share an allocator, and on
 * a copy otherwise. While connecting, DecideBufferSize sizes the output's allocator to hold such a
 * copy, and CompleteConnect brings the two sides to the same media type. While streaming, Receive
 * passes other streams through, asks UsingDifferentAllocators whether to copy, transforms the
 * chosen sample and delivers it.
 */
#include "kit/TransInPlaceFilter.h"

#include <algorithm>
#include <climits>
#include <new>

#include "kit/SampleCopy.h"
#include "kit/TransInPlacePins.h"

using Microsoft::WRL::ComPtr;

CTransInPlaceFilter::CTransInPlaceFilter(const wchar_t* objectName, IUnknown* pUnkOuter,
                                         REFCLSID clsid, HRESULT*, bool bModifiesData)
    : CTransformFilter(objectName, pUnkOuter, clsid), m_bModifiesData(bModifiesData) {}

CTransInPlaceFilter::~CTransInPlaceFilter() = default;

CTransInPlaceInputPin* CTransInPlaceFilter::InPlaceInput() const {
    // The cast relies on CreateInputPin making this pin type; an override that returns another
    // type would break it. A null pin stays null.
    return static_cast<CTransInPlaceInputPin*>(m_pInput);
}

CTransInPlaceOutputPin* CTransInPlaceFilter::InPlaceOutput() const {
    return static_cast<CTransInPlaceOutputPin*>(m_pOutput);
}

CTransformInputPin* CTransInPlaceFilter::CreateInputPin(HRESULT* phr) {
    // When memory runs out the result is null and phr is not written, so the caller must test the
    // pointer as well.
    return new (std::nothrow) CTransInPlaceInputPin(L"TransInPlace input pin", this, phr, L"In");
}

CTransformOutputPin* CTransInPlaceFilter::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow) CTransInPlaceOutputPin(L"TransInPlace output pin", this, phr, L"Out");
}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType*, const CMediaType*) { return S_OK; }

// The pins enumerate their peers' types, so nothing asks the filter for its own.
HRESULT CTransInPlaceFilter::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
    if (!pAlloc || !pProps)
        return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *pProps;
    // A copy must fit whatever upstream can put in one of its buffers.
    IMemAllocator* upstream = m_pInput && m_pInput->IsConnected() ? m_pInput->Allocator() : nullptr;
    ALLOCATOR_PROPERTIES theirs = {};
    // Each field takes the larger value by itself. If downstream asks for 1 buffer of 1000 bytes
    // and upstream has 4 of 4096, the request becomes 4 of 4096. Without an upstream allocator,
    // downstream's wishes stand.
    if (upstream && SUCCEEDED(upstream->GetProperties(&theirs))) {
        wanted.cBuffers = std::max(wanted.cBuffers, theirs.cBuffers);
        wanted.cbBuffer = std::max(wanted.cbBuffer, theirs.cbBuffer);
        wanted.cbAlign = std::max(wanted.cbAlign, theirs.cbAlign);
        wanted.cbPrefix = std::max(wanted.cbPrefix, theirs.cbPrefix);
    }
    if (m_pOutput) {
        // A sample size above LONG_MAX is ignored, because the cast to long would turn it
        // negative. In the example above, an lSampleSize of 6000 would raise the buffers to 6000
        // bytes.
        const ULONG sampleSize = m_pOutput->CurrentMediaType().lSampleSize;
        if (sampleSize <= static_cast<ULONG>(LONG_MAX))
            wanted.cbBuffer = std::max(wanted.cbBuffer, static_cast<long>(sampleSize));
    }
    // Downstream may have stated no requirements, leaving zeros; these floors then still ask for
    // one buffer of at least one byte.
    wanted.cBuffers = std::max(wanted.cBuffers, 1L);
    wanted.cbBuffer = std::max(wanted.cbBuffer, 1L);
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed with less than was asked. Smaller buffers are refused, since a
    // copy might not fit, but fewer buffers are accepted as long as there is one.
    if (actual.cbBuffer < wanted.cbBuffer || actual.cBuffers < 1)
        return E_FAIL;
    return S_OK;
}

// Works for either side: self is the pin that has just connected, other the opposite one. The
// first connection finds other unconnected and returns. If the second settles on a different type,
// the first is reconnected with it; once both types are equal, no further reconnection is
// requested.
HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
    CBasePin* self = direction == PINDIR_INPUT ? static_cast<CBasePin*>(m_pInput)
                                               : static_cast<CBasePin*>(m_pOutput);
    CBasePin* other = direction == PINDIR_INPUT ? static_cast<CBasePin*>(m_pOutput)
                                                : static_cast<CBasePin*>(m_pInput);
    if (!self || !other || !other->IsConnected() ||
        other->CurrentMediaType() == self->CurrentMediaType())
        return S_OK;
    // CheckMediaType made sure the other side's peer accepts this type.
    return ReconnectPin(other, &self->CurrentMediaType());
}

// True means that Receive must copy. A missing pin counts as different. With a shared allocator a
// copy is still needed when the filter writes and the input is read-only; a filter that only reads
// works on the sample itself.
bool CTransInPlaceFilter::UsingDifferentAllocators() const {
    if (!m_pInput || !m_pOutput)
        return true;
    if (m_pInput->Allocator() != m_pOutput->Allocator())
        return true;
    // Only reached when the output could not get away from a read-only allocator.
    return m_bModifiesData && m_pInput->IsReadOnly();
}

HRESULT CTransInPlaceFilter::CopyToOutputBuffer(IMediaSample* pSource,
                                                ComPtr<IMediaSample>* ppCopy) {
    ComPtr<IMediaSample> copy;
    // The output sample is prepared first, then filled. *ppCopy is set only when both steps
    // succeed; on failure the local ComPtr releases the sample.
    HRESULT hr = InitializeOutputSample(pSource, &copy);
    if (FAILED(hr))
        return hr;
    hr = CopySampleData(pSource, copy.Get());
    if (FAILED(hr))
        return hr;
    *ppCopy = std::move(copy);
    return S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
    if (!m_pOutput || !m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // Samples of another stream bypass both the copy and Transform, so Transform sees media data
    // only.
    if (!IsMediaStreamSample(pSample))
        return m_pOutput->Deliver(pSample);
    // Declared outside the branch because target is a plain pointer: this ComPtr must hold the
    // copy until Deliver has returned.
    ComPtr<IMediaSample> copy;
    IMediaSample* target = pSample;
    if (UsingDifferentAllocators()) {
        const HRESULT hr = CopyToOutputBuffer(pSample, &copy);
        if (FAILED(hr))
            return hr;
        target = copy.Get();
    }
    const HRESULT hr = Transform(target);
    if (FAILED(hr))
        return hr;
    // S_FALSE from Transform drops this sample only. It is turned into S_OK because upstream would
    // read S_FALSE from Receive as a request to stop sending.
    if (hr == S_FALSE)
        return S_OK;
    // Downstream's own S_FALSE or error does go back to upstream unchanged, so a flush or stop
    // below ends the sending.
    return m_pOutput->Deliver(target);
}
