/*
 * Imitates DirectShow filters, their pins and pin enumerators for tests, without moving any media.
 * Most modelled calls pass through the filter's call log, which records them and may answer with a
 * failure the test switched on; the rest of the interfaces end in Unmodelled. A caller gets from
 * the filter to its pins through EnumPins and Next, and the pins answer from fields of their
 * filter. Pins share the filter's reference count and an enumerator holds one reference on it, so
 * that single count decides how long they all live. The sample grabber and audio renderer add
 * their interface by extending Offer.
 */
#include "tests/win/support/FakeFilter.h"

#include <algorithm>
#include <cstring>

namespace {

// Hands out the owner's pins one by one; holds a reference on the owner while it lives.
class FakeEnumPins : public IEnumPins {
public:
    // The start index lets Clone continue from the position of the original. The reference taken
    // here is given back in Release, not in the destructor.
    explicit FakeEnumPins(FakeFilter& owner, size_t next = 0) : m_owner(owner), m_next(next) {
        m_owner.AddRef();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumPins))
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IEnumPins*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    // The count is kept in a local because no member may be read after the delete. Releasing the
    // owner can destroy the filter, so m_owner must not be used after that line either; the
    // defaulted destructor does not touch it.
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --m_refs;
        if (left == 0) {
            m_owner.Release();
            delete this;
        }
        return left;
    }

    // The call is logged before the arguments are checked, so a bad call is counted as well, and a
    // switched-on failure wins over E_POINTER. With two pins, Next(3) hands out both, reports 2
    // and returns S_FALSE; a further Next(1) reports 0 and returns S_FALSE.
    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override {
        const HRESULT hr = m_owner.Enter("IEnumPins::Next", {static_cast<LONGLONG>(cPins)});
        if (FAILED(hr))
            return hr;
        // The fetched count may be left out only when at most one pin is asked for, as the result
        // code then tells the caller everything.
        if (!ppPins || (cPins > 1 && !pcFetched))
            return E_POINTER;
        ULONG fetched = 0;
        while (fetched < cPins && m_next < m_owner.PinCount()) {
            ppPins[fetched] = m_owner.Pin(m_next++);
            // The caller owns a reference for each pin it receives. It is counted on the filter,
            // since pins have no count of their own.
            ppPins[fetched++]->AddRef();
        }
        if (pcFetched)
            *pcFetched = fetched;
        return fetched == cPins ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG cPins) override {
        // Clamped to the number of pins, so the position never runs past the end and a later Next
        // simply finds nothing.
        m_next = std::min(m_next + static_cast<size_t>(cPins), m_owner.PinCount());
        return m_next < m_owner.PinCount() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        // Rewound before the log is asked, so a switched-on failure changes the answer but not the
        // effect.
        m_next = 0;
        return m_owner.Enter("IEnumPins::Reset");
    }
    // The copy takes its own reference on the filter through the constructor and moves
    // independently from here on. Cloning leaves no entry in the log.
    STDMETHODIMP Clone(IEnumPins** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = new FakeEnumPins(m_owner, m_next);
        return S_OK;
    }

private:
    // Private, so that outside code can end an enumerator only through Release.
    virtual ~FakeEnumPins() = default;
    FakeFilter& m_owner;  // referenced, see the constructor
    size_t m_next;
    // Starts at one for the creator: EnumPins and Clone pass that first reference to their caller
    // without another AddRef.
    ULONG m_refs = 1;
};

}  // namespace

// --- FakePin ---------------------------------------------------------------------------

STDMETHODIMP FakePin::QueryInterface(REFIID iid, void** ppv) {
    // Answered without the log and without the filter's query rules, so a failure switched on for
    // a query of the filter does not reach its pins.
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IPin))
        return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IPin*>(this);
    return S_OK;
}
// Forwarded because a pin is a part of its filter and is destroyed with it. Whoever holds a pin
// thereby keeps the whole filter alive.
STDMETHODIMP_(ULONG) FakePin::AddRef() { return m_owner.AddRef(); }
STDMETHODIMP_(ULONG) FakePin::Release() { return m_owner.Release(); }

