// A memory allocator whose buffers come and go without a kernel call while one is free: the
// WAV writer hands every sample of a stream to the File Writer twice over (data, then header),
// and the platform's memory allocator costs a wineserver round trip or two for each buffer
// taken and given back, which on a stream decoded as fast as it goes more than doubles the
// time. Buffers are made at the first Commit after SetProperties and kept until the
// allocator goes; the free ones wait in a list under a critical section, and a condition
// variable wakes a thread waiting for one.
//
// Threads: any. Every sample handed out holds a reference on the allocator, so none outlives
// it; the last Release of a sample puts it back.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include "kit/MediaType.h"

class CSampleAllocator;

class CAllocatorSample final : public IMediaSample {
public:
    CAllocatorSample(CSampleAllocator* pAllocator, BYTE* pBuffer, long cbBuffer);
    // Deleted by its allocator only, never through an interface.
    virtual ~CAllocatorSample() = default;
    CAllocatorSample(const CAllocatorSample&) = delete;
    CAllocatorSample& operator=(const CAllocatorSample&) = delete;

    // IUnknown: counted here; the last Release returns the sample to its allocator.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    long STDMETHODCALLTYPE GetSize() override { return m_cbBuffer; }
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart,
                                      REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart,
                                      REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return m_bSyncPoint ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return m_bPreroll ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override;
    long STDMETHODCALLTYPE GetActualDataLength() override { return m_lActual; }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(long lLen) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override {
        return m_bDiscontinuity ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // For the allocator: a sample handed out afresh, with one reference and nothing set.
    void Reset();

private:
    CSampleAllocator* const m_pAllocator;  // not counted while free; see GetBuffer
    BYTE* const m_pBuffer;                 // not owned: the allocator's
    const long m_cbBuffer;
    std::atomic<ULONG> m_cRef{0};
    long m_lActual = 0;
    bool m_bStartValid = false, m_bStopValid = false, m_bMediaTimeValid = false;
    REFERENCE_TIME m_tStart = 0, m_tStop = 0;
    LONGLONG m_llMediaStart = 0, m_llMediaStop = 0;
    bool m_bSyncPoint = false, m_bPreroll = false, m_bDiscontinuity = false;
    CMediaType m_mt;  // the attached type; majortype GUID_NULL when none
};

class CSampleAllocator final : public IMemAllocator {
public:
    // A new allocator with one reference.
    static HRESULT Create(IMemAllocator** ppAllocator);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                            ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    // Wakes threads waiting in GetBuffer, which then fail; samples out stay valid.
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                        REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    // A sample's last Release comes here; a sample of another allocator is refused.
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

protected:
    // Deleted by its last Release.
    ~CSampleAllocator();

private:
    CSampleAllocator();
    CSampleAllocator(const CSampleAllocator&) = delete;
    CSampleAllocator& operator=(const CSampleAllocator&) = delete;
    HRESULT MakeBuffers();

    std::atomic<ULONG> m_cRef{1};
    CRITICAL_SECTION m_lock{};
    CONDITION_VARIABLE m_freed{};
    ALLOCATOR_PROPERTIES m_props{};
    bool m_bPropertiesSet = false;
    bool m_bCommitted = false;
    std::unique_ptr<BYTE[]> m_memory;
    std::vector<std::unique_ptr<CAllocatorSample>> m_samples;
    std::vector<CAllocatorSample*> m_free;
    long m_cOutstanding = 0;
};
