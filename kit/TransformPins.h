// The pins of CTransformFilter. The input pin checks types through the filter and passes the
// stream to it under the filter's receive lock; the output pin offers the filter's types,
// sizes buffers through it, and passes seeking and quality messages upstream.
//
// Locks as in TransformFilter.h: Receive and EndOfStream take m_csReceive;
// BeginFlush and EndFlush take m_csFilter; connection methods hold m_csFilter (the pins' lock).
#pragma once

#include <atomic>

#include "kit/InputPin.h"
#include "kit/OutputPin.h"
#include "kit/SeekingPassThru.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    // pFilter owns this pin and must outlive it.
    CTransformInputPin(const wchar_t* objectName, CTransformFilter* pFilter, HRESULT* phr,
                       const wchar_t* pinName);
    ~CTransformInputPin() override;

    // The filter's input rule, and with the output connected, the transform to its type.
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;

protected:
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    void BreakConnect() override;

    CTransformFilter* const m_pTransformFilter;  // not owned: the filter owns this pin

private:
    void OutputTypesChanged();
};

class CTransformOutputPin : public CBaseOutputPin, public IQualityControl {
public:
    // pFilter owns this pin and must outlive it.
    CTransformOutputPin(const wchar_t* objectName, CTransformFilter* pFilter, HRESULT* phr,
                        const wchar_t* pinName);
    ~CTransformOutputPin() override;

    KIT_DECLARE_PIN_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IQualityControl: messages from downstream go to the sink if one is set, else upstream.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) override;

    // Output types derive from the input's, so nothing is offered or accepted before it.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;

protected:
    HRESULT CompleteConnect(IPin* pReceivePin) override;

    CTransformFilter* const m_pTransformFilter;  // not owned: the filter owns this pin

private:
    CSeekingPassThru m_seeking;
    // Not counted: a quality sink outlives its registration (it clears it before leaving).
    std::atomic<IQualityControl*> m_pQualitySink{nullptr};
};