STDMETHODIMP FakePin::ConnectedTo(IPin** ppPin) {
    if (!ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    const HRESULT hr = m_owner.Enter("IPin::ConnectedTo");
    if (FAILED(hr))
        return hr;
    // One flag serves the whole filter: its pins all count as connected or none does.
    if (!m_owner.connected)
        return VFW_E_NOT_CONNECTED;
    // The pin names itself as its peer, so code that walks on from the peer to its filter arrives
    // back at this same filter. The reference belongs to the caller.
    AddRef();
    *ppPin = this;
    return S_OK;
}

STDMETHODIMP FakePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir)
        return E_POINTER;
    const HRESULT hr = m_owner.Enter("IPin::QueryDirection");
    if (SUCCEEDED(hr))
        *pPinDir = m_direction;
    return hr;
}

// The filter pointer in the result carries a reference that the caller must release. Names follow
// the direction alone, so two input pins of one filter are both called "In".
STDMETHODIMP FakePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    const HRESULT hr = m_owner.Enter("IPin::QueryPinInfo");
    if (FAILED(hr))
        return hr;
    pInfo->pFilter = &m_owner;
    m_owner.AddRef();
    pInfo->dir = m_direction;
    lstrcpyW(pInfo->achName, m_direction == PINDIR_INPUT ? L"In" : L"Out");
    return S_OK;
}

// Only recorded: the filter's connected flag stays as the test set it.
STDMETHODIMP FakePin::Disconnect() { return m_owner.Enter("IPin::Disconnect"); }
STDMETHODIMP FakePin::Connect(IPin*, const AM_MEDIA_TYPE*) {
    return m_owner.Unmodelled("IPin::Connect");
}
STDMETHODIMP FakePin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) {
    return m_owner.Unmodelled("IPin::ReceiveConnection");
}
// Reports the subtype and format the test stored in the filter. The major type stays GUID_NULL,
// and without a stored format the format type does too. The format block is a copy from
// CoTaskMemAlloc that the caller must free.
STDMETHODIMP FakePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    const HRESULT hr = m_owner.Enter("IPin::ConnectionMediaType");
    if (FAILED(hr))
        return hr;
    if (!m_owner.connected)
        return VFW_E_NOT_CONNECTED;
    *pmt = AM_MEDIA_TYPE{};
    pmt->subtype = m_owner.connectionSubtype;
    if (!m_owner.connectionFormat.empty()) {
        const auto cb = static_cast<ULONG>(m_owner.connectionFormat.size());
        pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cb));
        if (!pmt->pbFormat)
            return E_OUTOFMEMORY;
        CopyMemory(pmt->pbFormat, m_owner.connectionFormat.data(), cb);
        // Set only after the allocation succeeded, so an out-of-memory return leaves a null block
        // with a length of zero.
        pmt->cbFormat = cb;
        pmt->formattype = m_owner.connectionFormatType;
    }
    return S_OK;
}
STDMETHODIMP FakePin::QueryId(LPWSTR*) { return m_owner.Unmodelled("IPin::QueryId"); }
STDMETHODIMP FakePin::QueryAccept(const AM_MEDIA_TYPE*) {
    return m_owner.Unmodelled("IPin::QueryAccept");
}
STDMETHODIMP FakePin::EnumMediaTypes(IEnumMediaTypes**) {
    return m_owner.Unmodelled("IPin::EnumMediaTypes");
}
STDMETHODIMP FakePin::QueryInternalConnections(IPin**, ULONG*) {
    return m_owner.Unmodelled("IPin::QueryInternalConnections");
}
STDMETHODIMP FakePin::EndOfStream() { return m_owner.Unmodelled("IPin::EndOfStream"); }
STDMETHODIMP FakePin::BeginFlush() { return m_owner.Unmodelled("IPin::BeginFlush"); }
STDMETHODIMP FakePin::EndFlush() { return m_owner.Unmodelled("IPin::EndFlush"); }
STDMETHODIMP FakePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return m_owner.Unmodelled("IPin::NewSegment");
}

// --- FakeFilter ------------------------------------------------------------------------

