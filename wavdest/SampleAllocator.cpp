/*
 * Recycles a fixed set of media samples cut from one memory block, handing them to callers and
 * taking them back when their last reference goes. SetProperties must succeed before Commit, and
 * Commit before GetBuffer. A sample then travels from the free list through GetBuffer to its user,
 * and its final Release brings it back by way of ReleaseBuffer, which may also drop the
 * allocator's own last reference. The allocator's lock guards the settings, the free list, the
 * committed flag and the count of samples out. A sample's times, flags and type have no lock, so
 * its holders must not change them concurrently.
 */
#include "wavdest/SampleAllocator.h"

#include <new>

namespace {

// Buffer sizes stay within what a long holds, whatever the alignment and prefix add.
constexpr long kMaxBuffers = 1024;
constexpr long long kMaxBytes = 0x40000000;  // 1 GiB in all

// Clearing the lowest set bit leaves nothing only for a power of two: 16 & 15 is 0, but 12 & 11 is
// 8. Zero and negative values are refused first.
bool IsPowerOfTwo(long n) { return n > 0 && (n & (n - 1)) == 0; }

// Works for any positive align: 1016 with 16 gives 1031 / 16 * 16 = 1024. The sum cannot overflow
// a long, because SetProperties bounds buffer, prefix and alignment together.
long RoundUp(long n, long align) { return (n + align - 1) / align * align; }

}  // namespace

// --- CAllocatorSample --------------------------------------------------------------------

CAllocatorSample::CAllocatorSample(CSampleAllocator* pAllocator, BYTE* pBuffer, long cbBuffer)
    : m_pAllocator(pAllocator), m_pBuffer(pBuffer), m_cbBuffer(cbBuffer) {}

