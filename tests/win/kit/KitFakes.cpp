/*
 * Plays the neighbours of a DirectShow filter under test: it connects to its pins, feeds it
 * samples and records what comes out. FakeUpstreamPin::Connect offers the type through
 * ReceiveConnection, then agrees on an allocator with the receiving pin; FilledSample later draws
 * numbered buffers from that allocator. Buffers need a fixed order: SetProperties, then Commit,
 * then GetBuffer, and nothing in the pins here calls Commit. A sample is free whenever its
 * reference count is zero, so whoever keeps one, as FakeDownstreamPin::Receive does, takes it out
 * of circulation. InvertFilter is a small filter to put between the two pins.
 */
#include "tests/win/kit/KitFakes.h"

#include <cstring>

#include <uuids.h>

namespace kit_fakes {

namespace {

// Finishes a successful QueryInterface. T is the interface the caller cast to, so the address
// stored in the void pointer is that base's own; passing plain this from a class with several
// interface bases would store the wrong vtable.
template <class T>
HRESULT Hand(T* object, void** ppv) {
    *ppv = object;
    object->AddRef();
    return S_OK;
}

}  // namespace

// --- FakeSample ---

FakeSample::FakeSample(FakeAllocator* owner, long size)
    : m_owner(owner), m_buffer(static_cast<size_t>(size)) {}

HRESULT STDMETHODCALLTYPE FakeSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample)
        return Hand(static_cast<IMediaSample*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The pointer goes straight into the sample's vector, which is never resized after construction,
// so it stays valid as long as the sample exists.
HRESULT STDMETHODCALLTYPE FakeSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_buffer.data();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
    if (!pStart || !pEnd)
        return E_POINTER;
    // m_start and m_end may hold values from an earlier use, so only m_hasTime decides whether
    // they count.
    if (!m_hasTime)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_start;
    *pEnd = m_end;
    return S_OK;
}

// A null start clears the time. A start without an end gives an empty span: start 1000 alone reads
// back as 1000 to 1000.
HRESULT STDMETHODCALLTYPE FakeSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
    m_hasTime = pStart != nullptr;
    m_start = pStart ? *pStart : 0;
    m_end = pEnd ? *pEnd : m_start;
    return S_OK;
}

// Accepts 0 up to and including GetSize(); a refused length leaves the previous one in place.
HRESULT STDMETHODCALLTYPE FakeSample::SetActualDataLength(long length) {
    if (length < 0 || length > GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    m_actual = length;
    return S_OK;
}

// Without a type of its own the sample answers S_FALSE and a null pointer, which is how DirectShow
// says the format has not changed. Otherwise the caller gets a separate copy that it must free.
HRESULT STDMETHODCALLTYPE FakeSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    if (!m_type.IsValid())
        return S_FALSE;
    *ppMediaType = CreateMediaType(&m_type);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE FakeSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    if (!pMediaType) {
        m_type.Reset();
        return S_OK;
    }
    return m_type.Set(*pMediaType);
}

// Media times are not kept: SetMediaTime accepts and drops them, so this reports them as unset
// even after a set.
HRESULT STDMETHODCALLTYPE FakeSample::GetMediaTime(LONGLONG*, LONGLONG*) {
    return VFW_E_MEDIA_TIME_NOT_SET;
}

HRESULT STDMETHODCALLTYPE FakeSample::SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }

// Values wrap at 256: with first = 250, index 5 holds 255 and index 6 holds 0. Times and flags are
// left alone.
void FakeSample::Fill(BYTE first) {
    for (size_t i = 0; i < m_buffer.size(); ++i)
        m_buffer[i] = static_cast<BYTE>(first + i);
    m_actual = GetSize();
}

// The buffer's bytes are not cleared, so a reused sample still shows its previous content until
// someone writes to it.
void FakeSample::Recycle() {
    m_ref = 0;
    m_actual = 0;
    m_hasTime = false;
    m_sync = m_preroll = m_discontinuity = false;
    m_type.Reset();
}

