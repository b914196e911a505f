/*
 * Lends one media sample over a fixed block of picture memory, again and again. GetBuffer marks
 * the sample as out, takes a reference on the allocator for it and resets its state; the sample's
 * last Release leads back through ReleaseBuffer, which marks it free, wakes waiting threads and
 * drops that reference. The allocator therefore outlives any sample still held downstream, even
 * after its other holders have let go. The committed and handed-out flags are shared between
 * threads under one lock, while the event lets a thread wait for the sample without holding that
 * lock.
 */
#include "stillsource/PictureAllocator.h"

#include <new>
#include <utility>

#include "kit/CritSec.h"
#include "kit/Unknown.h"

using Microsoft::WRL::ComPtr;

namespace {

class CPictureAllocator;

// The one sample. Counted apart from the allocator: when downstream lets the last reference
// go, the sample returns to the allocator instead of being deleted, and its hold on the
// allocator (taken when it was handed out) goes.
class CPictureSample final : public IMediaSample {
public:
    CPictureSample(CPictureAllocator* pAllocator, uint8_t* pixels, long size)
        : m_pAllocator(pAllocator), m_pixels(pixels), m_size(size) {}
    virtual ~CPictureSample() = default;

    // Handed out by GetBuffer: the count starts at 1 and the times are cleared.
    void HandOut();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    long STDMETHODCALLTYPE GetSize() override { return m_size; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return Flag(m_sync); }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override {
        m_sync = bIsSyncPoint != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return Flag(m_preroll); }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override {
        m_preroll = bIsPreroll != FALSE;
        return S_OK;
    }
    long STDMETHODCALLTYPE GetActualDataLength() override { return m_length; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long length) override;
    // The sample's type never changes from the connection's.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return Flag(m_discontinuity); }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override {
        m_discontinuity = bDiscontinuity != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) override;

private:
    // Both results are success codes, so callers have to compare with S_OK; SUCCEEDED would take a
    // no for a yes.
    static HRESULT Flag(bool set) { return set ? S_OK : S_FALSE; }

    CPictureAllocator* const m_pAllocator;  // not owned: it owns this sample
    uint8_t* const m_pixels;                // the allocator's picture
    // The buffer's full size, and the upper limit for the actual data length.
    const long m_size;
    // References held by users of the sample: 0 while it is with the allocator, set to 1 by
    // HandOut, and otherwise changed only by interlocked steps, as any thread may add or release.
    LONG m_cRef = 0;
    // Written by the holder of the sample only (one at a time).
    bool m_hasTime = false;
    // Never true without m_hasTime: a stop time is kept only together with a start.
    bool m_hasStop = false;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 0;
    bool m_sync = false;
    bool m_preroll = false;
    bool m_discontinuity = false;
    long m_length = 0;
};

class CPictureAllocator final : public CUnknown, public IMemAllocator {
public:
    // m_pixels is declared before m_sample and so is initialised first; swapping the two members
    // would give the sample a pointer from a shared_ptr not yet built. The allocator takes over
    // hReturned and closes it in its destructor.
    CPictureAllocator(std::shared_ptr<uint8_t[]> pixels, long size, HANDLE hReturned)
        : CUnknown(L"Still picture allocator", nullptr), m_pixels(std::move(pixels)),
          m_sample(this, m_pixels.get(), size), m_hReturned(hReturned) {}
    // Cannot run through reference counting while the sample is out, because the sample's hold
    // keeps the count above 0.
    ~CPictureAllocator() override { CloseHandle(m_hReturned); }

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IMemAllocator)
            return GetInterface(static_cast<IMemAllocator*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // One buffer of the picture's size, aligned as the picture is; asked properties are met
    // where the picture can meet them, and the caller compares.
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                            ALLOCATOR_PROPERTIES* pActual) override {
        if (!pRequest || !pActual)
            return E_POINTER;
        CAutoLock lock(&m_lock);
        if (m_committed)
            return VFW_E_ALREADY_COMMITTED;
        // Checked apart from m_committed, since a decommit does not wait for the sample: it may
        // still be downstream afterwards.
        if (m_out)
            return VFW_E_BUFFERS_OUTSTANDING;
        // The request changes nothing. Someone asking for 3 buffers succeeds and reads back 1, so
        // success alone does not mean the wishes were met.
        return GetProperties(pActual);
    }
    // One buffer, its size, alignment 1 and no prefix. These are fixed at construction, so no lock
    // is needed, and SetProperties can call this with the lock held.
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override {
        if (!pProps)
            return E_POINTER;
        *pProps = {1, m_sample.GetSize(), 1, 0};
        return S_OK;
    }
    // Nothing is allocated here, as the picture's memory exists from the start; this only lets
    // GetBuffer hand the sample out.
    HRESULT STDMETHODCALLTYPE Commit() override {
        CAutoLock lock(&m_lock);
        m_committed = true;
        return S_OK;
    }
    // Wakes a GetBuffer waiting for the sample, which then fails.
    HRESULT STDMETHODCALLTYPE Decommit() override {
        CAutoLock lock(&m_lock);
        m_committed = false;
        // Set even though the sample may not be back: a waiter wakes, looks at m_committed again
        // and gives up. A sample still out stays valid and returns through ReleaseBuffer as usual.
        SetEvent(m_hReturned);
        return S_OK;
    }
    // Blocks until the sample is free, unless AM_GBF_NOWAIT is given. The two time arguments are
    // ignored. On success the caller owns the single reference set by HandOut.
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                                        DWORD dwFlags) override {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = nullptr;
        // Waking proves nothing by itself: the event may come from a decommit, or another waiter
        // may have taken the sample first. Each pass therefore tests both flags again under the
        // lock.
        for (;;) {
            {
                CAutoLock lock(&m_lock);
                if (!m_committed)
                    return VFW_E_NOT_COMMITTED;
                if (!m_out) {
                    m_out = true;
                    NonDelegatingAddRef();  // the sample's hold, until it comes back
                    m_sample.HandOut();
                    *ppBuffer = &m_sample;
                    return S_OK;
                }
                if (dwFlags & AM_GBF_NOWAIT)
                    return VFW_E_TIMEOUT;
                // Reset under the same lock that guards setting it. A return or decommit between
                // leaving this block and the wait sets the event again, so the wait ends at once
                // and the wake-up is not lost.
                ResetEvent(m_hReturned);
            }
            // Must stay outside the lock: ReleaseBuffer and Decommit need it to set the event, and
            // waiting with it held would deadlock.
            if (WaitForSingleObject(m_hReturned, INFINITE) != WAIT_OBJECT_0)
                return HRESULT_FROM_WIN32(GetLastError());
        }
    }
    // Reached from the sample's Release when its count falls to 0. It gives back the reference
    // taken in GetBuffer, so it must run once for each hand-out.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override {
        if (pBuffer != &m_sample)
            return E_INVALIDARG;
        {
            // The inner scope unlocks before the release below, since m_lock is a member and could
            // otherwise be destroyed while held. Another thread may take the sample in between; it
            // adds its own reference, so the count stays balanced.
            CAutoLock lock(&m_lock);
            m_out = false;
            SetEvent(m_hReturned);
        }
        NonDelegatingRelease();  // may delete this allocator: nothing of it is touched after
        return S_OK;
    }

