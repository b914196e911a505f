/*
 * Builds a DirectShow graph for one file, hosts its video in the caller's window, and drives it
 * through interfaces asked of the graph anew in each call. Open first closes any earlier graph,
 * then keeps the new one in m_graph before the remaining steps, so a failure half way still leaves
 * something for Close to take down, and Exists answers true. Run and SeekInPlace use m_graph
 * untested and need that graph; Fit, DrainEvents and Close return at once without it. COM must
 * already be initialised on the calling thread.
 */
#include "bench/playback/SameGraph.h"

#include <qedit.h>

#include <cstdio>
#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace {

const CLSID kSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
// DirectShow's default time format counts units of 100 nanoseconds.
constexpr LONGLONG kUnitsPerSecond = 10000000;

void Say(const char* call, HRESULT hr) {
    char text[256];
    std::snprintf(text, sizeof text, "same_graph: %s failed: 0x%08lx\n", call,
                  static_cast<unsigned long>(hr));
    OutputDebugStringA(text);
}

// Returns from the enclosing function on failure, so it fits only functions that return an
// HRESULT. Success codes other than S_OK pass: a file rendered only in part still goes on.
#define SAME_CHECK(call)            \
    do {                            \
        const HRESULT hr_ = (call); \
        if (FAILED(hr_)) {          \
            Say(#call, hr_);        \
            return hr_;             \
        }                           \
    } while (0)

// MinGW's headers give several DirectShow interfaces no __uuidof: each is asked for by its id.
template <typename Interface>
HRESULT Ask(IUnknown* from, REFIID iid, ComPtr<Interface>& to) {
    // Releasing the old pointer first lets a ComPtr that already holds an interface be passed
    // again without leaking it.
    return from->QueryInterface(iid, reinterpret_cast<void**>(to.ReleaseAndGetAddressOf()));
}

HRESULT AddRenderer(IGraphBuilder* graph, ComPtr<IBaseFilter>& renderer) {
    SAME_CHECK(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&renderer)));
    SAME_CHECK(graph->AddFilter(renderer.Get(), L"Video Renderer"));
    return S_OK;
}

HRESULT AddGrabber(IGraphBuilder* graph, ComPtr<IBaseFilter>& grabber) {
    SAME_CHECK(
        CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber)));
    SAME_CHECK(graph->AddFilter(grabber.Get(), L"SampleGrabber"));
    ComPtr<ISampleGrabber> control;
    SAME_CHECK(Ask(grabber.Get(), IID_ISampleGrabber, control));
    // Only the major type and subtype are set; no format block is attached, so there is nothing to
    // free. This must happen before RenderFile, because the type limits which connections the
    // grabber accepts.
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    SAME_CHECK(control->SetMediaType(&mt));
    SAME_CHECK(control->SetBufferSamples(TRUE));
    return S_OK;
}

// A file without video leaves the renderer unconnected: it goes, as in the player.
HRESULT RemoveIfUnused(IGraphBuilder* graph, IBaseFilter* renderer) {
    ComPtr<IEnumPins> pins;
    SAME_CHECK(renderer->EnumPins(&pins));
    ComPtr<IPin> pin, peer;
    // Only the first pin is looked at. A renderer that offers none stays in the graph, as does one
    // whose ConnectedTo gives any answer but "not connected".
    if (pins->Next(1, &pin, nullptr) != S_OK)
        return S_OK;
    if (pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED)
        SAME_CHECK(graph->RemoveFilter(renderer));
    return S_OK;
}

// The item name carries the low 32 bits of the graph's address and the process id, both in
// hexadecimal: a graph at 0x01a2b3c0 in process 0x1234 becomes "FilterGraph 01a2b3c0 pid
// 00001234". The cookie is what Close later needs to revoke the entry.
HRESULT Register(IUnknown* graph, DWORD* cookie) {
    ComPtr<IRunningObjectTable> rot;
    SAME_CHECK(GetRunningObjectTable(0, &rot));
    wchar_t item[64];
    std::swprintf(item, 64, L"FilterGraph %08x pid %08x",
                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(graph)),
                  static_cast<unsigned>(GetCurrentProcessId()));
    ComPtr<IMoniker> moniker;
    SAME_CHECK(CreateItemMoniker(L"!", item, &moniker));
    SAME_CHECK(rot->Register(0, graph, moniker.Get(), cookie));
    return S_OK;
}

}  // namespace