// --- FakeAllocator ---

FakeAllocator::~FakeAllocator() {
    // FakeSample::Release only counts down and never deletes, so the allocator is the one owner.
    // Sample pointers must be let go before the allocator's last reference.
    for (FakeSample* sample : m_samples)
        delete sample;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator)
        return Hand(static_cast<IMemAllocator*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                                       ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual)
        return E_POINTER;
    // Properties are fixed while committed, because Commit has already sized the buffers from
    // them.
    if (m_committed)
        return VFW_E_ALREADY_COMMITTED;
    ++m_setCalls;
    // The request is granted unchanged, with no rounding or minimum, so pActual equals pRequest.
    props = *pRequest;
    *pActual = props;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps)
        return E_POINTER;
    *pProps = props;
    return S_OK;
}

// Each call is counted, including one that finds the allocator already committed. With the default
// props the first commit makes one sample of 64 bytes.
HRESULT STDMETHODCALLTYPE FakeAllocator::Commit() {
    ++m_commits;
    if (m_committed)
        return S_OK;
    m_committed = true;
    // Buffers are made once per commit, never per sample.
    while (m_samples.size() < static_cast<size_t>(props.cBuffers))
        m_samples.push_back(new FakeSample(this, props.cbBuffer));
    return S_OK;
}

// Samples that are out stay valid and the list is kept; only GetBuffer is refused until the next
// Commit.
HRESULT STDMETHODCALLTYPE FakeAllocator::Decommit() {
    ++m_decommits;
    m_committed = false;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*,
                                                   REFERENCE_TIME*, DWORD) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (!m_committed)
        return VFW_E_NOT_COMMITTED;
    // Takes the first free sample in creation order. With two buffers, holding both makes a third
    // request fall through to the timeout.
    for (FakeSample* sample : m_samples) {
        if (sample->Refs() == 0) {
            // Recycle sets the count to zero, so it has to come before AddRef; the other way round
            // the caller's reference would be lost.
            sample->Recycle();
            sample->AddRef();
            *ppBuffer = sample;
            return S_OK;
        }
    }
    return VFW_E_TIMEOUT;
}

// --- media types ---

void MakeVideoType(CMediaType* mt, const GUID& subtype, LONG width, LONG height, WORD bitCount) {
    mt->Reset();
    mt->majortype = MEDIATYPE_Video;
    mt->subtype = subtype;
    mt->formattype = FORMAT_VideoInfo;
    mt->bFixedSizeSamples = TRUE;
    VIDEOINFOHEADER vih = {};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bitCount;
    // Rows are padded to 4 bytes. Width 5 at 24 bits is 120 bits, rounded up to 128, so 16 bytes a
    // row and 64 bytes for 4 rows; the default 8 by 4 needs no padding and gives 96.
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(((width * bitCount + 31) & ~31) / 8 * height);
    mt->lSampleSize = vih.bmiHeader.biSizeImage;
    mt->SetFormat(&vih, sizeof(vih));
}

// --- FakeEnumMediaTypes ---

