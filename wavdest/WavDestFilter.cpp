#include "wavdest/WavDestFilter.h"

#include <cstring>
#include <new>
#include <utility>

#include "kit/SampleCopy.h"
#include "kit/TransformPins.h"
#include "wavdest/SampleAllocator.h"

using Microsoft::WRL::ComPtr;

namespace {

// Output buffers when the input's allocator gives no size to follow: a few tenths of a
// second of CD audio, so that a sample rarely needs more than one.
constexpr long kDefaultBufferSize = 64 * 1024;
constexpr long kBufferCount = 2;

// The format of an input type, checked; nullopt when it is not one this filter writes.
std::optional<wav::WaveFormat> InputFormat(const AM_MEDIA_TYPE& mt) {
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat)
        return std::nullopt;
    wav::WaveFormat format;
    if (wav::CheckWaveFormat(mt.pbFormat, mt.cbFormat, &format) != wav::FormatCheck::Ok)
        return std::nullopt;
    // The subtype must say what the format block says.
    const GUID& expected =
        format.kind == wav::SampleKind::Float ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    if (mt.subtype != expected)
        return std::nullopt;
    return format;
}

void Report(const char* text) { OutputDebugStringA(text); }

// The output pin with buffers of this filter's own allocator when the downstream pin has
// none to offer (the File Writer has none), instead of the platform's memory allocator.
class CWavDestOutputPin final : public CTransformOutputPin {
public:
    using CTransformOutputPin::CTransformOutputPin;

protected:
    HRESULT DecideAllocator(IMemInputPin* pPin, ComPtr<IMemAllocator>* ppAlloc) override {
        // The downstream pin's own allocator first, as any output pin of the kit does.
        ComPtr<IMemAllocator> allocator;
        if (SUCCEEDED(pPin->GetAllocator(allocator.GetAddressOf())) && allocator &&
            SUCCEEDED(OfferAllocator(pPin, allocator.Get()))) {
            *ppAlloc = std::move(allocator);
            return S_OK;
        }
        allocator.Reset();
        if (FAILED(CSampleAllocator::Create(allocator.GetAddressOf())) ||
            FAILED(OfferAllocator(pPin, allocator.Get())))
            return CTransformOutputPin::DecideAllocator(pPin, ppAlloc);  // the platform's
        *ppAlloc = std::move(allocator);
        return S_OK;
    }
};

}  // namespace

CUnknown* CWavDestFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
    CWavDestFilter* pFilter = new (std::nothrow) CWavDestFilter(pUnkOuter);
    if (!pFilter && phr)
        *phr = E_OUTOFMEMORY;
    return pFilter;
}

CWavDestFilter::CWavDestFilter(IUnknown* pUnkOuter)
    : CTransformFilter(L"WAV Dest", pUnkOuter, CLSID_WavDest) {}

CTransformOutputPin* CWavDestFilter::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow) CWavDestOutputPin(L"WAV Dest output pin", this, phr, L"Out");
}

