/*
 * Gives AM_MEDIA_TYPE deep copying, comparison and release of the two things it can own, the
 * format block and the counted pUnk. CopyMediaType and FreeMediaType carry the rest: the heap
 * helpers wrap them around a CoTaskMem structure, and CMediaType uses them so that each object has
 * a block of its own. Members that replace data build the new block before freeing the old one, so
 * a failed allocation leaves the object as it was.
 */
#include "kit/MediaType.h"

#include <cstring>

namespace {

const AM_MEDIA_TYPE kEmptyType = {};

}  // namespace

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    // The pointer decides, not cbFormat, so a block with a zero length is freed too. Clearing the
    // fields makes a second call do nothing.
    if (mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk)
        mt.pUnk->Release();
    mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSource) {
    if (!pDest || !pSource)
        return E_POINTER;
    // A length without a block is refused; a block with zero length is accepted and copied as no
    // block at all.
    if (pSource->cbFormat && !pSource->pbFormat)
        return E_INVALIDARG;
    BYTE* format = nullptr;
    if (pSource->cbFormat) {
        format = static_cast<BYTE*>(CoTaskMemAlloc(pSource->cbFormat));
        if (!format)
            return E_OUTOFMEMORY;
        std::memcpy(format, pSource->pbFormat, pSource->cbFormat);
    }
    *pDest = *pSource;
    // The structure assignment brought over the source's pointer. Without this line both
    // structures would free the same block.
    pDest->pbFormat = format;
    if (pDest->pUnk)
        pDest->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource) {
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt)
        return nullptr;
    // After a failure the memory is still uninitialised, so it is freed directly: DeleteMediaType
    // would follow garbage pointers. A null or malformed source ends here as well.
    if (FAILED(CopyMediaType(pmt, pSource))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

// The sample size, the flags and pUnk are left out, so two types that differ just in lSampleSize
// are equal.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype ||
        a.cbFormat != b.cbFormat)
        return false;
    if (!a.cbFormat)
        return true;
    // A length without a block only equals the same malformation.
    if (!a.pbFormat || !b.pbFormat)
        return a.pbFormat == b.pbFormat;
    return std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

bool IsPartialMediaType(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == GUID_NULL || mt.subtype == GUID_NULL || mt.formattype == GUID_NULL;
}

// The format block plays no part. A GUID_NULL in full fits only where partial has GUID_NULL too.
bool MatchesPartialMediaType(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE& partial) {
    auto fits = [](const GUID& value, const GUID& wanted) {
        return wanted == GUID_NULL || value == wanted;
    };
    return fits(full.majortype, partial.majortype) && fits(full.subtype, partial.subtype) &&
           fits(full.formattype, partial.formattype);
}

CMediaType::CMediaType() : AM_MEDIA_TYPE(kEmptyType) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType::CMediaType(CMediaType&& other) noexcept : AM_MEDIA_TYPE(other) {
    // The base copy was shallow; emptying other leaves one owner for the block and pUnk.
    static_cast<AM_MEDIA_TYPE&>(other) = kEmptyType;
}

CMediaType& CMediaType::operator=(CMediaType&& other) noexcept {
    if (this != &other) {
        FreeMediaType(*this);
        static_cast<AM_MEDIA_TYPE&>(*this) = other;
        static_cast<AM_MEDIA_TYPE&>(other) = kEmptyType;
    }
    return *this;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& source) {
    if (&source == this)
        return S_OK;
    AM_MEDIA_TYPE copy;
    const HRESULT hr = CopyMediaType(&copy, &source);
    if (FAILED(hr))
        return hr;
    // The copy already exists, so source.pbFormat may even point at the block freed here.
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return S_OK;
}

// A cb of 0 removes the block. The formattype is not touched, so the caller must keep it in step
// with the new block.
HRESULT CMediaType::SetFormat(const void* pFormat, ULONG cb) {
    if (cb && !pFormat)
        return E_POINTER;
    BYTE* format = nullptr;
    if (cb) {
        format = static_cast<BYTE*>(CoTaskMemAlloc(cb));
        if (!format)
            return E_OUTOFMEMORY;
        std::memcpy(format, pFormat, cb);
    }
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = format;
    cbFormat = cb;
    return S_OK;
}

void CMediaType::Reset() {
    FreeMediaType(*this);
    // FreeMediaType clears just the pointers and the length; the GUIDs, flags and sample size need
    // this assignment.
    static_cast<AM_MEDIA_TYPE&>(*this) = kEmptyType;
}
