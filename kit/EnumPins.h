// IEnumPins over a kit filter's pins, in GetPin order. The enumerator keeps the filter alive
// and notices when the filter's set of pins changes (VFW_E_ENUM_OUT_OF_SYNC until Reset).
// Used on any thread; it holds no lock of its own, the filter's GetPin takes the filter's.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "kit/Unknown.h"

class CBaseFilter;

class CEnumPins : public CUnknown, public IEnumPins {
public:
    explicit CEnumPins(CBaseFilter* pFilter, ULONG position = 0);

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

private:
    bool InSync() const;
    ULONG PinCount() const;

    CBaseFilter* const m_pFilter;  // kept alive by m_filterRef
    const Microsoft::WRL::ComPtr<IBaseFilter> m_filterRef;
    ULONG m_position;
    LONG m_version;
};