private:
    CCritSec m_lock;
    // Shared ownership keeps the picture's memory alive for as long as the allocator, and so for
    // as long as any sample handed out.
    const std::shared_ptr<uint8_t[]> m_pixels;
    CPictureSample m_sample;
    const HANDLE m_hReturned;  // manual reset: set when the sample comes back or on decommit
    bool m_committed = false;  // under m_lock
    bool m_out = false;        // the sample is handed out; under m_lock
};

// Called under the allocator's lock, before the new holder has the pointer, so plain writes are
// enough. The old m_start and m_stop can stay, because the cleared flags keep GetTime from
// returning them.
void CPictureSample::HandOut() {
    m_cRef = 1;
    m_hasTime = false;
    m_hasStop = false;
    m_sync = false;
    m_preroll = false;
    m_discontinuity = false;
    // The whole picture counts as data again, even if the last holder had set a shorter length.
    m_length = m_size;
}

HRESULT STDMETHODCALLTYPE CPictureSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IMediaSample) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE CPictureSample::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CPictureSample::Release() {
    // The count is kept in a local: once ReleaseBuffer has run, this sample may be destroyed with
    // its allocator or already handed out again, so no member may be read after it.
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0)
        m_pAllocator->ReleaseBuffer(this);
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CPictureSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pixels;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureSample::GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
    if (!pStart || !pEnd)
        return E_POINTER;
    if (!m_hasTime)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *pStart = m_start;
    // With only a start of 500 set, the caller gets 500 and 501, and a success code telling that
    // the stop is made up.
    if (!m_hasStop) {
        *pEnd = m_start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pEnd = m_stop;
    return S_OK;
}

// A null start clears both times, and an end given without a start is ignored.
HRESULT STDMETHODCALLTYPE CPictureSample::SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) {
    m_hasTime = pStart != nullptr;
    m_hasStop = pStart && pEnd;
    if (pStart)
        m_start = *pStart;
    if (pStart && pEnd)
        m_stop = *pEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureSample::SetActualDataLength(long length) {
    // The same buffer is lent each time and cannot grow, so a length from 0 to m_size is all that
    // fits; a refused one leaves m_length unchanged.
    if (length < 0 || length > m_size)
        return VFW_E_BUFFER_OVERFLOW;
    m_length = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    // S_FALSE with a null type is DirectShow's way of saying that the type has not changed since
    // the last sample.
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CPictureSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    // Null means no change of type and is accepted; a real type is refused, even one equal to the
    // connection's.
    return pMediaType ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT STDMETHODCALLTYPE CPictureSample::GetMediaTime(LONGLONG* pStart, LONGLONG* pEnd) {
    if (!pStart || !pEnd)
        return E_POINTER;
    return VFW_E_MEDIA_TIME_NOT_SET;
}

// Accepted so that callers setting media times do not fail, but not stored: GetMediaTime goes on
// reporting none.
HRESULT STDMETHODCALLTYPE CPictureSample::SetMediaTime(LONGLONG*, LONGLONG*) { return S_OK; }

}  // namespace

HRESULT CreatePictureAllocator(std::shared_ptr<uint8_t[]> pixels, long size,
                               ComPtr<IMemAllocator>* ppAllocator) {
    if (!pixels || size <= 0 || !ppAllocator)
        return E_POINTER;
    // Manual reset and initially unset. GetBuffer resets it itself before each wait.
    const HANDLE hReturned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!hReturned)
        return HRESULT_FROM_WIN32(GetLastError());
    auto* allocator = new (std::nothrow) CPictureAllocator(std::move(pixels), size, hReturned);
    if (!allocator) {
        // The destructor that would close the handle never ran, so it is closed here.
        CloseHandle(hReturned);
        return E_OUTOFMEMORY;
    }
    // Counted from 0: the holder takes the first reference.
    return allocator->NonDelegatingQueryInterface(
        IID_PPV_ARGS(ppAllocator->ReleaseAndGetAddressOf()));
}
