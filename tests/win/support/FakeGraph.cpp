/*
 * Plays the DirectShow graph manager out of plain public fields that a test can set beforehand and
 * read afterwards. A modelled method passes through Enter, which takes the journal name and
 * arguments and gives back the HRESULT; on success the method then reads or changes those fields.
 * Methods without a model go straight to Unmodelled. The kit at the end creates the graph and its
 * companion filters with one reference apiece, registers them with the factory, and later takes
 * that reference back to find out whether anything else still holds one.
 */
#include "tests/win/support/FakeGraph.h"

#include <gtest/gtest.h>

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

// Drops the caller's reference, expected to be the last one; names the object if it was not.
template <class T>
void DropLast(ComPtr<T>& object, const char* what, std::vector<std::string>& leaks) {
    // Detach empties the ComPtr without releasing, so the explicit Release gives up the kit's
    // reference and its return value is the count left. An empty pointer is skipped. The pointer
    // ends up empty even when the object leaked, so a second call reports nothing twice.
    if (object && object.Detach()->Release() != 0)
        leaks.push_back(what);
}

}  // namespace

ComPtr<FakeGraph> FakeGraph::Create() {
    // Must still be empty when it is written through GetAddressOf, which does not release what the
    // pointer held. The count already starts at 1, so no AddRef belongs here.
    ComPtr<FakeGraph> graph;
    // MinGW's ComPtr::Attach takes a reference of its own (the platform's does not): adopt
    // the new object's first reference directly.
    *graph.GetAddressOf() = new FakeGraph();
    return graph;
}

// Lists the names in the order the filters were added, duplicates included; a filter added without
// a name appears as an empty string.
std::vector<std::wstring> FakeGraph::FilterNames() const {
    std::vector<std::wstring> names;
    for (const auto& filter : filters)
        names.push_back(filter.second);
    return names;
}

// --- IUnknown, IDispatch -----------------------------------------------------------------

void* FakeGraph::Offer(REFIID iid) {
    // The class inherits IUnknown along several paths, so one path has to be chosen for good: COM
    // identity needs the same pointer for each IUnknown query, and Unknown() makes the same cast.
    // IFilterGraph is a base of IGraphBuilder, so that pointer serves it too.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IGraphBuilder) ||
        IsEqualIID(iid, IID_IFilterGraph))
        return static_cast<IGraphBuilder*>(this);
    // IDispatch is also reached through several bases, and a direct cast to it would be ambiguous;
    // the IMediaControl path is the one picked.
    if (IsEqualIID(iid, IID_IMediaControl) || IsEqualIID(iid, IID_IDispatch))
        return static_cast<IMediaControl*>(this);
    if (IsEqualIID(iid, IID_IMediaSeeking))
        return static_cast<IMediaSeeking*>(this);
    if (IsEqualIID(iid, IID_IMediaEventEx) || IsEqualIID(iid, IID_IMediaEvent))
        return static_cast<IMediaEventEx*>(this);
    if (IsEqualIID(iid, IID_IVideoWindow))
        return static_cast<IVideoWindow*>(this);
    if (IsEqualIID(iid, IID_IBasicVideo))
        return static_cast<IBasicVideo*>(this);
    if (IsEqualIID(iid, IID_IBasicAudio))
        return static_cast<IBasicAudio*>(this);
    // Offer merely finds a pointer and takes no reference, so its result must not be released as
    // it stands.
    return nullptr;
}

STDMETHODIMP FakeGraph::QueryInterface(REFIID iid, void** ppv) {
    return Hand(iid, Offer(iid), Unknown(), ppv);
}
STDMETHODIMP_(ULONG) FakeGraph::AddRef() { return ++m_refs; }
STDMETHODIMP_(ULONG) FakeGraph::Release() {
    // Kept in a local because m_refs is gone once the object has deleted itself.
    const ULONG left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// One override of each IDispatch method serves all the automation interfaces, so the journal
// cannot tell which of them the caller used.
STDMETHODIMP FakeGraph::GetTypeInfoCount(UINT*) {
    return Unmodelled("IDispatch::GetTypeInfoCount");
}
STDMETHODIMP FakeGraph::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return Unmodelled("IDispatch::GetTypeInfo");
}
STDMETHODIMP FakeGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return Unmodelled("IDispatch::GetIDsOfNames");
}
STDMETHODIMP FakeGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                               UINT*) {
    return Unmodelled("IDispatch::Invoke");
}

