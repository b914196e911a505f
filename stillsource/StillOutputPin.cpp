#include "stillsource/StillOutputPin.h"

#include <wrl/client.h>

#include <cstddef>

#include "filter/VideoInfoBlock.h"
#include "stillsource/GifAnimation.h"
#include "stillsource/PictureAllocator.h"
#include "stillsource/PictureRows.h"
#include "stillsource/StillSourceFilter.h"

using Microsoft::WRL::ComPtr;

namespace {

// A still frame's time stamps: it starts the stream and lasts the least time there is, since
// the media's length is 0.
constexpr REFERENCE_TIME kFrameStart = 0;
constexpr REFERENCE_TIME kFrameStop = 1;

// Buffers for an animation: one the renderer shows, one waiting for its time, one being drawn.
constexpr long kAnimationBuffers = 3;

int BitsPerPixel(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB32)
        return 32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return 24;
    return 0;
}

// Bytes of the picture as one frame at bitsPerPixel; within the picture bounds, at most
// 256 MiB, so it fits the 32-bit fields it goes into.
size_t FrameBytes(const StillPicture& picture, int bitsPerPixel) {
    const size_t stride = FrameStride(picture.width, bitsPerPixel);
    return stride * picture.height;
}

// The connection's frame header; null for a type that is not a VIDEOINFOHEADER one.
const BITMAPINFOHEADER* FrameHeader(const AM_MEDIA_TYPE& mt) {
    static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == kVideoInfoBitmapOffset &&
                      sizeof(VIDEOINFOHEADER) == kVideoInfoHeaderBytes,
                  "VIDEOINFOHEADER layout");
    if (mt.formattype != FORMAT_VideoInfo)
        return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(
        VideoInfoBitmapHeader(mt.pbFormat, mt.cbFormat));
}

// A stream time at rate: the time the renderer waits for, from the segment's start.
REFERENCE_TIME AtRate(LONGLONG position, LONGLONG segmentStart, double rate) {
    return static_cast<REFERENCE_TIME>(static_cast<double>(position - segmentStart) / rate);
}

// COM for a delivery thread, which calls the Imaging Component.
struct ThreadCom {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~ThreadCom() {
        if (SUCCEEDED(hr))
            CoUninitialize();
    }
};

}  // namespace

CStillOutputPin::CStillOutputPin(CStillSourceFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"Still picture output", pFilter, pLock, phr, L"Output"), m_pStill(pFilter) {}

// The filter stops before it is destroyed (the graph stops it on release), so no delivery
// can be left; waiting here only guards a filter released while streaming.
CStillOutputPin::~CStillOutputPin() { EndDelivery(); }

HRESULT STDMETHODCALLTYPE CStillOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CStillOutputPin::CheckMediaType(const CMediaType* pmt) {
    const StillPicture& picture = m_pStill->Picture();
    if (!pmt || picture.IsEmpty())
        return E_INVALIDARG;
    const int bits = BitsPerPixel(pmt->subtype);
    const BITMAPINFOHEADER* header = FrameHeader(*pmt);
    if (pmt->majortype != MEDIATYPE_Video || bits == 0 || !header)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Either row order, but no stride or size other than the picture's own.
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (header->biCompression != BI_RGB || header->biBitCount != bits ||
        header->biWidth != static_cast<LONG>(picture.width) ||
        height != static_cast<LONG>(picture.height))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CStillOutputPin::GetMediaType(int position, CMediaType* pmt) {
    if (!pmt)
        return E_POINTER;
    const StillPicture& picture = m_pStill->Picture();
    if (position < 0)
        return E_INVALIDARG;
    if (position > 1 || picture.IsEmpty())
        return VFW_S_NO_MORE_ITEMS;
    const int bits = position == 0 ? 32 : 24;
    VIDEOINFOHEADER vih = {};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = static_cast<LONG>(picture.width);
    vih.bmiHeader.biHeight = static_cast<LONG>(picture.height);  // bottom-up
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = static_cast<WORD>(bits);
    vih.bmiHeader.biCompression = BI_RGB;
    vih.bmiHeader.biSizeImage = static_cast<DWORD>(FrameBytes(picture, bits));
    if (picture.animation)
        vih.AvgTimePerFrame = picture.animation->Timeline().PlayLength() /
                              static_cast<LONGLONG>(picture.animation->Timeline().FrameCount());
    pmt->Reset();
    const HRESULT hr = pmt->SetFormat(&vih, sizeof vih);
    if (FAILED(hr))
        return hr;
    pmt->majortype = MEDIATYPE_Video;
    pmt->subtype = bits == 32 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24;
    pmt->formattype = FORMAT_VideoInfo;
    pmt->bFixedSizeSamples = TRUE;
    pmt->bTemporalCompression = FALSE;
    pmt->lSampleSize = vih.bmiHeader.biSizeImage;
    return S_OK;
}

HRESULT CStillOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) {
    if (!pAlloc || !pProps)
        return E_POINTER;
    const BITMAPINFOHEADER* header = FrameHeader(CurrentMediaType());
    if (!header)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const LONG frameBytes = static_cast<LONG>(header->biSizeImage);
    const LONG buffers = m_pStill->Picture().animation ? kAnimationBuffers : 1;
    ALLOCATOR_PROPERTIES wanted = *pProps;
    if (wanted.cBuffers < buffers)
        wanted.cBuffers = buffers;
    if (wanted.cbBuffer < frameBytes)
        wanted.cbBuffer = frameBytes;
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cbBuffer < frameBytes || actual.cBuffers < 1)
        return E_FAIL;
    return S_OK;
}

