// The filter object: COM identity (IBaseFilter, IMediaFilter, IPersist, IAMovieSetup), the
// stopped/paused/running state, the reference clock and graph membership. Derived filters
// own their pins and hand them out through GetPinCount and GetPin.
//
// Every method runs on whichever application or graph thread calls it and holds the lock
// given at construction (the derived filter's m_csFilter) for its duration. The state is
// also read, without that lock, by streaming threads; it is atomic for that reason.
#pragma once

#include <atomic>

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include "kit/CritSec.h"
#include "kit/Unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // pLock is the derived filter's state lock; it must outlive this object.
    CBaseFilter(const wchar_t* objectName, IUnknown* pUnkOuter, CCritSec* pLock, REFCLSID clsid);
    ~CBaseFilter() override;

    KIT_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsID) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: kit filters register, if at all, through their module's DllRegisterServer.
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // The pins, in a fixed order; GetPin may return null for a pin that could not be made.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    bool IsStopped() const { return m_State == State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    // Changes whenever the set of pins changes; enumerators compare it to detect that.
    LONG PinVersion() const { return m_pinVersion; }
    // Sends an event to the graph; S_FALSE when the filter is in no graph.
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);
    CCritSec* FilterLock() const { return m_pLock; }
    // Asks the graph to connect pPin to its peer again, with pmt (null: the current type).
    // E_NOINTERFACE when the filter is in no graph.
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);

protected:
    void IncrementPinVersion() { ++m_pinVersion; }

    std::atomic<FILTER_STATE> m_State{State_Stopped};

private:
    HRESULT ForEachConnectedPin(HRESULT (CBasePin::*action)());

    CCritSec* const m_pLock;  // not owned: the derived filter's m_csFilter
    const CLSID m_clsid;
    std::atomic<LONG> m_pinVersion{1};
    Microsoft::WRL::ComPtr<IReferenceClock> m_pClock;
    // Neither is counted: the graph holds a reference on every filter in it, so a reference
    // back would be a cycle; both stay valid until JoinFilterGraph(nullptr) on removal.
    // The sink is atomic because streaming threads send events through it.
    IFilterGraph* m_pGraph = nullptr;
    std::atomic<IMediaEventSink*> m_pSink{nullptr};
    WCHAR m_name[MAX_FILTER_NAME] = {};
};