// --- IFilterGraph, IGraphBuilder ---------------------------------------------------------

STDMETHODIMP FakeGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
    // The name goes in as the call's text, which lets a test fail the adding of one named filter.
    // This comes before the null check, so a call with a null filter is journalled as well.
    const HRESULT hr = Enter("IGraphBuilder::AddFilter", {}, pName ? pName : L"");
    if (FAILED(hr))
        return hr;
    if (!pFilter)
        return E_POINTER;
    // The stored ComPtr takes the graph's own reference, held until RemoveFilter or the graph's
    // end. Names are not checked for duplicates.
    filters.emplace_back(pFilter, pName ? pName : L"");
    return pFilter->JoinFilterGraph(this, pName);
}

STDMETHODIMP FakeGraph::RemoveFilter(IBaseFilter* pFilter) {
    // Looked up before Enter because the caller passes just a pointer while the journal wants the
    // name. The comparison is on the raw IBaseFilter pointer as it was added; an unknown filter is
    // journalled with an empty text and then gets E_FAIL.
    auto it = std::find_if(filters.begin(), filters.end(),
                           [&](const auto& f) { return f.first.Get() == pFilter; });
    const HRESULT hr =
        Enter("IGraphBuilder::RemoveFilter", {}, it != filters.end() ? it->second : L"");
    if (FAILED(hr))
        return hr;
    if (it == filters.end())
        return E_FAIL;
    // The filter has to leave the graph before the erase, which drops the graph's reference: if
    // that was the last one, a later call would reach a destroyed filter.
    pFilter->JoinFilterGraph(nullptr, nullptr);
    filters.erase(it);
    return S_OK;
}

STDMETHODIMP FakeGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
    if (!ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    // The output is already null here, so a scripted failure or a missing name leaves the caller
    // with nullptr.
    const HRESULT hr = Enter("IGraphBuilder::FindFilterByName", {}, pName ? pName : L"");
    if (FAILED(hr))
        return hr;
    // The match is exact and case-sensitive, and the first filter added wins when two share a
    // name. CopyTo adds a reference that the caller must release.
    for (const auto& filter : filters)
        if (pName && filter.second == pName)
            return filter.first.CopyTo(ppFilter);
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP FakeGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
    const std::wstring file = lpcwstrFile ? lpcwstrFile : L"";
    // The result is fixed before the wait, so a failing render blocks too. renderedFile changes
    // after the wait and just on success, so while the render is held it still shows the previous
    // file.
    const HRESULT hr = Enter("IGraphBuilder::RenderFile", {}, file);
    WaitForRender();
    if (SUCCEEDED(hr))
        renderedFile = file;
    return hr;
}

// Connect and Disconnect leave the pins alone; what a pin reports depends on its filter's
// connected field.
STDMETHODIMP FakeGraph::Connect(IPin*, IPin*) { return Enter("IGraphBuilder::Connect"); }
STDMETHODIMP FakeGraph::Disconnect(IPin*) { return Enter("IGraphBuilder::Disconnect"); }
STDMETHODIMP FakeGraph::EnumFilters(IEnumFilters**) {
    return Unmodelled("IGraphBuilder::EnumFilters");
}
STDMETHODIMP FakeGraph::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) {
    return Unmodelled("IGraphBuilder::ConnectDirect");
}
STDMETHODIMP FakeGraph::Reconnect(IPin*) { return Unmodelled("IGraphBuilder::Reconnect"); }
STDMETHODIMP FakeGraph::SetDefaultSyncSource() {
    return Unmodelled("IGraphBuilder::SetDefaultSyncSource");
}
STDMETHODIMP FakeGraph::Render(IPin*) {
    const HRESULT hr = Enter("IGraphBuilder::Render");
    WaitForRender();
    return hr;
}