HRESULT CWavDestFilter::CheckInputType(const CMediaType* mtIn) {
    if (!mtIn)
        return E_POINTER;
    return InputFormat(*mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWavDestFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
    if (!mtIn || !mtOut)
        return E_POINTER;
    if (!InputFormat(*mtIn))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Any stream subtype: the bytes are a WAV file whatever a writer calls them.
    return mtOut->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWavDestFilter::GetMediaType(int position, CMediaType* pMediaType) {
    if (!pMediaType)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    pMediaType->Reset();
    pMediaType->majortype = MEDIATYPE_Stream;
    pMediaType->subtype = MEDIASUBTYPE_WAVE;
    pMediaType->formattype = FORMAT_None;
    pMediaType->bFixedSizeSamples = FALSE;
    pMediaType->bTemporalCompression = FALSE;
    pMediaType->lSampleSize = 0;
    return S_OK;
}

HRESULT CWavDestFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
    if (!pAlloc || !pProps)
        return E_POINTER;
    // As large as the input's buffers, so that each input sample goes out in one piece.
    long size = kDefaultBufferSize;
    ALLOCATOR_PROPERTIES input{};
    IMemAllocator* pInputAllocator = m_pInput ? m_pInput->Allocator() : nullptr;
    if (pInputAllocator && SUCCEEDED(pInputAllocator->GetProperties(&input)) && input.cbBuffer > 0)
        size = input.cbBuffer;
    ALLOCATOR_PROPERTIES wanted = *pProps;
    if (wanted.cbBuffer < size)
        wanted.cbBuffer = size;
    if (wanted.cbBuffer < static_cast<long>(wav::kMaxHeaderSize))
        wanted.cbBuffer = static_cast<long>(wav::kMaxHeaderSize);
    if (wanted.cBuffers < kBufferCount)
        wanted.cBuffers = kBufferCount;
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    // Any buffer count and size will do, as long as a header fits in one buffer.
    if (actual.cBuffers < 1 || actual.cbBuffer < static_cast<long>(wav::kMaxHeaderSize))
        return E_FAIL;
    return S_OK;
}

// The filter counts as stopped before a sample waiting for its time is let go (it holds the
// receive lock that stopping takes): what its release lets through, the rest of the stream
// and its end, meets a stopped filter and is refused. Let go any earlier, the end would reach
// the file writer, which the graph stops first: Wine's keeps that end and reports the stream
// complete as soon as the graph runs again, before anything of the new run is written.
void CWavDestFilter::ReleaseReceive() {
    m_pacer.Abort();
    m_pacer.Pause();
}

// The file writer downstream, paused before this filter, has just emptied its file: from a
// stop, the header of an empty WAV file goes at once, so that the file is a WAV file before
// the first sample, which waits for its time (all the while the graph is paused) and may not
// come at all before a stop. A writer that takes nothing yet gets the header with the first
// sample instead, as WriteHeader then leaves it unwritten.
HRESULT STDMETHODCALLTYPE CWavDestFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    const bool bFromStopped = IsStopped();
    m_pacer.Pause();
    const HRESULT hr = CTransformFilter::Pause();
    if (FAILED(hr) || !bFromStopped || !m_stream || !m_pOutput || !m_pOutput->IsConnected())
        return hr;
    CAutoLock receiving(&m_csReceive);
    static_cast<void>(WriteHeader(false));
    return hr;
}

HRESULT STDMETHODCALLTYPE CWavDestFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(&m_csFilter);
    HRESULT hr = CTransformFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    ComPtr<IReferenceClock> pClock;
    hr = GetSyncSource(pClock.GetAddressOf());
    if (FAILED(hr))
        return hr;
    m_pacer.Run(pClock.Get(), tStart);
    return S_OK;
}

HRESULT CWavDestFilter::StartStreaming() {
    m_pacer.Resume();
    m_stream.reset();
    m_bHeaderWritten = false;
    m_bEndSent = false;
    if (m_pInput && m_pInput->IsConnected()) {
        const std::optional<wav::WaveFormat> format = InputFormat(m_pInput->CurrentMediaType());
        if (!format)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_stream.emplace(*format);
    }
    return S_OK;
}

HRESULT CWavDestFilter::Write(uint64_t offset, const BYTE* pData, size_t n) {
    while (n > 0) {
        ComPtr<IMediaSample> pOut;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* pBuffer = nullptr;
        hr = pOut->GetPointer(&pBuffer);
        if (FAILED(hr))
            return hr;
        const long size = pOut->GetSize();
        if (size <= 0 || !pBuffer)
            return E_UNEXPECTED;
        const size_t chunk = n < static_cast<size_t>(size) ? n : static_cast<size_t>(size);
        std::memcpy(pBuffer, pData, chunk);
        hr = pOut->SetActualDataLength(static_cast<long>(chunk));
        if (FAILED(hr))
            return hr;
        // A file writer puts each sample at the byte offset that its times give.
        REFERENCE_TIME tStart = static_cast<REFERENCE_TIME>(offset);
        REFERENCE_TIME tStop = static_cast<REFERENCE_TIME>(offset + chunk);
        hr = pOut->SetTime(&tStart, &tStop);
        if (FAILED(hr))
            return hr;
        hr = m_pOutput->Deliver(pOut.Get());
        if (hr != S_OK)
            return hr;
        offset += chunk;
        pData += chunk;
        n -= chunk;
    }
    return S_OK;
}

