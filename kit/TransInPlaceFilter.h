// A transform that works inside the buffer a sample arrived in and passes that same sample
// on downstream. Both pins carry one media type; the filter proposes none of its own, each
// pin offering what the peer on the other side offers. A derived filter overrides
// CheckInputType and the one-sample Transform, and makes its pins from
// CTransInPlaceInputPin and CTransInPlaceOutputPin (or leaves them to the defaults).
//
// Buffers: the upstream allocator is handed on downstream where the downstream pin takes it,
// so that upstream fills buffers that travel all the way. A filter that modifies data never
// hands on an allocator that upstream marked read-only. Whenever the two sides end up with
// different allocators, each sample is first copied into a downstream buffer.
//
// Threads and locks as in TransformFilter.h: Receive and Transform run on the upstream's
// streaming thread with m_csReceive held; connection and allocator negotiation on the graph
// thread with m_csFilter held.
#pragma once

#include <wrl/client.h>

#include "kit/TransformFilter.h"

class CTransInPlaceInputPin;
class CTransInPlaceOutputPin;

class CTransInPlaceFilter : public CTransformFilter {
public:
    // phr is the caller's construction status; the kit itself cannot fail here and leaves it.
    // bModifiesData says whether Transform writes into the buffer.
    CTransInPlaceFilter(const wchar_t* objectName, IUnknown* pUnkOuter, REFCLSID clsid,
                        HRESULT* phr, bool bModifiesData = true);
    ~CTransInPlaceFilter() override;

    // The same type runs through both pins: any pairing the pins accepted is valid, and the
    // types offered are the peers'.
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int position, CMediaType* pMediaType) override;
    // Output buffers at least as large and as many as the upstream allocator's.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
    // A pin that connects with a type other than the one the other side carries asks the
    // graph to reconnect that side with the new type.
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;

    HRESULT Receive(IMediaSample* pSample) override;
    // Changes the sample in place. S_OK passes it on, S_FALSE drops it quietly, a failure
    // drops it and goes back upstream.
    virtual HRESULT Transform(IMediaSample* pSample) = 0;

    bool ModifiesData() const { return m_bModifiesData; }
    // The in-place pins; a derived filter stores only such pins in m_pInput and m_pOutput.
    CTransInPlaceInputPin* InPlaceInput() const;
    CTransInPlaceOutputPin* InPlaceOutput() const;

    // True when samples must be copied into downstream buffers before Transform.
    bool UsingDifferentAllocators() const;

protected:
    CTransformInputPin* CreateInputPin(HRESULT* phr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;

private:
    using CTransformFilter::Transform;  // the two-sample form does not apply here

    HRESULT CopyToOutputBuffer(IMediaSample* pSource, Microsoft::WRL::ComPtr<IMediaSample>* ppCopy);

    const bool m_bModifiesData;
};