HRESULT CStillOutputPin::DecideAllocator(IMemInputPin* pPin, ComPtr<IMemAllocator>* ppAlloc) {
    const StillPicture& picture = m_pStill->Picture();
    const CMediaType& mt = CurrentMediaType();
    const BITMAPINFOHEADER* header = FrameHeader(mt);
    if (!picture.animation && header && BitsPerPixel(mt.subtype) == 24 && header->biHeight > 0) {
        ComPtr<IMemAllocator> own;
        const long size = static_cast<long>(FrameBytes(picture, 24));
        ALLOCATOR_PROPERTIES wanted = {1, size, 1, 0};
        ALLOCATOR_PROPERTIES actual = {};
        // Read-only: a filter downstream that changes frames copies this one first.
        if (SUCCEEDED(CreatePictureAllocator(picture.pixels, size, &own)) &&
            SUCCEEDED(own->SetProperties(&wanted, &actual)) &&
            SUCCEEDED(pPin->NotifyAllocator(own.Get(), TRUE))) {
            *ppAlloc = std::move(own);
            return S_OK;
        }
    }
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

HRESULT CStillOutputPin::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    m_bActive = true;
    hr = StartDelivery();
    if (FAILED(hr))
        m_bActive = false;
    return hr;
}

// The downstream filters stop before this one, so a delivery blocked in their Receive has
// returned, and one still asking for a buffer finds the allocator decommitted.
HRESULT CStillOutputPin::Inactive() {
    m_bActive = false;
    m_bStopDelivery = true;
    const HRESULT hr = CBaseOutputPin::Inactive();
    EndDelivery();
    return hr;
}

void CStillOutputPin::ResetPositions() {
    CAutoLock lock(&m_csPositions);
    m_llStart = 0;
    m_llStop = Duration();
    m_llShown = 0;
}

LONGLONG CStillOutputPin::Duration() const {
    const StillPicture& picture = m_pStill->Picture();
    return picture.animation ? picture.animation->Timeline().Duration() : 0;
}

HRESULT CStillOutputPin::StartDelivery() {
    EndDelivery();
    m_bStopDelivery = false;
    {
        CAutoLock lock(&m_csPositions);
        m_dDeliveryRate = m_dRate;
        m_llDeliveryStart = m_llStart;
        m_llDeliveryStop = m_llStop;
        m_llShown = m_llStart;
    }
    m_hDelivery = CreateThread(nullptr, 0, &CStillOutputPin::DeliveryThread, this, 0, nullptr);
    if (!m_hDelivery)
        return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
}

void CStillOutputPin::EndDelivery() {
    if (!m_hDelivery)
        return;
    m_bStopDelivery = true;
    WaitForSingleObject(m_hDelivery, INFINITE);
    CloseHandle(m_hDelivery);
    m_hDelivery = nullptr;
}

HRESULT CStillOutputPin::Restart() {
    if (!m_bActive)
        return S_OK;
    // A paused renderer holds the frame in its Receive until it runs or flushes.
    m_bStopDelivery = true;
    HRESULT hr = DeliverBeginFlush();
    EndDelivery();
    const HRESULT hrEnd = DeliverEndFlush();
    if (SUCCEEDED(hr))
        hr = hrEnd;
    if (FAILED(hr))
        return hr;
    return StartDelivery();
}

DWORD WINAPI CStillOutputPin::DeliveryThread(void* pParam) {
    auto* pin = static_cast<CStillOutputPin*>(pParam);
    if (pin->m_pStill->Picture().animation)
        pin->DeliverAnimation();
    else
        pin->DeliverStill();
    return 0;
}

