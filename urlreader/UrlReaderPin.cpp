#include "urlreader/UrlReaderPin.h"

#include <cstring>

#include "kit/BaseFilter.h"

using Microsoft::WRL::ComPtr;

namespace {

// A sample with times 20,000,000 to 50,000,000 asks for the bytes from offset 2 up to, not
// including, 5: three bytes.
constexpr LONGLONG kUnits = 10000000;  // sample times per byte offset

// Flushing maps to the same code WaitForNext and Request return for a flush themselves, so the
// caller sees one answer whichever notices it first.
HRESULT ResultOf(ReadStatus status) {
    switch (status) {
    case ReadStatus::Ok:
        return S_OK;
    case ReadStatus::TimedOut:
        return VFW_E_TIMEOUT;
    case ReadStatus::Flushing:
        return VFW_E_WRONG_STATE;
    case ReadStatus::Detached:
        return VFW_E_NOT_CONNECTED;
    case ReadStatus::Cancelled:
        return E_ABORT;
    case ReadStatus::Failed:
        break;
    }
    return E_FAIL;
}

}  // namespace

CUrlReaderPin::CUrlReaderPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBasePin(L"URL Reader output pin", pFilter, pLock, phr, L"Output", PINDIR_OUTPUT) {}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IAsyncReader)
        return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Before SetStream every type is refused. Afterwards a peer may name the loaded subtype, or
// GUID_NULL for plain bytes.
HRESULT CUrlReaderPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt || !m_pmt || pmt->majortype != MEDIATYPE_Stream)
        return S_FALSE;
    return pmt->subtype == m_pmt->subtype || pmt->subtype == GUID_NULL ? S_OK : S_FALSE;
}

// The loaded type first, then the plain byte stream when the loaded type names a subtype.
HRESULT CUrlReaderPin::GetMediaType(int position, CMediaType* pmt) {
    if (position < 0)
        return E_INVALIDARG;
    // With a loaded subtype, positions 0 and 1 are valid; with GUID_NULL only 0 is, as position 1
    // would offer the same type twice.
    if (!m_pmt || position > 1 || (position == 1 && m_pmt->subtype == GUID_NULL))
        return VFW_S_NO_MORE_ITEMS;
    HRESULT hr = pmt->Set(*m_pmt);
    if (SUCCEEDED(hr) && position == 1)
        pmt->subtype = GUID_NULL;
    return hr;
}

HRESULT CUrlReaderPin::CheckConnect(IPin* pPin) {
    const HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    if (!m_pStream)
        return VFW_E_NO_TYPES;
    std::lock_guard<std::mutex> lock(m_csQueue);
    if (m_bAborted)
        return E_ABORT;
    // The peer may read while it takes the connection, before CompleteConnect.
    m_pStream->Attach();
    return S_OK;
}

void CUrlReaderPin::Abort() {
    std::lock_guard<std::mutex> lock(m_csQueue);
    m_bAborted = true;
    if (m_pStream)
        m_pStream->Detach();
    m_queueCv.notify_all();
}