Microsoft::WRL::ComPtr<FakeFilter> FakeFilter::Create(const CLSID& clsid,
                                                      std::vector<PIN_DIRECTION> pins) {
    Microsoft::WRL::ComPtr<FakeFilter> filter;
    // MinGW's ComPtr::Attach takes a reference of its own (the platform's does not): adopt
    // the new object's first reference directly.
    *filter.GetAddressOf() = new FakeFilter(clsid, pins);
    return filter;
}

FakeFilter::FakeFilter(const CLSID& clsid, const std::vector<PIN_DIRECTION>& pins)
    : m_clsid(clsid) {
    // The pins belong to this list and refer back to the filter without counting a reference,
    // which would otherwise keep the filter from ever reaching zero.
    for (PIN_DIRECTION direction : pins)
        m_pins.push_back(std::make_unique<FakePin>(*this, direction));
}

// Maps an interface id to a pointer, without taking a reference. The four ids lie on the single
// inheritance line of IBaseFilter and can share one pointer. The cast comes first because a void
// pointer no longer knows which base it addresses. Derived fakes test their own interface, then
// fall back to this.
void* FakeFilter::Offer(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) ||
        IsEqualIID(iid, IID_IMediaFilter) || IsEqualIID(iid, IID_IPersist))
        return static_cast<IBaseFilter*>(this);
    return nullptr;
}

STDMETHODIMP FakeFilter::QueryInterface(REFIID iid, void** ppv) {
    return Hand(iid, Offer(iid), static_cast<IBaseFilter*>(this), ppv);
}
STDMETHODIMP_(ULONG) FakeFilter::AddRef() { return ++m_refs; }
// The count includes references taken through pins and enumerators, so the filter goes only when
// the last of those is released too.
STDMETHODIMP_(ULONG) FakeFilter::Release() {
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP FakeFilter::GetClassID(CLSID* pClassID) {
    if (!pClassID)
        return E_POINTER;
    *pClassID = m_clsid;
    return S_OK;
}

// Here and in Pause and Run the state changes before the log answers. A failure switched on by a
// test is returned, but GetState then still reports the new state.
STDMETHODIMP FakeFilter::Stop() {
    m_state = State_Stopped;
    return Enter("IMediaFilter::Stop");
}
STDMETHODIMP FakeFilter::Pause() {
    m_state = State_Paused;
    return Enter("IMediaFilter::Pause");
}
STDMETHODIMP FakeFilter::Run(REFERENCE_TIME tStart) {
    m_state = State_Running;
    return Enter("IMediaFilter::Run", {tStart});
}
// Answers at once whatever the timeout, since the state changes have no pending phase. The call is
// not logged.
STDMETHODIMP FakeFilter::GetState(DWORD, FILTER_STATE* State) {
    if (!State)
        return E_POINTER;
    *State = m_state;
    return S_OK;
}
STDMETHODIMP FakeFilter::SetSyncSource(IReferenceClock*) {
    return Enter("IMediaFilter::SetSyncSource");
}
STDMETHODIMP FakeFilter::GetSyncSource(IReferenceClock**) {
    return Unmodelled("IMediaFilter::GetSyncSource");
}

STDMETHODIMP FakeFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    const HRESULT hr = Enter("IBaseFilter::EnumPins");
    if (FAILED(hr))
        return hr;
    *ppEnum = new FakeEnumPins(*this);
    return S_OK;
}
STDMETHODIMP FakeFilter::FindPin(LPCWSTR, IPin**) { return Unmodelled("IBaseFilter::FindPin"); }
STDMETHODIMP FakeFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    const HRESULT hr = Enter("IBaseFilter::QueryFilterInfo");
    if (FAILED(hr))
        return hr;
    // Copies at most MAX_FILTER_NAME characters including the terminator, so a longer name is cut
    // to fit the fixed array.
    lstrcpynW(pInfo->achName, name.c_str(), MAX_FILTER_NAME);
    pInfo->pGraph = nullptr;  // the fakes do not model the filter's link back to its graph
    return S_OK;
}
// Takes over the name the filter was added under; a null name, as when a filter leaves its graph,
// is logged and stored as empty. With the name as the call's text, a test can make the call fail
// for one name only. The graph pointer is not kept.
STDMETHODIMP FakeFilter::JoinFilterGraph(IFilterGraph*, LPCWSTR pName) {
    const HRESULT hr = Enter("IBaseFilter::JoinFilterGraph", {}, pName ? pName : L"");
    if (SUCCEEDED(hr))
        name = pName ? pName : L"";
    return hr;
}
STDMETHODIMP FakeFilter::QueryVendorInfo(LPWSTR*) {
    return Unmodelled("IBaseFilter::QueryVendorInfo");
}

