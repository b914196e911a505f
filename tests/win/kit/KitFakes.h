// Fakes around the kit: an allocator with its samples, an upstream output pin and a
// downstream input pin that drive and record the memory transport, a graph, a clock, and a
// small in-place filter built on the kit. Every fake starts with no reference, like kit
// objects, so a ComPtr takes the first one; the fakes hold their peers uncounted, so a leaked
// reference shows in the kit filter's lifetime, not in a cycle. Single-threaded use.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <mutex>
#include <vector>

#include "kit/MediaType.h"
#include "kit/TransInPlaceFilter.h"

namespace kit_fakes {

using Microsoft::WRL::ComPtr;

template <class... Interfaces>
class FakeUnknown : public Interfaces... {
public:
    FakeUnknown() = default;
    virtual ~FakeUnknown() = default;
    FakeUnknown(const FakeUnknown&) = delete;
    FakeUnknown& operator=(const FakeUnknown&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG ref = --m_ref;
        if (ref == 0)
            delete this;
        return ref;
    }
    ULONG Refs() const { return m_ref; }

private:
    ULONG m_ref = 0;
};

class FakeAllocator;

// A sample of FakeAllocator's; it goes back to the allocator's free list on its last Release.
// No IMediaSample2, so the kit treats it as a media sample.
class FakeSample final : public IMediaSample {
public:
    FakeSample(FakeAllocator* owner, long size);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_ref; }

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    long STDMETHODCALLTYPE GetSize() override { return static_cast<long>(m_buffer.size()); }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL b) override {
        m_sync = b;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL b) override {
        m_preroll = b;
        return S_OK;
    }
    long STDMETHODCALLTYPE GetActualDataLength() override { return m_actual; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override {
        return m_discontinuity ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL b) override {
        m_discontinuity = b;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;

    ULONG Refs() const { return m_ref; }
    FakeAllocator* Owner() const { return m_owner; }
    std::vector<BYTE>& Bytes() { return m_buffer; }
    void Fill(BYTE first);  // first, first + 1, ... over the whole buffer, all of it valid
    // Handed out again: no reference, times and flags cleared.
    void Recycle();

private:
    FakeAllocator* const m_owner;
    ULONG m_ref = 0;
    std::vector<BYTE> m_buffer;
    long m_actual = 0;
    bool m_hasTime = false;
    REFERENCE_TIME m_start = 0, m_end = 0;
    bool m_sync = false, m_preroll = false, m_discontinuity = false;
    CMediaType m_type;
};

class FakeAllocator : public FakeUnknown<IMemAllocator> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                            ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // Never waits: with every sample out it fails with VFW_E_TIMEOUT.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                                        DWORD) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return S_OK; }

    bool Committed() const { return m_committed; }
    int Commits() const { return m_commits; }
    int Decommits() const { return m_decommits; }
    int SetPropertiesCalls() const { return m_setCalls; }
    ~FakeAllocator() override;

    // The properties before anyone sets them.
    ALLOCATOR_PROPERTIES props{1, 64, 1, 0};

private:
    bool m_committed = false;
    int m_commits = 0, m_decommits = 0, m_setCalls = 0;
    std::vector<FakeSample*> m_samples;
};

// RGB video in a VIDEOINFOHEADER of the given geometry.
void MakeVideoType(CMediaType* mt, const GUID& subtype, LONG width = 8, LONG height = 4,
                   WORD bitCount = 24);

class FakeEnumMediaTypes : public FakeUnknown<IEnumMediaTypes> {
public:
    explicit FakeEnumMediaTypes(const std::vector<const AM_MEDIA_TYPE*>& types) : m_types(types) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE Next(ULONG c, AM_MEDIA_TYPE** pp, ULONG* pFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG c) override;
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_pos = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes**) override { return E_NOTIMPL; }

private:
    std::vector<const AM_MEDIA_TYPE*> m_types;  // the pin's, which outlives the enumerator
    size_t m_pos = 0;
};

// The seeking and quality interfaces an upstream pin may offer, as a separate object (the
// kit only asks the pin for them). Records what reaches it.
class FakeUpstreamControls : public FakeUnknown<IMediaSeeking, IQualityControl> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeUnknown::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeUnknown::Release(); }

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* p) override {
        *p = AM_SEEKING_CanSeekAbsolute;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* p) override {
        *p = duration;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG,
                                                const GUID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG*,
                                           DWORD) override {
        setCurrent = pCurrent ? *pCurrent : -1;
        setFlags = dwCurrentFlags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetRate(double r) override {
        rate = r;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRate(double* p) override {
        *p = rate;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override {
        ++notifies;
        notifier = pSelf;
        lastQuality = q;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl*) override { return E_NOTIMPL; }

    LONGLONG duration = 1234;
    LONGLONG setCurrent = 0;
    DWORD setFlags = 0;
    double rate = 1.0;
    int notifies = 0;
    IBaseFilter* notifier = nullptr;  // not counted
    Quality lastQuality{};
};

// The common part of the two fake pins: direction, offered and accepted types, the peer.
class FakePinBase : public FakeUnknown<IPin, IMemInputPin> {
public:
    explicit FakePinBase(PIN_DIRECTION direction) : m_direction(direction) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeUnknown::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeUnknown::Release(); }

    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pDir) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    // Accepted: any type whose subtype is listed in accepted (all when none is).
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    // E_NOTIMPL when the pin offers no types.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override {
        return E_NOTIMPL;
    }

    IPin* Peer() const { return m_peer; }
    const CMediaType& Type() const { return m_type; }

    std::vector<GUID> accepted;
    std::vector<const AM_MEDIA_TYPE*> offered;  // not owned
    bool transport = true;                      // an input pin hands out IMemInputPin
    ComPtr<FakeUpstreamControls> controls;      // handed out for IMediaSeeking and IQualityControl

