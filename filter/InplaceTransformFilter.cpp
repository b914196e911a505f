/*
 * Takes uncompressed RGB video and mirrors each frame inside its own sample buffer. The
 * constructor makes the output pin and then the input pin, both reporting through one shared
 * status. CheckInputType decides which types may connect, and Transform later reads the input
 * pin's agreed type to learn the frame's geometry. The row work is left to MirrorFrameOfFormat,
 * which gets the format block and the sample's bytes with their lengths.
 */
#include "filter/InplaceTransformFilter.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>

#include <uuids.h>

#include "filter/VideoInfoBlock.h"

static_assert(sizeof(VIDEOINFOHEADER) == kVideoInfoHeaderBytes &&
                  offsetof(VIDEOINFOHEADER, bmiHeader) == kVideoInfoBitmapOffset &&
                  sizeof(BITMAPINFOHEADER) == kVideoInfoBitmapBytes,
              "the platform-free reading of the format block matches the platform's layout");

namespace {

// A pin is kept only when its construction left a success status.
template <class Pin>
Pin* KeepPin(Pin* pin, HRESULT* phr) {
    if (!pin) {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    // The status is shared, so a failure from an earlier pin also lands here, even if this pin's
    // own construction went well.
    if (FAILED(*phr)) {
        delete pin;
        return nullptr;
    }
    return pin;
}

}  // namespace

CInplaceTransformFilter::CInplaceTransformFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CTransInPlaceFilter(L"CInplaceTransformFilter", pUnkOuter, GUID_NULL, phr, true) {
    CAutoLock lock(&m_csFilter);
    if (!phr || FAILED(*phr))
        return;
    // The output pin first; a failure it leaves in the status discards the input pin too.
    m_pOutput = KeepPin(new (std::nothrow) CInplaceTransformOutputPin(phr, this, L"Out"), phr);
    m_pInput = KeepPin(new (std::nothrow) CInplaceTransformInputPin(phr, this, L"In"), phr);
}

CInplaceTransformFilter::~CInplaceTransformFilter() = default;

HRESULT CInplaceTransformFilter::CheckInputType(const CMediaType* mtIn) {
    if (!mtIn)
        return E_POINTER;
    // The frame leaves in the buffer and layout it came in, so a connected output fixes the type:
    // an RGB24 output refuses RGB32 input, although the list below has both.
    if (m_pOutput && m_pOutput->IsConnected())
        return *mtIn == m_pOutput->CurrentMediaType() ? S_OK : E_FAIL;
    if (mtIn->majortype != MEDIATYPE_Video)
        return E_FAIL;
    static const GUID* const kSubtypes[] = {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,
                                            &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565,
                                            &MEDIASUBTYPE_RGB8};
    const bool listed = std::any_of(std::begin(kSubtypes), std::end(kSubtypes),
                                    [&](const GUID* subtype) { return mtIn->subtype == *subtype; });
    if (!listed)
        return E_FAIL;
    // Transform reads the block as a VIDEOINFOHEADER, so RGB video described by another format
    // structure is refused here.
    if (mtIn->formattype != FORMAT_VideoInfo)
        return E_INVALIDARG;
    return S_OK;
}

// The geometry comes from the input connection alone; the sample's size bounds the rows
// touched, and a format block too short to hold a VIDEOINFOHEADER leaves the frame alone.
HRESULT CInplaceTransformFilter::Transform(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    BYTE* data = nullptr;
    const HRESULT hr = pSample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    // Success without any work passes the frame on unmirrored instead of failing the stream.
    if (!m_pInput || !data)
        return S_OK;
    const CMediaType& mt = m_pInput->CurrentMediaType();
    if (mt.formattype != FORMAT_VideoInfo)
        return S_OK;
    // The smaller of capacity and filled length: a 1000-byte buffer holding 600 bytes of picture
    // gives 600, so stale bytes past the data are not mirrored.
    const long bytes = std::min(pSample->GetSize(), pSample->GetActualDataLength());
    // Must come before the cast to size_t, which would turn a negative length into a huge bound.
    if (bytes <= 0)
        return S_OK;
    MirrorFrameOfFormat(mt.pbFormat, mt.cbFormat, data, static_cast<size_t>(bytes));
    return S_OK;
}

CInplaceTransformInputPin::CInplaceTransformInputPin(HRESULT* phr, CInplaceTransformFilter* pFilter,
                                                     LPCWSTR pName)
    : CTransInPlaceInputPin(L"CInplaceTransformFilter", pFilter, phr, pName) {}

CInplaceTransformInputPin::~CInplaceTransformInputPin() = default;

CInplaceTransformOutputPin::CInplaceTransformOutputPin(HRESULT* phr,
                                                       CInplaceTransformFilter* pFilter,
                                                       LPCWSTR pName)
    : CTransInPlaceOutputPin(L"CInplaceTransformOutputPin", pFilter, phr, pName) {}

CInplaceTransformOutputPin::~CInplaceTransformOutputPin() = default;