// Blocks the calling thread with no time limit, so a test that sets renderWaits must signal it
// from elsewhere. An auto-reset event lets one render through per signal, a manual-reset event
// lets renders pass for as long as it stays set. An invalid handle shows up as a test failure
// instead of a hang.
void FakeGraph::WaitForRender() const {
    if (renderWaits) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(renderWaits, INFINITE));
    }
}
STDMETHODIMP FakeGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) {
    return Unmodelled("IGraphBuilder::AddSourceFilter");
}
STDMETHODIMP FakeGraph::SetLogFile(DWORD_PTR) { return Unmodelled("IGraphBuilder::SetLogFile"); }
STDMETHODIMP FakeGraph::Abort() { return Unmodelled("IGraphBuilder::Abort"); }
STDMETHODIMP FakeGraph::ShouldOperationContinue() {
    return Unmodelled("IGraphBuilder::ShouldOperationContinue");
}

// --- IMediaControl -----------------------------------------------------------------------

STDMETHODIMP FakeGraph::Run() {
    // The state changes at once, with no transition to wait for, and a scripted failure leaves the
    // old state in place. Pause and Stop work the same way.
    const HRESULT hr = Enter("IMediaControl::Run");
    if (SUCCEEDED(hr))
        state = State_Running;
    return hr;
}
STDMETHODIMP FakeGraph::Pause() {
    const HRESULT hr = Enter("IMediaControl::Pause");
    if (SUCCEEDED(hr))
        state = State_Paused;
    return hr;
}
STDMETHODIMP FakeGraph::Stop() {
    const HRESULT hr = Enter("IMediaControl::Stop");
    if (SUCCEEDED(hr))
        state = State_Stopped;
    return hr;
}
STDMETHODIMP FakeGraph::GetState(LONG, OAFilterState* pfs) {
    // Rejected before Enter, so a call with a null pointer leaves no journal entry. The timeout is
    // ignored.
    if (!pfs)
        return E_POINTER;
    const HRESULT hr = Enter("IMediaControl::GetState");
    if (SUCCEEDED(hr))
        *pfs = state;
    return hr;
}
// Journalled under IMediaControl, so it does not add to the count of IGraphBuilder::RenderFile,
// the overload that is modelled.
STDMETHODIMP FakeGraph::RenderFile(BSTR) { return Unmodelled("IMediaControl::RenderFile"); }
STDMETHODIMP FakeGraph::AddSourceFilter(BSTR, IDispatch**) {
    return Unmodelled("IMediaControl::AddSourceFilter");
}
STDMETHODIMP FakeGraph::get_FilterCollection(IDispatch**) {
    return Unmodelled("IMediaControl::get_FilterCollection");
}
STDMETHODIMP FakeGraph::get_RegFilterCollection(IDispatch**) {
    return Unmodelled("IMediaControl::get_RegFilterCollection");
}
STDMETHODIMP FakeGraph::StopWhenReady() { return Unmodelled("IMediaControl::StopWhenReady"); }

// --- IMediaSeeking -----------------------------------------------------------------------

STDMETHODIMP FakeGraph::GetDuration(LONGLONG* pDuration) {
    if (!pDuration)
        return E_POINTER;
    const HRESULT hr = Enter("IMediaSeeking::GetDuration");
    if (SUCCEEDED(hr))
        *pDuration = media.duration;
    return hr;
}

STDMETHODIMP FakeGraph::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    // Journals which outputs were asked for, not their values: GetPositions(&pos, nullptr) records
    // {1, 0}. Either pointer may be null.
    const HRESULT hr =
        Enter("IMediaSeeking::GetPositions", {pCurrent != nullptr, pStop != nullptr});
    if (FAILED(hr))
        return hr;
    if (pCurrent)
        *pCurrent = media.current;
    if (pStop)
        *pStop = media.stop;
    return hr;
}

// Journals the current position (or -1 when none is passed) and both flag words.
STDMETHODIMP FakeGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                     DWORD dwStopFlags) {
    // A null stop pointer is journalled as -1 too, in third place. The new stop position goes no
    // further than the journal: media.stop keeps its value.
    const HRESULT hr =
        Enter("IMediaSeeking::SetPositions",
              {pCurrent ? *pCurrent : -1, dwCurrentFlags, pStop ? *pStop : -1, dwStopFlags});
    if (FAILED(hr))
        return hr;
    // The mask strips modifiers such as AM_SEEKING_SeekToKeyFrame: flags of 0x1 | 0x4 = 0x5 masked
    // with 0x3 give 0x1, absolute positioning, so the seek takes effect. Relative or incremental
    // seeks succeed without moving media.current. The position is not clamped to the duration.
    const DWORD how = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    if (pCurrent && how == AM_SEEKING_AbsolutePositioning)
        media.current = *pCurrent;
    return hr;
}