void CStillOutputPin::DeliverStill() {
    HRESULT hr = DeliverNewSegment(kFrameStart, kFrameStop, m_dDeliveryRate);
    if (FAILED(hr))
        return;
    ComPtr<IMediaSample> pSample;
    // Fails once the filter stops (the allocator is decommitted): nothing more to send.
    hr = GetDeliveryBuffer(pSample.GetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return;
    hr = FillStill(pSample.Get());
    // A frame that cannot be made is an error of ours. One that downstream refuses (it is
    // flushing, stopping, or failed and said so itself) is simply gone.
    if (FAILED(hr))
        m_pStill->NotifyEvent(EC_ERRORABORT, hr, 0);
    else
        Deliver(pSample.Get());
    pSample.Reset();
    DeliverEndOfStream();
}

HRESULT CStillOutputPin::FillStill(IMediaSample* pSample) {
    const CMediaType& mt = CurrentMediaType();
    const BITMAPINFOHEADER* header = FrameHeader(mt);
    const StillPicture& picture = m_pStill->Picture();
    if (!header || picture.IsEmpty())
        return VFW_E_NOT_CONNECTED;
    BYTE* data = nullptr;
    HRESULT hr = pSample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long size = pSample->GetSize();
    const int bits = BitsPerPixel(mt.subtype);
    // The picture's own sample holds the picture already.
    if (data != picture.pixels.get() &&
        (size <= 0 || !CopyPictureToFrame(picture.pixels.get(), picture.width, picture.height, data,
                                          static_cast<size_t>(size), bits, header->biHeight > 0)))
        return VFW_E_BUFFER_OVERFLOW;
    const long frameBytes = static_cast<long>(FrameBytes(picture, bits));
    hr = pSample->SetActualDataLength(frameBytes);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = kFrameStart;
    REFERENCE_TIME stop = kFrameStop;
    hr = pSample->SetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    hr = pSample->SetSyncPoint(TRUE);
    if (FAILED(hr))
        return hr;
    return pSample->SetDiscontinuity(TRUE);
}

// From the frame shown at the start position, each frame at its time until the stop position
// or the animation's end; a frame starts no earlier than the segment.
void CStillOutputPin::DeliverAnimation() {
    const ThreadCom com;
    if (FAILED(com.hr) && com.hr != RPC_E_CHANGED_MODE) {
        m_pStill->NotifyEvent(EC_ERRORABORT, com.hr, 0);
        return;
    }
    AnimatedPicture& animation = *m_pStill->Picture().animation;
    const AnimationTimeline& timeline = animation.Timeline();
    const LONGLONG start = m_llDeliveryStart;
    const LONGLONG stop = timeline.Forever() ? -1 : m_llDeliveryStop;
    const double rate = m_dDeliveryRate;
    if (FAILED(DeliverNewSegment(start, stop < 0 ? timeline.Duration() : stop, rate)))
        return;
    AnimationTimeline::Shown shown = timeline.At(start);
    bool first = true;
    while (!m_bStopDelivery) {
        HRESULT hr = animation.ShowFrame(shown.frame);
        if (FAILED(hr)) {
            m_pStill->NotifyEvent(EC_ERRORABORT, hr, 0);
            break;
        }
        ComPtr<IMediaSample> pSample;
        if (FAILED(GetDeliveryBuffer(pSample.GetAddressOf(), nullptr, nullptr, 0)))
            return;  // stopped
        REFERENCE_TIME from = AtRate(shown.start > start ? shown.start : start, start, rate);
        REFERENCE_TIME to = AtRate(stop >= 0 && shown.stop > stop ? stop : shown.stop, start, rate);
        if (to <= from)
            to = from + 1;  // the last frame at the end lasts the least there is
        hr = FillAnimationFrame(pSample.Get());
        if (SUCCEEDED(hr))
            hr = pSample->SetTime(&from, &to);
        if (SUCCEEDED(hr))
            hr = pSample->SetDiscontinuity(first ? TRUE : FALSE);
        if (FAILED(hr)) {
            m_pStill->NotifyEvent(EC_ERRORABORT, hr, 0);
            break;
        }
        m_llShown = shown.start > start ? shown.start : start;
        // Anything but S_OK: downstream is flushing, stopping or wants no more.
        if (Deliver(pSample.Get()) != S_OK)
            break;
        first = false;
        AnimationTimeline::Shown next = {};
        if (!timeline.Next(shown, &next) || (stop >= 0 && next.start >= stop))
            break;
        shown = next;
    }
    if (!m_bStopDelivery)
        DeliverEndOfStream();
}

HRESULT CStillOutputPin::FillAnimationFrame(IMediaSample* pSample) {
    const CMediaType& mt = CurrentMediaType();
    const BITMAPINFOHEADER* header = FrameHeader(mt);
    if (!header)
        return VFW_E_NOT_CONNECTED;
    BYTE* data = nullptr;
    HRESULT hr = pSample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    const long size = pSample->GetSize();
    const int bits = BitsPerPixel(mt.subtype);
    const GifCanvas& canvas = m_pStill->Picture().animation->Canvas();
    if (size <= 0 || !CanvasToFrame(canvas.Pixels(), canvas.Width(), canvas.Height(), data,
                                    static_cast<size_t>(size), bits, header->biHeight > 0))
        return VFW_E_BUFFER_OVERFLOW;
    hr = pSample->SetActualDataLength(static_cast<long>(FrameBytes(m_pStill->Picture(), bits)));
    if (FAILED(hr))
        return hr;
    return pSample->SetSyncPoint(TRUE);
}
