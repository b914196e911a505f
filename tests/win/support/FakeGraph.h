// Fake filter graph kit for the graph handlers' tests.
//
//   FakeGraphKit kit;                  // installs a creation function (SetComCreateFn) that hands
//                                      // out kit.graph, kit.grabber and kit.renderer
//   kit.graph->media.duration = 60 * 10000000LL;
//   kit.graph->Fail("IVideoWindow::put_Owner", E_FAIL);           // one method fails
//   kit.graph->Fail("IGraphBuilder::AddFilter", E_FAIL, L"SampleGrabber");  // one name only
//   kit.graph->FailQuery(IID_IMediaSeeking, E_NOINTERFACE);       // one interface is missing
//   kit.factory.FailCreate(CLSID_FilterGraph, REGDB_E_CLASSNOTREG);
//   app.m_pGB = kit.graph.Get();       // or let OnFileOpen create it through the factory
//   ... run the handler ...
//   EXPECT_EQ(1, kit.graph->Count("IMediaControl::Stop"));
//   EXPECT_EQ(kit.graph->Last("IVideoWindow::SetWindowPosition").args,
//             (std::vector<LONGLONG>{0, 26, 492, 220}));
//
// Every call is journalled as "Interface::Method" with its integer arguments (and its string
// argument in `text`); methods the fake does not model are journalled and return E_NOTIMPL.
// The kit's destructor checks that each fake gets its last reference back, so drop the
// application's references (OnFileClose, or reset m_pGB/m_pSG, and m_pAudioRenderer, which
// the application keeps between graphs) before the kit goes.
#pragma once

#include "tests/win/support/FakeCallLog.h"
#include "tests/win/support/FakeComFactory.h"
#include "tests/win/support/FakeFilter.h"

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