HRESULT CWavDestFilter::WriteHeader(bool padded) {
    uint8_t header[wav::kMaxHeaderSize];
    const size_t size = m_stream->Header(padded, header);
    const HRESULT hr = Write(0, header, size);
    if (hr == S_OK) {
        m_bHeaderWritten = true;
        m_stream->HeaderWritten();
    }
    return hr;
}

HRESULT CWavDestFilter::Finish() {
    if (m_stream->NeedsPad()) {
        const BYTE pad = 0;
        const HRESULT hr = Write(m_stream->PadOffset(), &pad, 1);
        if (hr != S_OK)
            return hr;
    }
    return WriteHeader(true);
}

HRESULT CWavDestFilter::EndAtLimit() {
    Report(
        "WAV Dest: the WAV file has reached the 4 GiB that its header can state; the rest "
        "of the stream is not written\n");
    const HRESULT hr = Finish();
    m_bEndSent = true;
    const HRESULT hrEnd = m_pOutput->DeliverEndOfStream();
    return FAILED(hr) ? hr : hrEnd;
}

HRESULT CWavDestFilter::Receive(IMediaSample* pSample) {
    if (!m_pOutput || !m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (!m_stream)
        return VFW_E_WRONG_STATE;
    if (!IsMediaStreamSample(pSample))
        return S_OK;  // nothing of another stream belongs in the file
    // The file is complete: no more samples, please.
    if (m_stream->Full())
        return S_FALSE;
    BYTE* pData = nullptr;
    HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr))
        return hr;
    const long length = pSample->GetActualDataLength();
    if (length < 0 || length > pSample->GetSize() || (length > 0 && !pData))
        return E_INVALIDARG;
    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tStop = 0;
    if (SUCCEEDED(pSample->GetTime(&tStart, &tStop)) && m_pacer.WaitFor(tStart) != S_OK)
        return S_FALSE;  // stopped or flushed while it waited
    if (!m_bHeaderWritten) {
        hr = WriteHeader(false);
        if (hr != S_OK)
            return hr;
    }
    const size_t n = m_stream->Room(static_cast<size_t>(length));
    // Data first, then the header that counts it.
    hr = Write(m_stream->NextDataOffset(), pData, n);
    if (hr != S_OK)
        return hr;
    m_stream->Advance(n);
    // A graph on a clock streams in real time, and every sample's data is followed by the
    // header that counts it. A graph without one runs as fast as it can, where a header per
    // sample would double the writes: there the header follows each second of sound, and the
    // end of the stream.
    if (m_pacer.Paced() || m_stream->Unstated() >= m_stream->Format().avgBytesPerSec) {
        hr = WriteHeader(false);
        if (hr != S_OK)
            return hr;
    }
    if (!m_stream->Full())
        return S_OK;
    hr = EndAtLimit();
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CWavDestFilter::EndOfStream() {
    if (m_bEndSent)
        return S_OK;
    if (m_stream && m_pOutput && m_pOutput->IsConnected()) {
        // Without data a file still gets its header: an empty WAV file.
        const HRESULT hr = Finish();
        if (FAILED(hr))
            return hr;
    }
    m_bEndSent = true;
    return CTransformFilter::EndOfStream();
}

HRESULT CWavDestFilter::BeginFlush() {
    m_pacer.Abort();  // a sample waiting for its time is dropped
    return CTransformFilter::BeginFlush();
}

// After a seek the stream goes on where it was in the file, and a new end goes downstream.
HRESULT CWavDestFilter::EndFlush() {
    m_bEndSent = false;
    m_pacer.Resume();
    return CTransformFilter::EndFlush();
}