HRESULT STDMETHODCALLTYPE FakeEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes)
        return Hand(static_cast<IEnumMediaTypes*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Hands out copies that the caller frees. Asked twice for 2 out of 3 types, it returns S_OK with
// 2, then S_FALSE with 1.
HRESULT STDMETHODCALLTYPE FakeEnumMediaTypes::Next(ULONG c, AM_MEDIA_TYPE** pp, ULONG* pFetched) {
    ULONG fetched = 0;
    while (fetched < c && m_pos < m_types.size())
        pp[fetched++] = CreateMediaType(m_types[m_pos++]);
    if (pFetched)
        *pFetched = fetched;
    return fetched == c ? S_OK : S_FALSE;
}

// Landing exactly on the end is still S_OK. The position may pass the end, after which Next yields
// nothing until Reset.
HRESULT STDMETHODCALLTYPE FakeEnumMediaTypes::Skip(ULONG c) {
    m_pos += c;
    return m_pos <= m_types.size() ? S_OK : S_FALSE;
}

// --- FakeUpstreamControls ---

HRESULT STDMETHODCALLTYPE FakeUpstreamControls::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IUnknown is answered through one fixed base, since COM compares that pointer to tell whether
    // two interfaces belong to the same object.
    if (riid == IID_IUnknown || riid == IID_IMediaSeeking)
        return Hand(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_IQualityControl)
        return Hand(static_cast<IQualityControl*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// --- FakePinBase ---

HRESULT STDMETHODCALLTYPE FakePinBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin)
        return Hand(static_cast<IPin*>(this), ppv);
    // Both pins inherit IMemInputPin from the shared base, so the direction test is what keeps an
    // output pin from offering it. Clearing transport makes an input pin look as if it had no
    // memory transport.
    if (riid == IID_IMemInputPin && m_direction == PINDIR_INPUT && transport)
        return Hand(static_cast<IMemInputPin*>(this), ppv);
    if (controls && (riid == IID_IMediaSeeking || riid == IID_IQualityControl))
        return controls->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Clears this side only; the peer is not told and must be disconnected by its own call. No Release
// here, as m_peer holds no reference.
HRESULT STDMETHODCALLTYPE FakePinBase::Disconnect() {
    if (!m_peer)
        return S_FALSE;
    m_peer = nullptr;
    m_type.Reset();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakePinBase::ConnectedTo(IPin** ppPin) {
    if (!ppPin)
        return E_POINTER;
    *ppPin = m_peer;
    if (!m_peer)
        return VFW_E_NOT_CONNECTED;
    // m_peer is uncounted, but a pointer handed out through COM must carry a reference for the
    // caller to release.
    m_peer->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakePinBase::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    if (!m_peer)
        return VFW_E_NOT_CONNECTED;
    return CopyMediaType(pmt, &m_type);
}

// Only the direction is filled in: pFilter stays null and the name empty, so the caller has no
// filter reference to release.
HRESULT STDMETHODCALLTYPE FakePinBase::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    *pInfo = PIN_INFO{};
    pInfo->dir = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakePinBase::QueryDirection(PIN_DIRECTION* pDir) {
    if (!pDir)
        return E_POINTER;
    *pDir = m_direction;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakePinBase::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    if (accepted.empty())
        return S_OK;
    for (const GUID& subtype : accepted) {
        if (pmt->subtype == subtype)
            return S_OK;
    }
    // S_FALSE is a success code, so a caller must compare with S_OK instead of testing FAILED, as
    // ReceiveConnection does.
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakePinBase::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    if (offered.empty())
        return E_NOTIMPL;
    // The new object starts with a count of zero. The ComPtr raises it to one and Detach passes
    // that one reference to the caller.
    ComPtr<IEnumMediaTypes> types = new FakeEnumMediaTypes(offered);
    *ppEnum = types.Detach();
    return S_OK;
}

// --- FakeUpstreamPin ---

HRESULT STDMETHODCALLTYPE FakeUpstreamPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (!pReceivePin || !pmt)
        return E_POINTER;
    if (m_peer)
        return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = m_type.Set(*pmt);
    if (FAILED(hr))
        return hr;
    hr = pReceivePin->ReceiveConnection(this, &m_type);
    if (FAILED(hr)) {
        m_type.Reset();
        return hr;
    }
    // Set before the transport is negotiated, because FakePinBase::Disconnect returns early
    // without a peer and the cleanup below would then leave m_type set.
    m_peer = pReceivePin;
    hr = pReceivePin->QueryInterface(IID_PPV_ARGS(&m_memInput));
    if (SUCCEEDED(hr)) {
        // Zeroed first, since a receiver that states no requirements may leave the struct
        // untouched. They are only recorded for Requirements(); the allocator is sized from
        // request.
        m_requirements = ALLOCATOR_PROPERTIES{};
        m_memInput->GetAllocatorRequirements(&m_requirements);
        ComPtr<IMemAllocator> allocator;
        // Falls back to ownAllocator both when told to and when the receiver has none to give;
        // that may be null too, hence the next check.
        if (!useReceiversAllocator || FAILED(m_memInput->GetAllocator(&allocator)))
            allocator = ownAllocator;
        if (!allocator) {
            hr = VFW_E_NO_ALLOCATOR;
        } else {
            ALLOCATOR_PROPERTIES actual = {};
            hr = allocator->SetProperties(&request, &actual);
            if (SUCCEEDED(hr))
                hr = m_memInput->NotifyAllocator(allocator.Get(), readOnly ? TRUE : FALSE);
            if (SUCCEEDED(hr))
                m_allocator = allocator;
        }
    }
    // Also reached when the receiver has no IMemInputPin. The receiver has already accepted the
    // connection by now, so both sides must be undone.
    if (FAILED(hr)) {
        pReceivePin->Disconnect();
        Disconnect();
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE FakeUpstreamPin::Disconnect() {
    m_memInput.Reset();
    m_allocator.Reset();
    return FakePinBase::Disconnect();
}

// Returns null before Connect, and also when GetBuffer fails, for instance on an uncommitted
// allocator or with all buffers out.
ComPtr<IMediaSample> FakeUpstreamPin::FilledSample(BYTE first) {
    ComPtr<IMediaSample> sample;
    if (!m_allocator || FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0)))
        return nullptr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (long i = 0; i < sample->GetSize(); ++i)
        data[i] = static_cast<BYTE>(first + i);
    sample->SetActualDataLength(sample->GetSize());
    // Times follow from first, so samples can be told apart: first = 3 gives 3000 to 3400, in
    // units of 100 ns.
    REFERENCE_TIME start = 1000 * first, stop = start + 400;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return sample;
}

// --- FakeDownstreamPin ---

HRESULT STDMETHODCALLTYPE FakeDownstreamPin::ReceiveConnection(IPin* pConnector,
                                                               const AM_MEDIA_TYPE* pmt) {
    if (!pConnector || !pmt)
        return E_POINTER;
    if (m_peer)
        return VFW_E_ALREADY_CONNECTED;
    if (QueryAccept(pmt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT hr = m_type.Set(*pmt);
    if (FAILED(hr))
        return hr;
    m_peer = pConnector;
    return S_OK;
}

// Counters, segment values and the read-only flag are kept and can still be read after
// disconnecting.
HRESULT STDMETHODCALLTYPE FakeDownstreamPin::Disconnect() {
    m_notified.Reset();
    m_last.Reset();
    m_held.clear();
    return FakePinBase::Disconnect();
}

HRESULT STDMETHODCALLTYPE FakeDownstreamPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                                        double dRate) {
    ++newSegments;
    segmentStart = tStart;
    segmentStop = tStop;
    segmentRate = dRate;
    return S_OK;
}

// A concurrent Receive either gets the lock first, and its sample is released here, or finds
// m_flushing set and is refused.
HRESULT STDMETHODCALLTYPE FakeDownstreamPin::BeginFlush() {
    std::vector<ComPtr<IMediaSample>> released;
    ComPtr<IMediaSample> last;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++beginFlushes;
        m_flushing = true;
        released.swap(m_held);
        last.Swap(m_last);
    }
    return S_OK;  // the samples go back to their allocator here, outside the lock
}

HRESULT STDMETHODCALLTYPE FakeDownstreamPin::EndFlush() {
    std::lock_guard<std::mutex> lock(m_lock);
    ++endFlushes;
    m_flushing = false;
    return S_OK;
}

void FakeDownstreamPin::ForgetSample() {
    // Locals are destroyed in reverse order, so declaring these before the lock means the samples
    // are released after the mutex is unlocked.
    std::vector<ComPtr<IMediaSample>> released;
    ComPtr<IMediaSample> last;
    std::lock_guard<std::mutex> lock(m_lock);
    released.swap(m_held);
    last.Swap(m_last);
}

IMemAllocator* FakeDownstreamPin::Own() const {
    if (sharedAllocator)
        return sharedAllocator.Get();
    return ownAllocator.Get();
}

HRESULT STDMETHODCALLTYPE FakeDownstreamPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = nullptr;
    if (!Own())
        return VFW_E_NO_ALLOCATOR;
    ComPtr<IMemAllocator> allocator = Own();
    *ppAllocator = allocator.Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeDownstreamPin::NotifyAllocator(IMemAllocator* pAllocator,
                                                             BOOL bReadOnly) {
    if (!pAllocator)
        return E_POINTER;
    // Own() is compared by interface pointer, so with sharedAllocator set even ownAllocator counts
    // as foreign.
    if (!acceptsForeignAllocator && pAllocator != Own())
        return E_FAIL;
    m_notified = pAllocator;
    m_notifiedReadOnly = bReadOnly != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
FakeDownstreamPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps)
        return E_POINTER;
    if (!statesRequirements)
        return E_NOTIMPL;
    *pProps = requirements;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeDownstreamPin::Receive(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    // A sample refused during a flush is neither counted nor kept.
    if (m_flushing)
        return S_FALSE;
    ++receives;
    m_last = pSample;
    // The latest sample then carries two references, one here and one in m_last. Held samples do
    // not return to their allocator, so one with two buffers runs dry after two of them.
    if (holdAll)
        m_held.emplace_back(pSample);
    return S_OK;
}

// --- FakeGraph, FakeClock ---

HRESULT STDMETHODCALLTYPE FakeGraph::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph)
        return Hand(static_cast<IFilterGraph*>(this), ppv);
    if (riid == IID_IMediaEventSink)
        return Hand(static_cast<IMediaEventSink*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FakeClock::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock)
        return Hand(static_cast<IReferenceClock*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// --- InvertFilter ---

InvertFilter::InvertFilter(IUnknown* pUnkOuter, bool modifiesData, bool* destroyed)
    : CTransInPlaceFilter(L"InvertFilter", pUnkOuter, GUID_NULL, nullptr, modifiesData),
      m_destroyed(destroyed) {}

// The flag belongs to the caller and must outlive the filter. If it is still false after the last
// expected Release, a reference is still held somewhere.
InvertFilter::~InvertFilter() {
    if (m_destroyed)
        *m_destroyed = true;
}

// Looks at the major type and subtype only; the format block is not examined.
HRESULT InvertFilter::CheckInputType(const CMediaType* mt) {
    if (mt->majortype != MEDIATYPE_Video)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (mt->subtype != MEDIASUBTYPE_RGB24 && mt->subtype != MEDIASUBTYPE_RGB32)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT InvertFilter::Transform(IMediaSample* pSample) {
    ++transforms;
    // Kept without a reference, so it serves for comparing addresses and not for reading the
    // sample later.
    lastTransformed = pSample;
    // The call is already counted at this point. A failing transformResult leaves the bytes
    // untouched, while a success code such as S_FALSE still inverts them and is then returned.
    if (FAILED(transformResult) || !ModifiesData())
        return transformResult;
    BYTE* data = nullptr;
    const HRESULT hr = pSample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long length = pSample->GetActualDataLength();
    // Covers only the valid bytes, so 0x0F becomes 0xF0 and the rest of the buffer stays as it
    // was. For RGB32 the fourth byte of each pixel is inverted as well.
    for (long i = 0; i < length && i < pSample->GetSize(); ++i)
        data[i] = static_cast<BYTE>(~data[i]);
    return transformResult;
}

}  // namespace kit_fakes