STDMETHODIMP FakeGraph::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent)
        return E_POINTER;
    const HRESULT hr = Enter("IMediaSeeking::GetCurrentPosition");
    if (SUCCEEDED(hr))
        *pCurrent = media.current;
    return hr;
}
STDMETHODIMP FakeGraph::GetStopPosition(LONGLONG* pStop) {
    if (!pStop)
        return E_POINTER;
    const HRESULT hr = Enter("IMediaSeeking::GetStopPosition");
    if (SUCCEEDED(hr))
        *pStop = media.stop;
    return hr;
}
STDMETHODIMP FakeGraph::GetCapabilities(DWORD*) {
    return Unmodelled("IMediaSeeking::GetCapabilities");
}
STDMETHODIMP FakeGraph::CheckCapabilities(DWORD*) {
    return Unmodelled("IMediaSeeking::CheckCapabilities");
}
STDMETHODIMP FakeGraph::IsFormatSupported(const GUID*) {
    return Unmodelled("IMediaSeeking::IsFormatSupported");
}
STDMETHODIMP FakeGraph::QueryPreferredFormat(GUID*) {
    return Unmodelled("IMediaSeeking::QueryPreferredFormat");
}
STDMETHODIMP FakeGraph::GetTimeFormat(GUID*) { return Unmodelled("IMediaSeeking::GetTimeFormat"); }
STDMETHODIMP FakeGraph::IsUsingTimeFormat(const GUID*) {
    return Unmodelled("IMediaSeeking::IsUsingTimeFormat");
}
STDMETHODIMP FakeGraph::SetTimeFormat(const GUID*) {
    return Unmodelled("IMediaSeeking::SetTimeFormat");
}
STDMETHODIMP FakeGraph::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) {
    return Unmodelled("IMediaSeeking::ConvertTimeFormat");
}
STDMETHODIMP FakeGraph::GetAvailable(LONGLONG*, LONGLONG*) {
    return Unmodelled("IMediaSeeking::GetAvailable");
}
STDMETHODIMP FakeGraph::SetRate(double) { return Unmodelled("IMediaSeeking::SetRate"); }
STDMETHODIMP FakeGraph::GetRate(double*) { return Unmodelled("IMediaSeeking::GetRate"); }
STDMETHODIMP FakeGraph::GetPreroll(LONGLONG*) { return Unmodelled("IMediaSeeking::GetPreroll"); }

// --- IMediaEvent, IMediaEventEx ----------------------------------------------------------

STDMETHODIMP FakeGraph::GetEvent(long* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                                 long msTimeout) {
    if (!lEventCode || !lParam1 || !lParam2)
        return E_POINTER;
    // The timeout is journalled but not waited for, so an empty queue answers immediately. With
    // two events queued, two calls return S_OK and the third E_ABORT, its outputs untouched.
    const HRESULT hr = Enter("IMediaEvent::GetEvent", {msTimeout});
    if (FAILED(hr))
        return hr;
    if (events.empty())
        return E_ABORT;  // what the platform answers for an empty queue on timeout
    *lEventCode = events.front().code;
    *lParam1 = events.front().param1;
    *lParam2 = events.front().param2;
    // Popped after the three copies, since front() refers into the queue.
    events.pop_front();
    return S_OK;
}

STDMETHODIMP FakeGraph::FreeEventParams(long lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) {
    // Nothing is freed; the journalled triple lets a test match this call to the event that
    // GetEvent handed out.
    return Enter("IMediaEvent::FreeEventParams", {lEvCode, lParam1, lParam2});
}

STDMETHODIMP FakeGraph::SetNotifyWindow(OAHWND hwnd, long lMsg, LONG_PTR lInstanceData) {
    const HRESULT hr =
        Enter("IMediaEventEx::SetNotifyWindow", {static_cast<LONGLONG>(hwnd), lMsg, lInstanceData});
    // Just remembers the registration. Putting an event into the queue posts no message to this
    // window, so a test has to trigger the application's handler itself.
    if (SUCCEEDED(hr))
        notify = {hwnd, lMsg, lInstanceData};
    return hr;
}

