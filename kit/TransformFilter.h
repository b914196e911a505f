// A filter with one input and one output pin that turns each input sample into an output
// sample. A copy transform overrides CheckInputType, CheckTransform, GetMediaType,
// DecideBufferSize and the two-sample Transform; CTransInPlaceFilter reshapes this for
// filters that work inside the arriving buffer.
//
// Locks: m_csFilter guards state, connections and flushing and is every pin's lock;
// m_csReceive serialises the stream (Receive, EndOfStream) on the upstream's
// thread. The order is m_csFilter, then m_csReceive: Stop takes the receive lock only after
// refusing new samples and decommitting the allocators, so a streaming thread blocked waiting
// for a buffer is released, and the streaming thread never takes m_csFilter. Stop relies on
// the graph stopping downstream filters first, as graph managers do, so that no delivery is
// still blocked downstream when it waits.
#pragma once

#include <wrl/client.h>

#include "kit/BaseFilter.h"
#include "kit/MediaType.h"

class CBasePin;
class CTransformInputPin;
class CTransformOutputPin;

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const wchar_t* objectName, IUnknown* pUnkOuter, REFCLSID clsid);
    ~CTransformFilter() override;

    // Input 0, output 1. A pin the derived constructor did not make is made on first request.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // Type negotiation.
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* pMediaType) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
    // Called by a pin once it has agreed a type with its peer, before the connection stands.
    virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);

    // Streaming, with m_csReceive held. Receive fills an output buffer through Transform and
    // delivers it; samples of other streams pass untouched.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    virtual HRESULT Receive(IMediaSample* pSample);
    virtual HRESULT EndOfStream();
    // Without m_csReceive (see CTransformInputPin::NewSegment).
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    // Flushing, with m_csFilter held and m_csReceive not: the streaming thread may be blocked
    // downstream until the flush reaches there.
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    // Around streaming: when pausing from stopped, and when stopped with no sample in flight.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    // Stopping, with m_csFilter held, once the filter counts as stopped (what the streaming
    // thread brings from now on is refused) and before Stop waits for m_csReceive: a Receive
    // that waits for something of the filter's own (a clock's time) is let go here.
    virtual void ReleaseReceive() {}

    CTransformInputPin* InputPin() const { return m_pInput; }
    CTransformOutputPin* OutputPin() const { return m_pOutput; }

protected:
    // A delivery buffer of the output pin carrying pSample's times and flags; the data is the
    // caller's to fill.
    HRESULT InitializeOutputSample(IMediaSample* pSample,
                                   Microsoft::WRL::ComPtr<IMediaSample>* ppOut);

    // The pins made when the derived constructor left one out.
    virtual CTransformInputPin* CreateInputPin(HRESULT* phr);
    virtual CTransformOutputPin* CreateOutputPin(HRESULT* phr);

    friend class CTransformInputPin;
    friend class CTransformOutputPin;

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    // Owned; made by the derived constructor or on demand, deleted with the filter.
    CTransformInputPin* m_pInput = nullptr;
    CTransformOutputPin* m_pOutput = nullptr;
};