// --- FakeSampleGrabber -----------------------------------------------------------------

Microsoft::WRL::ComPtr<FakeSampleGrabber> FakeSampleGrabber::Create() {
    Microsoft::WRL::ComPtr<FakeSampleGrabber> grabber;
    // MinGW's ComPtr::Attach takes a reference of its own (the platform's does not): adopt
    // the new object's first reference directly.
    *grabber.GetAddressOf() = new FakeSampleGrabber();
    return grabber;
}

// The input pin is created first, then the output pin.
FakeSampleGrabber::FakeSampleGrabber() : FakeFilter(CLSID_NULL, {PINDIR_INPUT, PINDIR_OUTPUT}) {}

// ISampleGrabber is a separate base with its own address within the object, so it needs its own
// cast before the pointer loses its type.
void* FakeSampleGrabber::Offer(REFIID iid) {
    if (IsEqualIID(iid, IID_ISampleGrabber))
        return static_cast<ISampleGrabber*>(this);
    return FakeFilter::Offer(iid);
}

// IUnknown arrives twice, through IBaseFilter and through ISampleGrabber. These three overrides
// serve both and forward to FakeFilter, so the object keeps one reference count whichever
// interface is used.
STDMETHODIMP FakeSampleGrabber::QueryInterface(REFIID iid, void** ppv) {
    return FakeFilter::QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) FakeSampleGrabber::AddRef() { return FakeFilter::AddRef(); }
STDMETHODIMP_(ULONG) FakeSampleGrabber::Release() { return FakeFilter::Release(); }

STDMETHODIMP FakeSampleGrabber::SetOneShot(BOOL OneShot) {
    return Enter("ISampleGrabber::SetOneShot", {OneShot});
}

// Only the major type and subtype are kept, for tests to inspect; a format block in the request is
// ignored. Neither is changed when the call is made to fail.
STDMETHODIMP FakeSampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pType) {
    if (!pType)
        return E_POINTER;
    const HRESULT hr = Enter("ISampleGrabber::SetMediaType");
    if (SUCCEEDED(hr)) {
        majorType = pType->majortype;
        subtype = pType->subtype;
    }
    return hr;
}

// The answer depends on the format bytes a test stored, where none means not connected, and not on
// the type given to SetMediaType: it is video in RGB24 each time. The caller owns the returned
// block.
STDMETHODIMP FakeSampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType) {
    if (!pType)
        return E_POINTER;
    const HRESULT hr = Enter("ISampleGrabber::GetConnectedMediaType");
    if (FAILED(hr))
        return hr;
    if (format.empty())
        return VFW_E_NOT_CONNECTED;
    // Allocated before the result is written, so running out of memory leaves the caller's
    // structure untouched.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(format.size()));
    if (!block)
        return E_OUTOFMEMORY;
    std::memcpy(block, format.data(), format.size());
    *pType = AM_MEDIA_TYPE{};
    pType->majortype = MEDIATYPE_Video;
    pType->subtype = MEDIASUBTYPE_RGB24;
    pType->formattype = formatType;
    pType->cbFormat = static_cast<ULONG>(format.size());
    pType->pbFormat = block;
    return S_OK;
}

STDMETHODIMP FakeSampleGrabber::SetBufferSamples(BOOL BufferThem) {
    const HRESULT hr = Enter("ISampleGrabber::SetBufferSamples", {BufferThem});
    if (SUCCEEDED(hr))
        buffering = BufferThem != FALSE;
    return hr;
}