// Runs when a sample leaves the free list, not when it returns, so an attached media type lives
// until the next hand-out. The buffer's old bytes stay, and the data length starts at full size: a
// user who writes less must call SetActualDataLength.
void CAllocatorSample::Reset() {
    m_cRef = 1;
    m_lActual = m_cbBuffer;
    m_bStartValid = m_bStopValid = m_bMediaTimeValid = false;
    m_bSyncPoint = m_bPreroll = m_bDiscontinuity = false;
    m_mt.Reset();
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CAllocatorSample::AddRef() { return ++m_cRef; }

ULONG STDMETHODCALLTYPE CAllocatorSample::Release() {
    // Once the count is zero, ReleaseBuffer may pass this sample to another thread or delete it
    // along with the allocator, so nothing but the local copy may be read afterwards.
    const ULONG left = --m_cRef;
    if (left == 0)
        m_pAllocator->ReleaseBuffer(this);
    return left;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::GetTime(REFERENCE_TIME* pTimeStart,
                                                    REFERENCE_TIME* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!m_bStartValid)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_tStart;
    // With only a start known, the end is reported one unit later, under a success code that tells
    // the caller it is made up.
    if (!m_bStopValid) {
        *pTimeEnd = m_tStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_tStop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetTime(REFERENCE_TIME* pTimeStart,
                                                    REFERENCE_TIME* pTimeEnd) {
    m_bStartValid = pTimeStart != nullptr;
    // A stop without a start is dropped, so a valid stop implies a valid start, which GetTime
    // relies on.
    m_bStopValid = pTimeStart && pTimeEnd;
    if (pTimeStart)
        m_tStart = *pTimeStart;
    if (m_bStopValid)
        m_tStop = *pTimeEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetSyncPoint(BOOL bIsSyncPoint) {
    m_bSyncPoint = bIsSyncPoint != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetPreroll(BOOL bIsPreroll) {
    m_bPreroll = bIsPreroll != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetActualDataLength(long lLen) {
    if (lLen < 0 || lLen > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lLen;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    // S_FALSE passes a SUCCEEDED test, so callers must also check the pointer, which is null here.
    if (!m_mt.IsValid())
        return S_FALSE;
    *ppMediaType = CreateMediaType(&m_mt);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    if (!pMediaType) {
        m_mt.Reset();
        return S_OK;
    }
    return m_mt.Set(*pMediaType);
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetDiscontinuity(BOOL bDiscontinuity) {
    m_bDiscontinuity = bDiscontinuity != FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd)
        return E_POINTER;
    if (!m_bMediaTimeValid)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_llMediaStart;
    *pTimeEnd = m_llMediaStop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAllocatorSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    // Either pointer being null clears both times, unlike SetTime, where a start may stand alone.
    if (!pTimeStart || !pTimeEnd) {
        m_bMediaTimeValid = false;
        return S_OK;
    }
    m_bMediaTimeValid = true;
    m_llMediaStart = *pTimeStart;
    m_llMediaStop = *pTimeEnd;
    return S_OK;
}

// --- CSampleAllocator --------------------------------------------------------------------

CSampleAllocator::CSampleAllocator() {
    InitializeCriticalSection(&m_lock);
    InitializeConditionVariable(&m_freed);
}

CSampleAllocator::~CSampleAllocator() { DeleteCriticalSection(&m_lock); }

HRESULT CSampleAllocator::Create(IMemAllocator** ppAllocator) {
    if (!ppAllocator)
        return E_POINTER;
    *ppAllocator = new (std::nothrow) CSampleAllocator();
    return *ppAllocator ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
        *ppv = static_cast<IMemAllocator*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CSampleAllocator::AddRef() { return ++m_cRef; }

ULONG STDMETHODCALLTYPE CSampleAllocator::Release() {
    const ULONG left = --m_cRef;
    if (left == 0)
        delete this;
    return left;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                                          ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    // Adjustments go into a copy, so the caller's request stays as it was and pActual reports what
    // was really taken.
    ALLOCATOR_PROPERTIES props = *pRequest;
    if (props.cBuffers < 1)
        props.cBuffers = 1;
    if (props.cbAlign == 0)
        props.cbAlign = 1;
    // On any refusal the earlier settings and buffers stay. The size test is done in 64 bits and
    // counts alignment: 1024 buffers of 1 MiB with alignment 1 come to 1,073,742,848 bytes, just
    // over the limit. A zero cbBuffer passes here, but Commit refuses it.
    if (m_bCommitted)
        hr = VFW_E_ALREADY_COMMITTED;
    else if (m_cOutstanding > 0)
        hr = VFW_E_BUFFERS_OUTSTANDING;
    else if (!IsPowerOfTwo(props.cbAlign))
        hr = VFW_E_BADALIGN;
    else if (props.cbBuffer < 0 || props.cbPrefix < 0 || props.cBuffers > kMaxBuffers ||
             (static_cast<long long>(props.cbBuffer) + props.cbPrefix + props.cbAlign) *
                     props.cBuffers >
                 kMaxBytes)
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) {
        m_props = props;
        m_bPropertiesSet = true;
        m_samples.clear();  // made again at the next Commit
        m_free.clear();
        m_memory.reset();
        *pActual = props;
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    *pProps = m_props;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

// Under m_lock, with no sample out. One block for all buffers: each data area starts on the
// alignment, its prefix before it.
HRESULT CSampleAllocator::MakeBuffers() {
    const long align = m_props.cbAlign;
    // With prefix 16, buffer 1000, alignment 16 and 4 buffers, the stride is 1024 and the total
    // 4128. If the block starts at 0x1008, raw is 0x1018 and the first data area 0x1020. The extra
    // prefix and alignment in the total pay for that shift.
    const long stride = RoundUp(m_props.cbPrefix + m_props.cbBuffer, align);
    const size_t total = static_cast<size_t>(stride) * m_props.cBuffers + m_props.cbPrefix + align;
    m_memory.reset(new (std::nothrow) BYTE[total]);
    if (!m_memory)
        return E_OUTOFMEMORY;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(m_memory.get()) + m_props.cbPrefix;
    BYTE* const first =
        reinterpret_cast<BYTE*>((raw + align - 1) & ~static_cast<uintptr_t>(align - 1));
    try {
        // Room for every sample is reserved now so that later insertions cannot throw; in
        // ReleaseBuffer an exception would leave the lock held.
        m_samples.reserve(m_props.cBuffers);
        m_free.reserve(m_props.cBuffers);
    } catch (const std::bad_alloc&) {
        m_memory.reset();
        return E_OUTOFMEMORY;
    }
    for (long i = 0; i < m_props.cBuffers; ++i) {
        CAllocatorSample* sample =
            new (std::nothrow) CAllocatorSample(this, first + i * stride, m_props.cbBuffer);
        if (!sample) {
            // Everything is undone because Commit takes a non-empty m_samples as a complete set;
            // left empty, it lets a later Commit try again.
            m_samples.clear();
            m_free.clear();
            m_memory.reset();
            return E_OUTOFMEMORY;
        }
        m_samples.emplace_back(sample);  // within the reserved room
        m_free.push_back(sample);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::Commit() {
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    // Committing twice changes nothing, and committing after a Decommit reuses the existing
    // buffers, even with samples still out.
    if (!m_bPropertiesSet || m_props.cbBuffer <= 0)
        hr = VFW_E_SIZENOTSET;
    else if (!m_bCommitted && m_samples.empty())
        hr = MakeBuffers();
    if (SUCCEEDED(hr))
        m_bCommitted = true;
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::Decommit() {
    EnterCriticalSection(&m_lock);
    // Cleared under the lock before the wake, so a waiter either sees it before sleeping or is
    // woken to see it. All are woken, since each must fail.
    m_bCommitted = false;
    LeaveCriticalSection(&m_lock);
    WakeAllConditionVariable(&m_freed);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*,
                                                      REFERENCE_TIME*, DWORD dwFlags) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    for (;;) {
        // Checked ahead of the free list, so a decommitted allocator refuses even when buffers are
        // free, and checked again after each wait.
        if (!m_bCommitted) {
            hr = VFW_E_NOT_COMMITTED;
            break;
        }
        if (!m_free.empty()) {
            CAllocatorSample* sample = m_free.back();
            m_free.pop_back();
            ++m_cOutstanding;
            sample->Reset();
            AddRef();  // given back with the sample
            *ppBuffer = sample;
            break;
        }
        if (dwFlags & AM_GBF_NOWAIT) {
            hr = VFW_E_TIMEOUT;
            break;
        }
        // Gives up the lock while asleep and holds it again on return. The loop is needed because
        // a wake can be spurious, or another thread may have taken the buffer first.
        SleepConditionVariableCS(&m_freed, &m_lock, INFINITE);
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT STDMETHODCALLTYPE CSampleAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (!pBuffer)
        return E_POINTER;
    EnterCriticalSection(&m_lock);
    bool ours = false;
    // Membership is settled by address before the cast below, which is valid only for samples made
    // here.
    for (const auto& sample : m_samples)
        ours = ours || sample.get() == pBuffer;
    if (ours) {
        m_free.push_back(static_cast<CAllocatorSample*>(pBuffer));  // room reserved
        --m_cOutstanding;
    }
    // The lock is left and the waiter woken before Release, which may destroy both the lock and
    // the condition variable. One buffer came back, so one waiter is enough.
    LeaveCriticalSection(&m_lock);
    if (!ours)
        return E_INVALIDARG;
    WakeConditionVariable(&m_freed);
    Release();  // the reference the sample held; may be the last
    return S_OK;
}
