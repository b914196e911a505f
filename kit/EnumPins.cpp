#include "kit/EnumPins.h"

#include <new>

#include "kit/BaseFilter.h"
#include "kit/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, ULONG position)
    : CUnknown(L"CEnumPins", nullptr), m_pFilter(pFilter), m_filterRef(pFilter),
      m_position(position), m_version(pFilter->PinVersion()) {}

HRESULT STDMETHODCALLTYPE CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumPins)
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::InSync() const { return m_version == m_pFilter->PinVersion(); }

ULONG CEnumPins::PinCount() const {
    const int count = m_pFilter->GetPinCount();
    // A negative count is read as no pins; cast directly, it would become a huge unsigned bound.
    return count > 0 ? static_cast<ULONG>(count) : 0;
}

// The slots past those filled are emptied, so that a caller releasing all it asked for
// releases nothing that is not its own.
HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
    if (!ppPins || (cPins > 1 && !pcFetched))
        return E_POINTER;
    for (ULONG i = 0; i < cPins; ++i)
        ppPins[i] = nullptr;
    if (pcFetched)
        *pcFetched = 0;
    if (!InSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    const ULONG count = PinCount();
    while (fetched < cPins && m_position < count) {
        CBasePin* pin = m_pFilter->GetPin(static_cast<int>(m_position++));
        if (!pin)
            continue;  // a pin that could not be made is left out
        ppPins[fetched] = pin;
        pin->AddRef();
        ++fetched;
    }
    if (pcFetched)
        *pcFetched = fetched;
    return fetched == cPins ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG cPins) {
    if (!InSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    const ULONG count = PinCount();
    // Comparing with what remains avoids adding first, which could overflow. With three pins and
    // the position at 1, two remain, so Skip(5) stops at 3 and returns S_FALSE.
    const ULONG remaining = m_position < count ? count - m_position : 0;
    if (cPins > remaining) {
        m_position = count;
        return S_FALSE;
    }
    m_position += cPins;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset() {
    m_version = m_pFilter->PinVersion();
    m_position = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    if (!InSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* clone = new (std::nothrow) CEnumPins(m_pFilter, m_position);
    if (!clone)
        return E_OUTOFMEMORY;
    return clone->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}