// Serves the usual two calls: with a null buffer it only reports the size, then it copies. For a
// frame of 12 bytes the first call stores 12; a buffer declared as 8 gets E_OUTOFMEMORY and keeps
// its 8; one of 12 or more is filled and the size set to 12. The incoming size is logged, so it
// must be initialised even for the first call.
STDMETHODIMP FakeSampleGrabber::GetCurrentBuffer(long* pBufferSize, long* pBuffer) {
    if (!pBufferSize)
        return E_POINTER;
    const HRESULT hr = Enter("ISampleGrabber::GetCurrentBuffer", {*pBufferSize});
    if (FAILED(hr))
        return hr;
    if (frame.empty())
        return VFW_E_WRONG_STATE;
    const long size = static_cast<long>(frame.size());
    if (pBuffer) {
        if (*pBufferSize < size)
            return E_OUTOFMEMORY;
        std::memcpy(pBuffer, frame.data(), frame.size());
    }
    *pBufferSize = size;
    return S_OK;
}

STDMETHODIMP FakeSampleGrabber::GetCurrentSample(IMediaSample**) {
    return Unmodelled("ISampleGrabber::GetCurrentSample");
}
STDMETHODIMP FakeSampleGrabber::SetCallback(ISampleGrabberCB*, long) {
    return Unmodelled("ISampleGrabber::SetCallback");
}

// --- FakeAudioRenderer -----------------------------------------------------------------

Microsoft::WRL::ComPtr<FakeAudioRenderer> FakeAudioRenderer::Create() {
    Microsoft::WRL::ComPtr<FakeAudioRenderer> renderer;
    *renderer.GetAddressOf() = new FakeAudioRenderer();  // adopts the first reference
    return renderer;
}

// Carries the class id of the DirectSound renderer, so code that recognises a filter by GetClassID
// takes it for one. As the end of a chain it has a single input pin.
FakeAudioRenderer::FakeAudioRenderer() : FakeFilter(CLSID_DSoundRender, {PINDIR_INPUT}) {}

void* FakeAudioRenderer::Offer(REFIID iid) {
    if (IsEqualIID(iid, IID_IBasicAudio))
        return static_cast<IBasicAudio*>(this);
    return FakeFilter::Offer(iid);
}

// Forwarded for the same reason as in the grabber: IBasicAudio brings in an IUnknown of its own,
// which must share the filter's count.
STDMETHODIMP FakeAudioRenderer::QueryInterface(REFIID iid, void** ppv) {
    return FakeFilter::QueryInterface(iid, ppv);
}
STDMETHODIMP_(ULONG) FakeAudioRenderer::AddRef() { return FakeFilter::AddRef(); }
STDMETHODIMP_(ULONG) FakeAudioRenderer::Release() { return FakeFilter::Release(); }

// The IDispatch methods have to exist because IBasicAudio derives from IDispatch.
STDMETHODIMP FakeAudioRenderer::GetTypeInfoCount(UINT*) {
    return Unmodelled("IDispatch::GetTypeInfoCount");
}
STDMETHODIMP FakeAudioRenderer::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return Unmodelled("IDispatch::GetTypeInfo");
}
STDMETHODIMP FakeAudioRenderer::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return Unmodelled("IDispatch::GetIDsOfNames");
}
STDMETHODIMP FakeAudioRenderer::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                       EXCEPINFO*, UINT*) {
    return Unmodelled("IDispatch::Invoke");
}

// The value is stored as given, without a range check, and only if the log does not answer with a
// failure, so a later get_Volume shows whether the change took effect.
STDMETHODIMP FakeAudioRenderer::put_Volume(long lVolume) {
    return Store(*this, "IBasicAudio::put_Volume", volume, lVolume);
}
// A null pointer is turned away before the log is reached, so such a call is not counted.
STDMETHODIMP FakeAudioRenderer::get_Volume(long* plVolume) {
    return Report(*this, "IBasicAudio::get_Volume", plVolume, volume);
}
STDMETHODIMP FakeAudioRenderer::put_Balance(long lBalance) {
    return Store(*this, "IBasicAudio::put_Balance", balance, lBalance);
}
STDMETHODIMP FakeAudioRenderer::get_Balance(long* plBalance) {
    return Report(*this, "IBasicAudio::get_Balance", plBalance, balance);
}
