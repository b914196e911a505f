// The IPin half of every kit pin: connection with media-type negotiation, disconnection
// and identity. Input and output behaviour live in CBaseInputPin
// and CBaseOutputPin.
//
// Connection methods run on the thread that builds the graph and hold the filter's lock
// (m_pLock, the filter's m_csFilter) throughout, the peer's ReceiveConnection included.
// The connected peer and the media type change only while the filter is stopped, which is
// what lets streaming threads read them without that lock.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "kit/CritSec.h"
#include "kit/MediaType.h"
#include "kit/Unknown.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin {
public:
    // The pin lives inside its filter and shares its lifetime: pFilter and pLock must outlive
    // it. Construction cannot fail; phr is left as the caller set it.
    CBasePin(const wchar_t* objectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
             const wchar_t* pinName, PIN_DIRECTION direction);
    ~CBasePin() override;

    // Counting goes to the filter (a pin keeps its filter alive); interfaces are the pin's own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector,
                                                const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;

    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // The pin's preferred types: S_OK with *pmt set, VFW_S_NO_MORE_ITEMS past the last one.
    virtual HRESULT GetMediaType(int position, CMediaType* pmt);

    // Filter state changes reach the connected pins through these.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    bool IsConnected() const { return m_Connected != nullptr; }
    // Not counted: valid while connected.
    IPin* GetConnected() const { return m_Connected.Get(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    PIN_DIRECTION Direction() const { return m_direction; }
    const wchar_t* Name() const { return m_name; }
    // Changes whenever GetMediaType's answers may have changed.
    LONG MediaTypesVersion() const { return m_typesVersion; }
    void IncrementMediaTypesVersion() { InterlockedIncrement(&m_typesVersion); }

protected:
    // Connection hooks. CheckConnect vets the peer before any type is tried, CompleteConnect
    // finishes a connection once both sides agree, and BreakConnect undoes what either did.
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual void BreakConnect() {}

    CBaseFilter* const m_pFilter;  // not owned: the filter owns this pin
    CCritSec* const m_pLock;       // not owned: the filter's m_csFilter

private:
    HRESULT BeginConnection(IPin* pPeer);
    HRESULT AgreeMediaType(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, IEnumMediaTypes* pEnum, const AM_MEDIA_TYPE* pPartial);
    HRESULT AttemptConnection(IPin* pReceivePin, const AM_MEDIA_TYPE& mt);
    void ClearConnection();

    Microsoft::WRL::ComPtr<IPin> m_Connected;
    CMediaType m_mt;
    const PIN_DIRECTION m_direction;
    WCHAR m_name[MAX_PIN_NAME] = {};
    LONG m_typesVersion = 1;
};

// CBasePin's three counting methods, restated by pins that add COM interfaces of their own.
#define KIT_DECLARE_PIN_IUNKNOWN                                                 \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
        return CBasePin::QueryInterface(riid, ppv);                              \
    }                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override { return CBasePin::AddRef(); }     \
    ULONG STDMETHODCALLTYPE Release() override { return CBasePin::Release(); }
