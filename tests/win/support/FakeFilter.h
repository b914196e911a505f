// Fake filters for graph tests: a plain filter with pins whose connection state a test sets,
// and a Sample Grabber. Calls on the pins and their enumerators go into the filter's journal
// ("IPin::ConnectedTo", "IEnumPins::Next", ...), and the pins share the filter's reference
// count, so a leaked pin or enumerator shows as a filter whose last Release is not 0.
#pragma once

#include "tests/win/support/FakeCallLog.h"

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

class FakeFilter;

class FakePin : public IPin {
public:
    FakePin(FakeFilter& owner, PIN_DIRECTION direction) : m_owner(owner), m_direction(direction) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override;
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** ppPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR*) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override;

private:
    FakeFilter& m_owner;  // not owned: the pin lives inside its filter
    PIN_DIRECTION m_direction;
};

class FakeFilter : public FakeCallLog, public IBaseFilter {
public:
    // A filter reporting clsid from GetClassID, with one pin per listed direction.
    static Microsoft::WRL::ComPtr<FakeFilter> Create(const CLSID& clsid,
                                                     std::vector<PIN_DIRECTION> pins);

    // What every pin's ConnectedTo reports: connected (to the pin itself) or not.
    bool connected = true;
    // The subtype of every pin's connection (ConnectionMediaType), and its format block (none
    // when empty).
    GUID connectionSubtype = GUID_NULL;
    GUID connectionFormatType = GUID_NULL;
    std::vector<BYTE> connectionFormat;
    // The name JoinFilterGraph gave it.
    std::wstring name;

    ULONG RefCount() const { return m_refs; }
    IPin* Pin(size_t index) const { return m_pins.at(index).get(); }
    size_t PinCount() const { return m_pins.size(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

protected:
    FakeFilter(const CLSID& clsid, const std::vector<PIN_DIRECTION>& pins);
    virtual ~FakeFilter() = default;
    // The interface offered for iid, or nullptr; derived fakes add theirs.
    virtual void* Offer(REFIID iid);

private:
    ULONG m_refs = 1;
    CLSID m_clsid;
    FILTER_STATE m_state = State_Stopped;
    std::vector<std::unique_ptr<FakePin>> m_pins;
};

// The Sample Grabber: remembers the type and buffering it was given and serves a frame that
// the test supplies.
class FakeSampleGrabber : public FakeFilter, public ISampleGrabber {
public:
    static Microsoft::WRL::ComPtr<FakeSampleGrabber> Create();

    GUID majorType = GUID_NULL;  // from SetMediaType
    GUID subtype = GUID_NULL;
    bool buffering = false;    // from SetBufferSamples
    std::vector<BYTE> frame;   // what GetCurrentBuffer copies out
    std::vector<BYTE> format;  // GetConnectedMediaType's format block, of this type:
    GUID formatType = FORMAT_VideoInfo;

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP SetOneShot(BOOL OneShot) override;
    STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* pType) override;
    STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;
    STDMETHODIMP SetBufferSamples(BOOL BufferThem) override;
    STDMETHODIMP GetCurrentBuffer(long* pBufferSize, long* pBuffer) override;
    STDMETHODIMP GetCurrentSample(IMediaSample** ppSample) override;
    STDMETHODIMP SetCallback(ISampleGrabberCB* pCallback, long WhichMethodToCallback) override;

protected:
    FakeSampleGrabber();
    void* Offer(REFIID iid) override;
};

// The DirectSound renderer: one input pin and the audio interface, whose levels it remembers.
class FakeAudioRenderer : public FakeFilter, public IBasicAudio {
public:
    static Microsoft::WRL::ComPtr<FakeAudioRenderer> Create();

    long volume = 0;  // from put_Volume
    long balance = 0;

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetTypeInfoCount(UINT*) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override;
    STDMETHODIMP put_Volume(long lVolume) override;
    STDMETHODIMP get_Volume(long* plVolume) override;
    STDMETHODIMP put_Balance(long lBalance) override;
    STDMETHODIMP get_Balance(long* plBalance) override;

protected:
    FakeAudioRenderer();
    void* Offer(REFIID iid) override;
};