STDMETHODIMP FakeGraph::GetEventHandle(OAEVENT*) {
    return Unmodelled("IMediaEvent::GetEventHandle");
}
STDMETHODIMP FakeGraph::WaitForCompletion(long, long*) {
    return Unmodelled("IMediaEvent::WaitForCompletion");
}
STDMETHODIMP FakeGraph::CancelDefaultHandling(long) {
    return Unmodelled("IMediaEvent::CancelDefaultHandling");
}
STDMETHODIMP FakeGraph::RestoreDefaultHandling(long) {
    return Unmodelled("IMediaEvent::RestoreDefaultHandling");
}
STDMETHODIMP FakeGraph::SetNotifyFlags(long) { return Unmodelled("IMediaEventEx::SetNotifyFlags"); }
STDMETHODIMP FakeGraph::GetNotifyFlags(long*) {
    return Unmodelled("IMediaEventEx::GetNotifyFlags");
}

// --- IBasicAudio -------------------------------------------------------------------------

STDMETHODIMP FakeGraph::put_Volume(long lVolume) {
    // These levels belong to the graph and are separate fields from those of FakeAudioRenderer, so
    // a test must check the object whose interface was used.
    return Store(*this, "IBasicAudio::put_Volume", audio.volume, lVolume);
}
STDMETHODIMP FakeGraph::get_Volume(long* plVolume) {
    return Report(*this, "IBasicAudio::get_Volume", plVolume, audio.volume);
}
STDMETHODIMP FakeGraph::put_Balance(long lBalance) {
    return Store(*this, "IBasicAudio::put_Balance", audio.balance, lBalance);
}
STDMETHODIMP FakeGraph::get_Balance(long* plBalance) {
    return Report(*this, "IBasicAudio::get_Balance", plBalance, audio.balance);
}

// --- FakeGraphKit ------------------------------------------------------------------------

FakeGraphKit::FakeGraphKit() { Renew(); }

// Leaves the four pointers empty and returns the names of the fakes that are still referenced. A
// leaked graph keeps its references on its filters, so one leak can give several names: with the
// grabber still added, both the graph and the grabber are listed. The factory's registrations are
// still in place here, so the check relies on them not counting as references.
std::vector<std::string> FakeGraphKit::DropAll() {
    std::vector<std::string> leaks;
    // The graph first: it holds references on the filters added to it.
    DropLast(graph, "the fake graph", leaks);
    DropLast(grabber, "the fake Sample Grabber", leaks);
    DropLast(renderer, "the fake video renderer", leaks);
    DropLast(audio, "the fake audio renderer", leaks);
    return leaks;
}

std::vector<std::string> FakeGraphKit::Renew() {
    // Has to come before the assignments below, which would release the old fakes without looking
    // at the count. On the constructor's call the pointers are empty and so is the list.
    std::vector<std::string> leaks = DropAll();
    graph = FakeGraph::Create();
    grabber = FakeSampleGrabber::Create();
    renderer = FakeFilter::Create(CLSID_VideoRenderer, {PINDIR_INPUT});
    audio = FakeAudioRenderer::Create();
    // Replaces the registration of the dropped graph; until these four calls are done the factory
    // still has entries for the old fakes, so nothing should be created through it in between.
    factory.Provide(CLSID_FilterGraph, graph->Unknown());
    // The grabber inherits IUnknown through both IBaseFilter and ISampleGrabber, so the cast names
    // the path to use.
    factory.Provide(CLSID_Z907_SampleGrabber, static_cast<IBaseFilter*>(grabber.Get()));
    factory.Provide(CLSID_VideoRenderer, static_cast<IBaseFilter*>(renderer.Get()));
    factory.Provide(CLSID_DSoundRender, static_cast<IBaseFilter*>(audio.Get()));
    return leaks;
}

FakeGraphKit::~FakeGraphKit() {
    // Runs before the members are destroyed, whose ComPtr destructors would release without
    // reporting. ADD_FAILURE does not stop the test, so one run names each leaked fake.
    for (const std::string& what : DropAll())
        ADD_FAILURE() << what << " still referenced (leak)";
}
