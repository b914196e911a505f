// Small fakes for the pin connection logic: filters whose pins know only their direction
// and their peer, and a graph builder that connects them directly, recording each Connect
// call's result. Every fake starts with one reference, owned by whoever made it; its final
// Release returns 0 and deletes it. Peers are not owned (connected pins would otherwise keep
// each other alive); a pin enumerator holds its filter, so a leaked enumerator shows in the
// filter's count.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <vector>

namespace pin_fakes {

// Supplies the IUnknown part for a fake of one COM interface. A derived class only names the ids
// it answers to in Offers; QueryInterface then returns the same Interface pointer for each of
// them, so an id may be listed only if that pointer is valid for it.
template <class Interface>
class FakeUnknown : public Interface {
public:
    // A copy would carry over the reference count of another object.
    FakeUnknown(const FakeUnknown&) = delete;
    FakeUnknown& operator=(const FakeUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid != IID_IUnknown && !Offers(riid)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<Interface*>(this);
        // The caller owns the reference it gets: a new fake goes from 1 to 2 here and then needs
        // two Releases to go away.
        this->AddRef();
        return S_OK;
    }
    // Plain arithmetic, not interlocked, so a fake must not be counted from two threads at once.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because m_ref no longer exists after the delete.
        const ULONG ref = --m_ref;
        if (ref == 0)
            delete this;
        return ref;
    }

protected:
    FakeUnknown() = default;
    // Virtual because Release deletes through this base; a derived fake's members, such as the
    // enumerator's hold on its filter, are released only that way.
    virtual ~FakeUnknown() = default;
    // The interfaces besides IUnknown that QueryInterface hands out as this object.
    virtual bool Offers(REFIID riid) const = 0;

private:
    ULONG m_ref = 1;
};

// A pin with a fixed direction and a changeable peer. A failing directionResult makes
// QueryDirection return that code without writing a direction, which lets a test exercise the
// error path of code that sorts pins by direction.
class FakePin : public FakeUnknown<IPin> {
public:
    explicit FakePin(PIN_DIRECTION direction, HRESULT directionResult = S_OK)
        : m_direction(direction), m_directionResult(directionResult) {}

    FakePin* Peer() const { return m_peer; }
    // Sets this side only and takes no reference. Whoever joins two pins must call it on both, and
    // a pin must not be used through its peer after it is deleted.
    void SetPeer(FakePin* peer) { m_peer = peer; }

    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;

    // The pin refuses to connect by itself; ConnectingGraph joins pins through SetPeer instead.
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return E_NOTIMPL;
    }

private:
    bool Offers(REFIID riid) const override { return riid == IID_IPin; }

    const PIN_DIRECTION m_direction;
    const HRESULT m_directionResult;
    // Null means the pin is free, which ConnectedTo reports as VFW_E_NOT_CONNECTED with a null
    // pin.
    FakePin* m_peer = nullptr;
};

// A filter that can do no more than enumerate its pins, in the order of the list it was given.
// Each EnumPins call makes a new enumerator starting at the first pin, so two enumerations do not
// disturb each other.
class FakeFilter : public FakeUnknown<IBaseFilter> {
public:
    // A failing enumResult is what EnumPins returns, with no enumerator made; a success code
    // changes nothing.
    explicit FakeFilter(std::vector<FakePin*> pins, HRESULT enumResult = S_OK)
        : m_pins(std::move(pins)), m_enumResult(enumResult) {}

    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    bool Offers(REFIID riid) const override {
        // IBaseFilter derives from IMediaFilter, and that from IPersist, so one pointer serves all
        // three ids.
        return riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist;
    }

    // Enumerators refer to this very vector, so it must stay unchanged while one is in use; const
    // ensures that.
    const std::vector<FakePin*> m_pins;  // not owned: the test owns its pins
    const HRESULT m_enumResult;
};

// Offers IGraphBuilder only.
class ConnectingGraph : public FakeUnknown<IGraphBuilder> {
public:
    ConnectingGraph() = default;
    // Every Connect of two free pins returns this instead of connecting them.
    void ForceConnectResult(HRESULT hr) { m_forced = hr; }
    // One entry for each Connect call, in call order, refusals included. The reference shows later
    // calls too and is valid only as long as the graph.
    const std::vector<HRESULT>& ConnectResults() const { return m_results; }

    // Both arguments are cast to FakePin without a check and used at once, so neither may be null
    // or another kind of pin. Which one is the output is not checked against their directions.
    HRESULT STDMETHODCALLTYPE Connect(IPin* ppinOut, IPin* ppinIn) override;

    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Render(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Abort() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return E_NOTIMPL; }

private:
    bool Offers(REFIID riid) const override {
        // IGraphBuilder derives from IFilterGraph, so the same pointer answers for both.
        return riid == IID_IGraphBuilder || riid == IID_IFilterGraph;
    }

    // S_OK is the one value that lets pins be joined; any other, even the success code S_FALSE, is
    // returned and leaves them free.
    HRESULT m_forced = S_OK;
    std::vector<HRESULT> m_results;
};

}  // namespace pin_fakes
