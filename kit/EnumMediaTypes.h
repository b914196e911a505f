// IEnumMediaTypes over a kit pin's preferred types (its GetMediaType answers). Each type is
// handed out as a fresh CoTaskMem copy that the caller frees with DeleteMediaType. The
// enumerator keeps the pin's filter alive and reports VFW_E_ENUM_OUT_OF_SYNC when the pin's
// types change, until Reset. No lock of its own.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "kit/Unknown.h"

class CBasePin;

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    explicit CEnumMediaTypes(CBasePin* pPin, ULONG position = 0);

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                   ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

private:
    bool InSync() const;
    bool HasTypeAt(ULONG position) const;

    CBasePin* const m_pPin;  // kept alive by m_pinRef
    const Microsoft::WRL::ComPtr<IPin> m_pinRef;
    ULONG m_position;
    LONG m_version;
};
