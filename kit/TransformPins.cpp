/*
 * Connects a transform filter's two pins to the filter, which makes the decisions, while the pins
 * supply the locking, the state checks and the order of calls. Samples and end of stream enter at
 * the input pin, pass the base class's check under m_csReceive and go on to the filter, which
 * delivers through the output pin. Flushes take the filter lock instead, so they can overtake a
 * blocked sample. Quality messages travel the other way, from the output pin to a sink or to the
 * input's peer.
 */
#include "kit/TransformPins.h"

#include "kit/TransformFilter.h"

using Microsoft::WRL::ComPtr;

// Both pins are given the filter's m_csFilter as their lock, so connection work on one pin can
// read the other's state without a second lock or a lock order between pins.
CTransformInputPin::CTransformInputPin(const wchar_t* objectName, CTransformFilter* pFilter,
                                       HRESULT* phr, const wchar_t* pinName)
    : CBaseInputPin(objectName, pFilter, &pFilter->m_csFilter, phr, pinName),
      m_pTransformFilter(pFilter) {}

CTransformInputPin::~CTransformInputPin() = default;

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
    const HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
    if (hr != S_OK)
        return hr;
    // With the output already connected, its type is fixed, so a new input type is accepted only
    // if the filter can still turn it into that type.
    const CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (output && output->IsConnected())
        return m_pTransformFilter->CheckTransform(pmt, &output->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (SUCCEEDED(hr))
        OutputTypesChanged();
    return hr;
}

// Losing the input also changes what the output offers: its GetMediaType lists nothing without a
// connected input.
void CTransformInputPin::BreakConnect() {
    CBaseInputPin::BreakConnect();
    OutputTypesChanged();
}

// The output's types follow from the input's.
void CTransformInputPin::OutputTypesChanged() {
    // Pins can be made on demand, so the output may not exist yet. Raising the version marks type
    // lists handed out earlier as out of date.
    if (m_pTransformFilter->m_pOutput)
        m_pTransformFilter->m_pOutput->IncrementMediaTypesVersion();
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::Receive(IMediaSample* pSample) {
    // Taken before the base class's check and held through the filter's Receive.
    // CTransformFilter::Stop waits for this lock before StopStreaming, so a sample that passed the
    // check has finished by then; checking outside the lock would let one slip in after streaming
    // had stopped.
    CAutoLock receiving(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    // Any result but S_OK ends the call, including the success code S_FALSE, so a sample the base
    // class turned away does not reach the filter.
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->Receive(pSample);
}

// Delivery waits for downstream buffers and downstream receivers, so it may block as soon
// as there is somewhere to deliver to.
HRESULT STDMETHODCALLTYPE CTransformInputPin::ReceiveCanBlock() {
    // Without a connected output the filter's Receive returns VFW_E_NOT_CONNECTED at once, so
    // S_FALSE is the right answer then.
    const CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    return output && output->IsConnected() ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CTransformInputPin::EndOfStream() {
    // Shares the lock with Receive, so the end of the stream cannot overtake a sample still being
    // transformed.
    CAutoLock receiving(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

// Refuse samples first, then pass the flush on, which frees a delivery blocked downstream.
HRESULT STDMETHODCALLTYPE CTransformInputPin::BeginFlush() {
    // m_csReceive is deliberately not taken: a streaming thread blocked in delivery holds it, and
    // waiting for it here would hold up the very flush that releases that thread.
    CAutoLock lock(m_pLock);
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

// Downstream ends its flush before samples are accepted here again.
HRESULT STDMETHODCALLTYPE CTransformInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    const HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

// No receive lock: a source may announce a segment from a thread of its own while its
// streaming thread sits in a paused renderer holding that lock.
HRESULT STDMETHODCALLTYPE CTransformInputPin::NewSegment(REFERENCE_TIME tStart,
                                                         REFERENCE_TIME tStop, double dRate) {
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

CTransformOutputPin::CTransformOutputPin(const wchar_t* objectName, CTransformFilter* pFilter,
                                         HRESULT* phr, const wchar_t* pinName)
    : CBaseOutputPin(objectName, pFilter, &pFilter->m_csFilter, phr, pinName),
      m_pTransformFilter(pFilter), m_seeking(static_cast<IPin*>(this), pFilter) {}

CTransformOutputPin::~CTransformOutputPin() = default;

HRESULT STDMETHODCALLTYPE CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid,
                                                                           void** ppv) {
    if (!ppv)
        return E_POINTER;
    // Seeking is answered by the member object, quality control by this pin's second base class.
    // The casts matter because the caller receives an untyped pointer, which must address the part
    // that implements the requested interface.
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(&m_seeking), ppv);
    if (riid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
    IBaseFilter* self = m_pTransformFilter;
    // The atomic pointer is read once into a local, so the sink tested is the sink called even if
    // SetSink runs meanwhile. The filter names itself as the sender in place of the one downstream
    // passed.
    if (IQualityControl* sink = m_pQualitySink)
        return sink->Notify(self, q);
    const CTransformInputPin* input = m_pTransformFilter->m_pInput;
    IPin* upstream = input ? input->GetConnected() : nullptr;
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    ComPtr<IQualityControl> control;
    if (FAILED(upstream->QueryInterface(IID_PPV_ARGS(&control))))
        return E_NOTIMPL;
    return control->Notify(self, q);
}

HRESULT STDMETHODCALLTYPE CTransformOutputPin::SetSink(IQualityControl* piqc) {
    // Null clears the sink, after which Notify goes back to sending messages upstream. No
    // reference is taken.
    m_pQualitySink = piqc;
    return S_OK;
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt) {
    const CTransformInputPin* input = m_pTransformFilter->m_pInput;
    // The mirror of the input pin's test: here the input's type is fixed and the output's is the
    // candidate.
    if (!input || !input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* pmt) {
    const CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(position, pmt);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProps);
}

// The filter has its say before any allocator is agreed with the downstream pin.
HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}