protected:
    const PIN_DIRECTION m_direction;
    IPin* m_peer = nullptr;  // not counted
    CMediaType m_type;
};

// An upstream output pin. Connect negotiates like a source: the receiving pin's
// ReceiveConnection, its requirements, then an allocator (the receiver's or its own) that it
// sizes and announces with NotifyAllocator.
class FakeUpstreamPin : public FakePinBase {
public:
    FakeUpstreamPin() : FakePinBase(PINDIR_OUTPUT) {}

    HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override {
        return E_UNEXPECTED;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return E_UNEXPECTED;
    }
    // IMemInputPin is not an output pin's.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override {
        return E_UNEXPECTED;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override {
        return E_UNEXPECTED;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, long, long*) override {
        return E_UNEXPECTED;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return E_UNEXPECTED; }

    // The connected input's transport; null while unconnected.
    IMemInputPin* Downstream() const { return m_memInput.Get(); }
    IMemAllocator* Allocator() const { return m_allocator.Get(); }
    // A buffer of the agreed allocator, filled with first, first + 1, ...
    ComPtr<IMediaSample> FilledSample(BYTE first);
    const ALLOCATOR_PROPERTIES& Requirements() const { return m_requirements; }

    // How this pin picks its allocator.
    bool useReceiversAllocator = true;
    bool readOnly = false;
    ComPtr<FakeAllocator> ownAllocator;  // used when the receiver's is not, or there is none
    ALLOCATOR_PROPERTIES request{2, 256, 1, 0};

private:
    ComPtr<IMemInputPin> m_memInput;
    ComPtr<IMemAllocator> m_allocator;
    ALLOCATOR_PROPERTIES m_requirements{};
};

// A downstream input pin with the memory transport, recording what reaches it.
class FakeDownstreamPin : public FakePinBase {
public:
    FakeDownstreamPin() : FakePinBase(PINDIR_INPUT) {}

    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector,
                                                const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
        ++endOfStreams;
        return S_OK;
    }
    // Gives back every sample held and refuses samples until EndFlush, as a renderer does.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                         double dRate) override;

    // Its own allocator (sharedAllocator, else ownAllocator) when it has one, else
    // VFW_E_NO_ALLOCATOR.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    // Refuses any allocator but its own when acceptsForeignAllocator is false.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Keeps the latest sample (one reference), with holdAll every sample until a flush, and
    // counts; allocates nothing unless holding all. Safe against a flush on another thread.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample**, long, long*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    IMemAllocator* NotifiedAllocator() const { return m_notified.Get(); }
    bool NotifiedReadOnly() const { return m_notifiedReadOnly; }
    IMediaSample* LastSample() const { return m_last.Get(); }
    void ForgetSample();

    ComPtr<FakeAllocator> ownAllocator;
    ComPtr<IMemAllocator> sharedAllocator;  // any allocator object, preferred to ownAllocator
    bool acceptsForeignAllocator = true;
    bool holdAll = false;
    bool statesRequirements = false;
    ALLOCATOR_PROPERTIES requirements{1, 1, 1, 0};
    int receives = 0, endOfStreams = 0, beginFlushes = 0, endFlushes = 0, newSegments = 0;
    REFERENCE_TIME segmentStart = 0, segmentStop = 0;
    double segmentRate = 0;

private:
    IMemAllocator* Own() const;

    ComPtr<IMemAllocator> m_notified;
    bool m_notifiedReadOnly = false;
    ComPtr<IMediaSample> m_last;
    std::vector<ComPtr<IMediaSample>> m_held;
    bool m_flushing = false;
    std::mutex m_lock;  // the streaming thread's Receive against a flush
};

// The graph as a filter sees it: events through IMediaEventSink, reconnections recorded.
class FakeGraph : public FakeUnknown<IFilterGraph, IMediaEventSink> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return FakeUnknown::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return FakeUnknown::Release(); }
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin* pPin) override {
        reconnected.push_back(pPin);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Notify(long code, LONG_PTR, LONG_PTR) override {
        events.push_back(code);
        return S_OK;
    }

    std::vector<IPin*> reconnected;
    std::vector<long> events;
};

class FakeClock : public FakeUnknown<IReferenceClock> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT,
                                         DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE,
                                             DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
};

// An in-place filter on the kit: RGB24 and RGB32 video in, every valid byte inverted by
// Transform when it modifies data. Reports its destruction.
class InvertFilter : public CTransInPlaceFilter {
public:
    InvertFilter(IUnknown* pUnkOuter, bool modifiesData, bool* destroyed = nullptr);
    ~InvertFilter() override;

    HRESULT CheckInputType(const CMediaType* mt) override;
    HRESULT Transform(IMediaSample* pSample) override;

    int transforms = 0;
    IMediaSample* lastTransformed = nullptr;  // not counted
    HRESULT transformResult = S_OK;
    HRESULT startResult = S_OK;
    int starts = 0, stops = 0;

    HRESULT StartStreaming() override {
        ++starts;
        return startResult;
    }
    HRESULT StopStreaming() override {
        ++stops;
        return S_OK;
    }

private:
    bool* const m_destroyed;
};

}  // namespace kit_fakes