HRESULT SameGraph::Open(const wchar_t* path, HWND window, int top, LONGLONG* seconds) {
    Close();
    ComPtr<IGraphBuilder> graph;
    SAME_CHECK(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    m_graph = graph;
    ComPtr<IBaseFilter> renderer;
    SAME_CHECK(AddRenderer(graph.Get(), renderer));
    SAME_CHECK(AddGrabber(graph.Get(), m_grabber));
    // The renderer and the grabber are already in the graph here, since RenderFile tries the
    // filters it finds there before it looks for others.
    SAME_CHECK(graph->RenderFile(path, nullptr));
    SAME_CHECK(RemoveIfUnused(graph.Get(), renderer.Get()));

    ComPtr<IVideoWindow> video;
    SAME_CHECK(Ask(graph.Get(), IID_IVideoWindow, video));
    SAME_CHECK(video->put_Owner(reinterpret_cast<OAHWND>(window)));
    SAME_CHECK(video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    Fit(window, top);
    ComPtr<IBasicVideo> basic;
    SAME_CHECK(Ask(graph.Get(), IID_IBasicVideo, basic));
    long width = 0, height = 0;
    SAME_CHECK(basic->GetVideoSize(&width, &height));
    // The window's answer to the size change places the video again (Fit).
    if (!SetWindowPos(window, nullptr, 0, 0, width, height + top,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW))
        Say("SetWindowPos", HRESULT_FROM_WIN32(GetLastError()));
    ComPtr<IMediaSeeking> seeking;
    SAME_CHECK(Ask(graph.Get(), IID_IMediaSeeking, seeking));
    LONGLONG duration = 0;
    // The division drops the fraction: a duration of 95500000 units gives 9 seconds.
    SAME_CHECK(seeking->GetDuration(&duration));
    *seconds = duration / kUnitsPerSecond;
    ComPtr<IMediaEventEx> events;
    SAME_CHECK(Ask(graph.Get(), IID_IMediaEventEx, events));
    SAME_CHECK(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), SAME_GRAPH_NOTIFY, 0));
    SAME_CHECK(Register(graph.Get(), &m_rotCookie));
    return S_OK;
}

void SameGraph::Fit(HWND window, int top) {
    ComPtr<IVideoWindow> video;
    RECT client;
    if (!m_graph || FAILED(Ask(m_graph.Get(), IID_IVideoWindow, video)) ||
        !GetClientRect(window, &client))
        return;
    // The client rectangle starts at 0,0, so right and bottom are its width and height. With a
    // client area of 500 by 300 and a top of 28, the video gets 500 by 272 at 0,28.
    const HRESULT hr = video->SetWindowPosition(0, top, client.right, client.bottom - top);
    if (FAILED(hr))
        Say("SetWindowPosition", hr);
}

HRESULT SameGraph::Run() {
    ComPtr<IMediaControl> control;
    SAME_CHECK(Ask(m_graph.Get(), IID_IMediaControl, control));
    SAME_CHECK(control->Run());
    return S_OK;
}

HRESULT SameGraph::SeekInPlace(LONGLONG seconds) {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    SAME_CHECK(Ask(m_graph.Get(), IID_IMediaControl, control));
    SAME_CHECK(Ask(m_graph.Get(), IID_IMediaSeeking, seeking));
    // The state is read with no wait and remembered, so that the graph can be put back into it
    // after the seek. One that was stopped stays stopped, and a step that fails after Stop leaves
    // it stopped too.
    OAFilterState state = State_Stopped;
    SAME_CHECK(control->GetState(0, &state));
    if (state != State_Stopped)
        SAME_CHECK(control->Stop());
    // One second on, as the player's slider seek does.
    LONGLONG position = seconds * kUnitsPerSecond + kUnitsPerSecond;
    // For seconds = 12 the position is 130000000 units, the 13th second. The stop position is left
    // as it was.
    SAME_CHECK(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                     AM_SEEKING_NoPositioning));
    if (state == State_Running)
        SAME_CHECK(control->Run());
    else if (state == State_Paused)
        SAME_CHECK(control->Pause());
    return S_OK;
}

void SameGraph::DrainEvents() {
    ComPtr<IMediaEventEx> events;
    if (!m_graph || FAILED(Ask(m_graph.Get(), IID_IMediaEventEx, events)))
        return;
    long code;
    LONG_PTR first, second;
    // One posted message may stand for several events, so the queue is emptied; the zero timeout
    // ends the loop instead of waiting. Each event's parameters are freed, as some carry strings
    // or interfaces.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK)
        events->FreeEventParams(code, first, second);
}

void SameGraph::Close() {
    if (!m_graph)
        return;
    // Results are ignored from here on, so that one failing step does not keep the others from
    // running. The graph stops first, then loses its notification window, and the video is hidden
    // and detached from its owner while the graph that controls it still exists.
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(Ask(m_graph.Get(), IID_IMediaControl, control)))
        control->Stop();
    ComPtr<IMediaEventEx> events;
    if (SUCCEEDED(Ask(m_graph.Get(), IID_IMediaEventEx, events)))
        events->SetNotifyWindow(0, SAME_GRAPH_NOTIFY, 0);
    ComPtr<IVideoWindow> video;
    if (SUCCEEDED(Ask(m_graph.Get(), IID_IVideoWindow, video))) {
        video->put_Visible(OAFALSE);
        video->put_Owner(0);
    }
    ComPtr<IRunningObjectTable> rot;
    if (m_rotCookie && SUCCEEDED(GetRunningObjectTable(0, &rot)))
        rot->Revoke(m_rotCookie);
    // Zero means "not registered", so a later Close does not revoke the same entry twice.
    m_rotCookie = 0;
    m_graph.Reset();
    m_grabber.Reset();
}