// The filter graph manager with the graph-wide interfaces the player uses.
class FakeGraph : public FakeCallLog,
                  public IGraphBuilder,
                  public IMediaControl,
                  public IMediaSeeking,
                  public IMediaEventEx,
                  public IVideoWindow,
                  public IBasicVideo,
                  public IBasicAudio {
public:
    static Microsoft::WRL::ComPtr<FakeGraph> Create();

    struct Media {  // 100-ns units, as IMediaSeeking reports them
        LONGLONG duration = 0;
        LONGLONG current = 0;
        LONGLONG stop = 0;
        long videoWidth = 320;
        long videoHeight = 240;
    } media;
    struct Window {  // the video window as the put_ calls left it
        OAHWND owner = 0;
        OAHWND drain = 0;
        long style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        long styleEx = 0;
        long visible = OAFALSE;
        long left = 0, top = 0, width = 0, height = 0;
        // Where IBasicVideo::SetDestinationPosition put the picture inside it.
        long destLeft = 0, destTop = 0, destWidth = 0, destHeight = 0;
    } window;
    struct Audio {
        long volume = 0;
        long balance = 0;
    } audio;
    struct Notify {
        OAHWND window = 0;
        long message = 0;
        LONG_PTR data = 0;
    } notify;
    struct Event {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    std::deque<Event> events;  // what GetEvent hands out, front first
    OAFilterState state = State_Stopped;
    std::wstring renderedFile;
    // When set, RenderFile and Render (of a source's pin) wait for this event once the call
    // is journalled: a render that does not end until the test lets it.
    HANDLE renderWaits = nullptr;
    // Filters added and not removed, with the graph's reference on each.
    std::vector<std::pair<Microsoft::WRL::ComPtr<IBaseFilter>, std::wstring>> filters;

    ULONG RefCount() const { return m_refs; }
    IUnknown* Unknown() { return static_cast<IGraphBuilder*>(this); }
    std::vector<std::wstring> FilterNames() const;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IDispatch (shared by the automation interfaces)
    STDMETHODIMP GetTypeInfoCount(UINT*) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override;

    // IFilterGraph, IGraphBuilder
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
    STDMETHODIMP Render(IPin* ppinOut) override;
    STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) override;
    STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;

    // IMediaControl
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
    STDMETHODIMP RenderFile(BSTR strFilename) override;
    STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
    STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override;
    STDMETHODIMP StopWhenReady() override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    // IMediaEvent, IMediaEventEx
    STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
    STDMETHODIMP GetEvent(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                          long msTimeout) override;
    STDMETHODIMP WaitForCompletion(long msTimeout, long* pEvCode) override;
    STDMETHODIMP CancelDefaultHandling(long lEvCode) override;
    STDMETHODIMP RestoreDefaultHandling(long lEvCode) override;
    STDMETHODIMP FreeEventParams(long lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
    STDMETHODIMP SetNotifyWindow(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) override;
    STDMETHODIMP SetNotifyFlags(long lNoNotifyFlags) override;
    STDMETHODIMP GetNotifyFlags(long* lplNoNotifyFlags) override;

    // IVideoWindow
    STDMETHODIMP put_Caption(BSTR) override;
    STDMETHODIMP get_Caption(BSTR*) override;
    STDMETHODIMP put_WindowStyle(long WindowStyle) override;
    STDMETHODIMP get_WindowStyle(long* WindowStyle) override;
    STDMETHODIMP put_WindowStyleEx(long WindowStyleEx) override;
    STDMETHODIMP get_WindowStyleEx(long* WindowStyleEx) override;
    STDMETHODIMP put_AutoShow(long) override;
    STDMETHODIMP get_AutoShow(long*) override;
    STDMETHODIMP put_WindowState(long) override;
    STDMETHODIMP get_WindowState(long*) override;
    STDMETHODIMP put_BackgroundPalette(long) override;
    STDMETHODIMP get_BackgroundPalette(long*) override;
    STDMETHODIMP put_Visible(long Visible) override;
    STDMETHODIMP get_Visible(long* pVisible) override;
    STDMETHODIMP put_Left(long) override;
    STDMETHODIMP get_Left(long*) override;
    STDMETHODIMP put_Width(long) override;
    STDMETHODIMP get_Width(long*) override;
    STDMETHODIMP put_Top(long) override;
    STDMETHODIMP get_Top(long*) override;
    STDMETHODIMP put_Height(long) override;
    STDMETHODIMP get_Height(long*) override;
    STDMETHODIMP put_Owner(OAHWND Owner) override;
    STDMETHODIMP get_Owner(OAHWND* Owner) override;
    STDMETHODIMP put_MessageDrain(OAHWND Drain) override;
    STDMETHODIMP get_MessageDrain(OAHWND* Drain) override;
    STDMETHODIMP get_BorderColor(long*) override;
    STDMETHODIMP put_BorderColor(long) override;
    STDMETHODIMP get_FullScreenMode(long*) override;
    STDMETHODIMP put_FullScreenMode(long) override;
    STDMETHODIMP SetWindowForeground(long) override;
    STDMETHODIMP NotifyOwnerMessage(OAHWND, long, LONG_PTR, LONG_PTR) override;
    STDMETHODIMP SetWindowPosition(long Left, long Top, long Width, long Height) override;
    STDMETHODIMP GetWindowPosition(long* pLeft, long* pTop, long* pWidth, long* pHeight) override;
    STDMETHODIMP GetMinIdealImageSize(long*, long*) override;
    STDMETHODIMP GetMaxIdealImageSize(long*, long*) override;
    STDMETHODIMP GetRestorePosition(long*, long*, long*, long*) override;
    STDMETHODIMP HideCursor(long) override;
    STDMETHODIMP IsCursorHidden(long*) override;

    // IBasicVideo
    STDMETHODIMP get_AvgTimePerFrame(REFTIME*) override;
    STDMETHODIMP get_BitRate(long*) override;
    STDMETHODIMP get_BitErrorRate(long*) override;
    STDMETHODIMP get_VideoWidth(long* pVideoWidth) override;
    STDMETHODIMP get_VideoHeight(long* pVideoHeight) override;
    STDMETHODIMP put_SourceLeft(long) override;
    STDMETHODIMP get_SourceLeft(long*) override;
    STDMETHODIMP put_SourceWidth(long) override;
    STDMETHODIMP get_SourceWidth(long*) override;
    STDMETHODIMP put_SourceTop(long) override;
    STDMETHODIMP get_SourceTop(long*) override;
    STDMETHODIMP put_SourceHeight(long) override;
    STDMETHODIMP get_SourceHeight(long*) override;
    STDMETHODIMP put_DestinationLeft(long) override;
    STDMETHODIMP get_DestinationLeft(long*) override;
    STDMETHODIMP put_DestinationWidth(long) override;
    STDMETHODIMP get_DestinationWidth(long*) override;
    STDMETHODIMP put_DestinationTop(long) override;
    STDMETHODIMP get_DestinationTop(long*) override;
    STDMETHODIMP put_DestinationHeight(long) override;
    STDMETHODIMP get_DestinationHeight(long*) override;
    STDMETHODIMP SetSourcePosition(long, long, long, long) override;
    STDMETHODIMP GetSourcePosition(long*, long*, long*, long*) override;
    STDMETHODIMP SetDefaultSourcePosition() override;
    STDMETHODIMP SetDestinationPosition(long, long, long, long) override;
    STDMETHODIMP GetDestinationPosition(long*, long*, long*, long*) override;
    STDMETHODIMP SetDefaultDestinationPosition() override;
    STDMETHODIMP GetVideoSize(long* pWidth, long* pHeight) override;
    STDMETHODIMP GetVideoPaletteEntries(long, long, long*, long*) override;
    STDMETHODIMP GetCurrentImage(long*, long*) override;
    STDMETHODIMP IsUsingDefaultSource() override;
    STDMETHODIMP IsUsingDefaultDestination() override;

    // IBasicAudio
    STDMETHODIMP put_Volume(long lVolume) override;
    STDMETHODIMP get_Volume(long* plVolume) override;
    STDMETHODIMP put_Balance(long lBalance) override;
    STDMETHODIMP get_Balance(long* plBalance) override;

private:
    FakeGraph() = default;
    virtual ~FakeGraph() = default;
    void* Offer(REFIID iid);
    void WaitForRender() const;
    ULONG m_refs = 1;
};

// The fakes of an ordinary playback graph, handed out by a factory installed for the kit's
// lifetime: the graph manager, the Sample Grabber, the GDI video renderer and the DirectSound
// renderer (one input pin each, connected unless the test says otherwise).
struct FakeGraphKit {
    FakeGraphKit();
    ~FakeGraphKit();  // checks that each fake's last Release returns 0
    FakeGraphKit(const FakeGraphKit&) = delete;
    FakeGraphKit& operator=(const FakeGraphKit&) = delete;

    // Drops the kit's fakes and hands out fresh ones from now on, so that one application
    // object can build graph after graph. Returns what the old fakes' last Release found
    // still referenced ("the fake graph", ...): empty when nothing leaked.
    std::vector<std::string> Renew();

    FakeComFactory factory;
    Microsoft::WRL::ComPtr<FakeGraph> graph;
    Microsoft::WRL::ComPtr<FakeSampleGrabber> grabber;
    Microsoft::WRL::ComPtr<FakeFilter> renderer;
    Microsoft::WRL::ComPtr<FakeAudioRenderer> audio;

private:
    std::vector<std::string> DropAll();
};