void CUrlReaderPin::BreakConnect() {
    if (!IsConnected() || !m_pStream)
        return;
    // Detaching comes before taking m_csQueue, so reads are refused before the queue is emptied.
    // Clearing releases no samples, since the queue holds no references.
    m_pStream->Detach();
    std::lock_guard<std::mutex> lock(m_csQueue);
    m_queue.clear();
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::RequestAllocator(IMemAllocator* pPreferred,
                                                          ALLOCATOR_PROPERTIES* pProps,
                                                          IMemAllocator** ppActual) {
    if (!pProps || !ppActual)
        return E_POINTER;
    *ppActual = nullptr;
    ALLOCATOR_PROPERTIES wanted = *pProps;
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;  // reads land at any address
    auto offer = [&](IMemAllocator* pAlloc) {
        ALLOCATOR_PROPERTIES actual;
        const HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
        if (SUCCEEDED(hr)) {
            // This reference is the caller's. For the allocator created below, the ComPtr drops
            // its own on return, and this one keeps the object alive.
            pAlloc->AddRef();
            *ppActual = pAlloc;
        }
        return hr;
    };
    if (pPreferred && SUCCEEDED(offer(pPreferred)))
        return S_OK;
    ComPtr<IMemAllocator> pAlloc;
    HRESULT hr =
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                         reinterpret_cast<void**>(pAlloc.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    return offer(pAlloc.Get());
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
    if (!pSample)
        return E_POINTER;
    if (!m_pStream)
        return E_UNEXPECTED;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    if (FAILED(pSample->GetTime(&tStart, &tStop)))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (tStart < 0 || tStop < tStart || (tStop - tStart) / kUnits > pSample->GetSize())
        return E_INVALIDARG;
    const std::optional<std::uint64_t> length = m_pStream->Length();
    if (length && static_cast<std::uint64_t>(tStart / kUnits) >= *length)
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    std::lock_guard<std::mutex> lock(m_csQueue);
    if (m_bFlushing)
        return VFW_E_WRONG_STATE;
    m_queue.push_back({pSample, dwUser});
    m_queueCv.notify_all();
    return S_OK;
}

// A read that runs out of time goes back to the front of the queue, to be finished by the
// next call (the bytes that came meanwhile stay in the cache).
HRESULT STDMETHODCALLTYPE CUrlReaderPin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                                                     DWORD_PTR* pdwUser) {
    if (!ppSample || !pdwUser)
        return E_POINTER;
    *ppSample = nullptr;
    *pdwUser = 0;
    std::optional<ByteSource::Clock::time_point> deadline;
    if (dwTimeout != INFINITE)
        deadline = ByteSource::Clock::now() + std::chrono::milliseconds(dwTimeout);
    std::unique_lock<std::mutex> lock(m_csQueue);
    auto ready = [&] { return m_bFlushing || !m_queue.empty(); };
    if (deadline)
        m_queueCv.wait_until(lock, *deadline, ready);
    else
        m_queueCv.wait(lock, ready);
    if (m_queue.empty())
        return m_bFlushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
    const PendingRequest request = m_queue.front();
    m_queue.pop_front();
    HRESULT hr = VFW_E_WRONG_STATE;
    if (!m_bFlushing) {
        lock.unlock();
        hr = ReadSample(request.pSample, deadline);
        lock.lock();
        if (hr == VFW_E_TIMEOUT) {
            m_queue.push_front(request);
            return hr;
        }
    }
    *ppSample = request.pSample;
    *pdwUser = request.dwUser;
    return hr;
}

HRESULT CUrlReaderPin::ReadSample(IMediaSample* pSample,
                                  std::optional<ByteSource::Clock::time_point> deadline) {
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    if (FAILED(pSample->GetTime(&tStart, &tStop)))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (tStart < 0 || tStop < tStart)
        return E_INVALIDARG;
    const LONGLONG position = tStart / kUnits;
    const LONGLONG length = tStop / kUnits - position;
    BYTE* pBuffer = nullptr;
    HRESULT hr = pSample->GetPointer(&pBuffer);
    if (FAILED(hr))
        return hr;
    if (length > pSample->GetSize())
        return E_INVALIDARG;
    std::size_t copied = 0;
    hr = Read(position, static_cast<std::size_t>(length), pBuffer, deadline, &copied);
    if (FAILED(hr))
        return hr;
    pSample->SetActualDataLength(static_cast<long>(copied));
    if (hr == S_OK)
        return S_OK;
    // The end of the stream: the times say what the sample holds.
    REFERENCE_TIME tEnd = (position + static_cast<LONGLONG>(copied)) * kUnits;
    pSample->SetTime(&tStart, &tEnd);
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::SyncReadAligned(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    if (!m_pStream)
        return E_UNEXPECTED;
    return ReadSample(pSample, std::nullopt);
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::SyncRead(LONGLONG llPosition, LONG lLength,
                                                  BYTE* pBuffer) {
    if (!pBuffer && lLength > 0)
        return E_POINTER;
    if (llPosition < 0 || lLength < 0)
        return E_INVALIDARG;
    if (!m_pStream)
        return E_UNEXPECTED;
    std::size_t copied = 0;
    return Read(llPosition, static_cast<std::size_t>(lLength), pBuffer, std::nullopt, &copied);
}

// A short read is the stream's end: the rest of the buffer is zeroed, so that no splitter
// takes what an earlier read left there for bytes of the stream (the platform's takes the
// whole buffer whatever the result). A read wholly past the end of a stream whose length
// was given as an estimate fails: the platform's splitter reads on to the length it was
// given, and only a failed read ends its stream.
HRESULT CUrlReaderPin::Read(LONGLONG position, std::size_t size, BYTE* pBuffer,
                            std::optional<ByteSource::Clock::time_point> deadline,
                            std::size_t* copied) {
    const HRESULT hr = ResultOf(
        m_pStream->Read(static_cast<std::uint64_t>(position), size, pBuffer, copied, deadline));
    if (FAILED(hr) || *copied == size || !pBuffer)
        return hr;
    std::memset(pBuffer + *copied, 0, size - *copied);
    if (*copied == 0 && m_bEstimated && m_pastEnd++ > 0)
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
    if (!pTotal || !pAvailable)
        return E_POINTER;
    if (!m_pStream)
        return E_UNEXPECTED;
    // Every byte can be had: with ranges at once, without them by reading on to it.
    if (const std::optional<std::uint64_t> length = m_pStream->Length()) {
        *pTotal = static_cast<LONGLONG>(*length);
        *pAvailable = *pTotal;
        return S_OK;
    }
    // A stream without a length may go on for ever, and the platform's splitter reads no
    // further than the length it took when it connected: the estimate is as far as any
    // stream goes, unless the stream knows better. The bytes come in order; the end of the
    // body is the end of the stream.
    m_bEstimated = true;
    *pTotal = static_cast<LONGLONG>(m_pStream->LengthEstimate().value_or(kMaxStreamLength));
    *pAvailable = static_cast<LONGLONG>(m_pStream->Available());
    return VFW_S_ESTIMATED;
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::BeginFlush() {
    if (!m_pStream)
        return E_UNEXPECTED;
    {
        // The flag goes up first, so a woken WaitForNext starts no new read; the stream is then
        // told, for a read already under way. Queued requests stay for WaitForNext to return.
        std::lock_guard<std::mutex> lock(m_csQueue);
        m_bFlushing = true;
        m_queueCv.notify_all();
    }
    m_pStream->BeginFlush();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CUrlReaderPin::EndFlush() {
    if (!m_pStream)
        return E_UNEXPECTED;
    // The reverse order of BeginFlush: the stream leaves its flush before Request accepts samples
    // again, or a new request could be read against a stream still flushing.
    m_pStream->EndFlush();
    std::lock_guard<std::mutex> lock(m_csQueue);
    m_bFlushing = false;
    return S_OK;
}
