#include "kit/EnumMediaTypes.h"

#include <climits>
#include <new>

#include "kit/BasePin.h"
#include "kit/MediaType.h"

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, ULONG position)
    : CUnknown(L"CEnumMediaTypes", nullptr), m_pPin(pPin), m_pinRef(pPin), m_position(position),
      m_version(pPin->MediaTypesVersion()) {}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::InSync() const { return m_version == m_pPin->MediaTypesVersion(); }

bool CEnumMediaTypes::HasTypeAt(ULONG position) const {
    CMediaType type;
    // GetMediaType takes an int, so a position above INT_MAX would turn negative in the cast; it
    // counts as past the end.
    return position <= INT_MAX && m_pPin->GetMediaType(static_cast<int>(position), &type) == S_OK;
}

// The slots past those filled are emptied, as CEnumPins::Next does.
HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                                ULONG* pcFetched) {
    if (!ppMediaTypes || (cMediaTypes > 1 && !pcFetched))
        return E_POINTER;
    for (ULONG i = 0; i < cMediaTypes; ++i)
        ppMediaTypes[i] = nullptr;
    if (pcFetched)
        *pcFetched = 0;
    if (!InSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cMediaTypes && m_position <= INT_MAX) {
        CMediaType type;
        if (m_pPin->GetMediaType(static_cast<int>(m_position), &type) != S_OK)
            break;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy)
            break;
        ppMediaTypes[fetched++] = copy;
        ++m_position;
    }
    if (pcFetched)
        *pcFetched = fetched;
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG cMediaTypes) {
    if (!InSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    for (; cMediaTypes > 0; --cMediaTypes, ++m_position) {
        // Stops at the first missing type. With two types and the position at 1, Skip(2) moves to
        // 2, finds nothing there and returns S_FALSE.
        if (!HasTypeAt(m_position))
            return S_FALSE;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset() {
    m_version = m_pPin->MediaTypesVersion();
    m_position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    if (!InSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* clone = new (std::nothrow) CEnumMediaTypes(m_pPin, m_position);
    if (!clone)
        return E_OUTOFMEMORY;
    return clone->NonDelegatingQueryInterface(IID_IEnumMediaTypes,
                                              reinterpret_cast<void**>(ppEnum));
}
