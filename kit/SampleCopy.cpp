/*
 * Reads a sample's stream id and copies its properties and bytes to another sample. The two
 * copying functions are independent: CopySampleProperties moves timing and flags, CopySampleData
 * moves the payload and sets its length. Both stop at the first failure, which can leave the
 * destination partly updated.
 */
#include "kit/SampleCopy.h"

#include <cstddef>
#include <cstring>

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

bool IsMediaStreamSample(IMediaSample* pSample) {
    ComPtr<IMediaSample2> sample2;
    if (FAILED(pSample->QueryInterface(IID_PPV_ARGS(&sample2))))
        return true;
    // Only the leading fields, up to the stream id: the rest would hand out the sample's type.
    AM_SAMPLE2_PROPERTIES props = {};
    const DWORD size = offsetof(AM_SAMPLE2_PROPERTIES, pMediaType);
    // A sample whose properties cannot be read counts as media, like one without IMediaSample2.
    if (FAILED(sample2->GetProperties(size, reinterpret_cast<BYTE*>(&props))))
        return true;
    return props.dwStreamId == AM_STREAM_MEDIA;
}

namespace {

HRESULT CopyTimes(IMediaSample* pSource, IMediaSample* pDest) {
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hr = pSource->GetTime(&start, &stop);
    // VFW_S_NO_STOP_TIME is also a success code, so SUCCEEDED could not tell a full pair from a
    // lone start time. In the remaining cases the times are cleared, because a reused buffer may
    // still carry old ones.
    if (hr == S_OK)
        return pDest->SetTime(&start, &stop);
    if (hr == VFW_S_NO_STOP_TIME)
        return pDest->SetTime(&start, nullptr);
    return pDest->SetTime(nullptr, nullptr);
}

HRESULT CopyMediaTimes(IMediaSample* pSource, IMediaSample* pDest) {
    LONGLONG start = 0, stop = 0;
    if (pSource->GetMediaTime(&start, &stop) == S_OK)
        return pDest->SetMediaTime(&start, &stop);
    return pDest->SetMediaTime(nullptr, nullptr);
}

}  // namespace

HRESULT CopySampleProperties(IMediaSample* pSource, IMediaSample* pDest) {
    HRESULT hr = CopyTimes(pSource, pDest);
    if (FAILED(hr))
        return hr;
    hr = CopyMediaTimes(pSource, pDest);
    if (FAILED(hr))
        return hr;
    // The flag getters answer S_OK or S_FALSE, both successes, so each is compared with S_OK; an
    // error reads as false.
    hr = pDest->SetSyncPoint(pSource->IsSyncPoint() == S_OK);
    if (FAILED(hr))
        return hr;
    hr = pDest->SetPreroll(pSource->IsPreroll() == S_OK);
    if (FAILED(hr))
        return hr;
    return pDest->SetDiscontinuity(pSource->IsDiscontinuity() == S_OK);
}

HRESULT CopySampleData(IMediaSample* pSource, IMediaSample* pDest) {
    const long length = pSource->GetActualDataLength();
    // The length is signed, and a negative one would become huge in the size_t cast below. With
    // 4096 valid bytes and a 2048-byte destination, this test passes and the next one returns
    // VFW_E_BUFFER_OVERFLOW.
    if (length < 0 || length > pSource->GetSize())
        return E_INVALIDARG;
    if (length > pDest->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    HRESULT hr = pSource->GetPointer(&from);
    if (FAILED(hr))
        return hr;
    hr = pDest->GetPointer(&to);
    if (FAILED(hr))
        return hr;
    // An empty sample skips the copy but still has its length set to 0, replacing whatever the
    // buffer held before.
    if (length)
        std::memcpy(to, from, static_cast<size_t>(length));
    return pDest->SetActualDataLength(length);
}
