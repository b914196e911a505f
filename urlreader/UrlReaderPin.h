// The URL reader's output pin: IAsyncReader over the filter's RangeStream, for a pulling
// splitter. Requests queued with Request are read in WaitForNext on the caller's thread.
// Once the pin is disconnected every read fails at once until it connects again, so that a
// splitter tearing its reading thread down never waits on the network.
//
// Threads and locks: connection under the filter's m_csFilter; the IAsyncReader methods on
// any thread, under m_csQueue for the request queue only (never during a read).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "kit/BasePin.h"
#include "urlreader/ByteSource.h"

class CUrlReaderPin final : public CBasePin, public IAsyncReader {
public:
    // pStream and pmt are the filter's (its stream is set before the pin is shown).
    CUrlReaderPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr);

    KIT_DECLARE_PIN_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The stream and type to serve; neither changes once the pin can be connected.
    void SetStream(ByteSource* pStream, const CMediaType* pmt) {
        std::lock_guard<std::mutex> lock(m_csQueue);
        m_pStream = pStream;
        m_pmt = pmt;
    }

    // The open was cancelled (IAMOpenProgress::AbortOperation): every read ends at once, and
    // the pin takes no connection from then on, so a graph trying other splitters on it does
    // not wait on the network again.
    void Abort();

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;

    // IPin methods for input pins only.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return E_UNEXPECTED;
    }

    // IAsyncReader (BeginFlush and EndFlush are its own, not IPin's input-side ones).
    HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* pPreferred,
                                               ALLOCATOR_PROPERTIES* pProps,
                                               IMemAllocator** ppActual) override;
    HRESULT STDMETHODCALLTYPE Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
    // A request whose read failed still comes back with its sample and cookie, as the
    // interface's contract has it, so that the caller gets its buffer back: the one failure
    // that leaves an out pointer set. With no request done, both are null and 0.
    HRESULT STDMETHODCALLTYPE WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                                          DWORD_PTR* pdwUser) override;
    HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
    HRESULT STDMETHODCALLTYPE Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

protected:
    HRESULT CheckConnect(IPin* pPin) override;
    void BreakConnect() override;

private:
    struct PendingRequest {
        IMediaSample* pSample;  // not counted: the caller keeps its reference until it is back
        DWORD_PTR dwUser;
    };

    // Reads the sample's byte range (its times / 10,000,000) into it and sets its length.
    HRESULT ReadSample(IMediaSample* pSample,
                       std::optional<ByteSource::Clock::time_point> deadline);
    // Reads [position, position + size) into pBuffer: S_OK, S_FALSE when short, or a failure.
    HRESULT Read(LONGLONG position, std::size_t size, BYTE* pBuffer,
                 std::optional<ByteSource::Clock::time_point> deadline, std::size_t* copied);

    ByteSource* m_pStream = nullptr;    // not owned: the filter's, alive as long as the pin
    const CMediaType* m_pmt = nullptr;  // not owned: the filter's
    std::mutex m_csQueue;
    std::condition_variable m_queueCv;
    std::deque<PendingRequest> m_queue;
    bool m_bFlushing = false;
    bool m_bAborted = false;                // under m_csQueue
    std::atomic<bool> m_bEstimated{false};  // Length has answered with an estimate
    std::atomic<int> m_pastEnd{0};          // reads wholly past the end so far
};
