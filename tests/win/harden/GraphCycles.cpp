/*
 * Drives single open, play and close cycles over a clip in two ways and reports each as an empty
 * string or a text naming the step that failed. The player way calls the application object's
 * handlers, with the open dialog replaced by a function that answers from a file-wide path. The
 * bare way builds a filter graph directly, and its options decide which filters go in, come out or
 * outlive the graph. Both judge playing by the same test: the graph's position must pass a fixed
 * mark within a time limit.
 */
#include "tests/win/harden/GraphCycles.h"

#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <cstdio>

#include "app/PlayerApp.h"
#include "graph/OpenDialog.h"
#include "tests/win/support/MessagePump.h"
#include "tests/win/support/PlayerWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

// Playing is shown once the position has passed this (100-ns units), within the bound.
constexpr LONGLONG kPlayedUnits = 3000000;
// In milliseconds, against the 0.3 s of media (3000000 x 100 ns) that has to go by.
constexpr DWORD kPlayBoundMs = 15000;

const CLSID kSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

std::wstring g_clip;  // what the scripted dialog picks

// Stands in for the system's open dialog, so it fills the same fields from g_clip; FALSE reads as
// a dialog that picked nothing.
BOOL WINAPI PickClip(OPENFILENAMEW* pOfn) {
    // nMaxFile counts the terminating null too: a path of 259 characters needs a buffer of at
    // least 260.
    if (g_clip.size() + 1 > pOfn->nMaxFile)
        return FALSE;
    lstrcpyW(pOfn->lpstrFile, g_clip.c_str());
    if (pOfn->lpstrFileTitle) {
        const size_t slash = g_clip.find_last_of(L'\\');
        // Without a backslash the whole string is the title. A title longer than the buffer is cut
        // short and still terminated.
        lstrcpynW(pOfn->lpstrFileTitle,
                  g_clip.c_str() + (slash == std::wstring::npos ? 0 : slash + 1),
                  static_cast<int>(pOfn->nMaxFileTitle));
    }
    return TRUE;
}

std::string Failure(const char* what, HRESULT hr) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: 0x%08lx", what, static_cast<unsigned long>(hr));
    return text;
}

// A null graph or a failed query counts as not there yet, so a graph that cannot tell its position
// shows up as a timeout in PlayedAWhile.
bool PositionPassed(IGraphBuilder* graph, LONGLONG units) {
    ComPtr<IMediaSeeking> seeking;
    LONGLONG position = 0;
    return graph && SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&seeking))) &&
           SUCCEEDED(seeking->GetCurrentPosition(&position)) && position >= units;
}

bool PlayedAWhile(IGraphBuilder* graph) {
    return PumpUntil([&] { return PositionPassed(graph, kPlayedUnits); }, kPlayBoundMs);
}

}  // namespace

struct PlayerCycles::Impl {
    // Declared before the window, which is built on it and so must be destroyed first.
    CPlayerApp app;
    PlayerWindow window{app};
    OpenFileNameFn previous = nullptr;
};

PlayerCycles::PlayerCycles(const std::string& clip) : m_impl(new Impl) {
    g_clip = std::wstring(clip.begin(), clip.end());  // a test clip's path: ASCII
    m_impl->previous = SetOpenFileNameFn(&PickClip);
}

// A cycle that returned early may leave its graph open; it is closed here while the window still
// exists, and then the earlier dialog function is put back.
PlayerCycles::~PlayerCycles() {
    if (m_impl->app.m_pGB)
        m_impl->app.OnFileClose();
    SetOpenFileNameFn(m_impl->previous);
}

CPlayerApp& PlayerCycles::App() { return m_impl->app; }

std::string PlayerCycles::OpenPlayClose(bool filtered) {
    CPlayerApp& app = m_impl->app;
    HRESULT hr = filtered ? app.OnFilterOpen() : app.OnFileOpen();
    // Strict on purpose of the check: S_FALSE, a success code, is a failure here too, while OnPlay
    // below only has to avoid an error code.
    if (hr != S_OK)
        return Failure(filtered ? "OnFilterOpen" : "OnFileOpen", hr);
    hr = app.OnPlay();
    if (FAILED(hr))
        return Failure("OnPlay", hr);
    // Kept rather than returned at once, so that Close still runs; a failing Close replaces it.
    std::string problem;
    if (!PlayedAWhile(app.m_pGB.Get()))
        problem = "the position did not move";
    hr = app.OnFileClose();
    if (hr != S_OK)
        return Failure("OnFileClose", hr);
    return problem;
}

bool ParseBareVariant(const std::string& name, BareOptions& o) {
    // Each variant turns one part of the baseline off, or one step on.
    static const struct {
        const char* name;
        bool BareOptions::*option;
        bool value;
    } kVariants[] = {
        {"graph-only", &BareOptions::renderFile, false},
        {"no-run", &BareOptions::run, false},
        {"no-grabber", &BareOptions::grabber, false},
        {"no-audio", &BareOptions::audio, false},
        {"no-video", &BareOptions::video, false},
        {"free-libraries", &BareOptions::freeLibraries, true},
        {"source-only", &BareOptions::sourceOnly, true},
        {"clockless", &BareOptions::clockless, true},
        {"reuse-audio", &BareOptions::reuseAudio, true},
    };
    // Reset first, so options from an earlier call do not carry over, and an unknown name leaves
    // the baseline behind. For example, "no-audio" gives the defaults with audio false.
    o = BareOptions{};
    if (name == "baseline")
        return true;
    for (const auto& v : kVariants)
        if (name == v.name) {
            o.*v.option = v.value;
            return true;
        }
    return false;
}

namespace {

// Must run before the file is rendered: the media type limits what the grabber's input accepts
// when the graph connects it. The graph keeps its own reference, so the local ones may go at
// return.
HRESULT AddGrabber(IGraphBuilder* graph) {
    ComPtr<IBaseFilter> filter;
    HRESULT hr =
        CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter));
    if (FAILED(hr))
        return hr;
    hr = graph->AddFilter(filter.Get(), L"SampleGrabber");
    if (FAILED(hr))
        return hr;
    ComPtr<ISampleGrabber> grabber;
    hr = filter.As(&grabber);
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    hr = grabber->SetMediaType(&mt);
    if (FAILED(hr))
        return hr;
    return grabber->SetBufferSamples(TRUE);
}

// Fails when no filter has that name, so removing the audio renderer reports a problem for a clip
// without sound.
HRESULT RemoveByName(IGraphBuilder* graph, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = graph->FindFilterByName(name, &filter);
    return FAILED(hr) ? hr : graph->RemoveFilter(filter.Get());
}

std::string RenderRunStop(IGraphBuilder* graph, const std::wstring& clip, const BareOptions& o,
                          ComPtr<IBaseFilter>& audio) {
    HRESULT hr;
    if (o.sourceOnly) {
        ComPtr<IBaseFilter> source;
        hr = graph->AddSourceFilter(clip.c_str(), L"Source", &source);
        return FAILED(hr) ? Failure("AddSourceFilter", hr) : "";
    }
    // The reused renderer goes in before rendering, which then connects the sound to it.
    if (o.reuseAudio && !audio &&
        FAILED(hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&audio))))
        return Failure("CoCreateInstance(CLSID_DSoundRender)", hr);
    // The renderer is created in the first cycle only, but added in each one, since
    // BuildRunRelease takes it out of every graph. It gets the name that RemoveByName looks for.
    if (o.reuseAudio && FAILED(hr = graph->AddFilter(audio.Get(), L"Default DirectSound Device")))
        return Failure("adding the reused audio renderer", hr);
    if (FAILED(hr = graph->RenderFile(clip.c_str(), nullptr)))
        return Failure("RenderFile", hr);
    if (!o.audio && FAILED(hr = RemoveByName(graph, L"Default DirectSound Device")))
        return Failure("removing the audio renderer", hr);
    if (!o.video && FAILED(hr = RemoveByName(graph, L"Video Renderer")))
        return Failure("removing the video renderer", hr);
    if (!o.run)
        return "";
    ComPtr<IMediaControl> control;
    if (FAILED(hr = graph->QueryInterface(IID_PPV_ARGS(&control))) || FAILED(hr = control->Run()))
        return Failure("Run", hr);
    // Without a video renderer the clock still runs the audio, and the other way round.
    const std::string problem = PlayedAWhile(graph) ? "" : "the position did not move";
    // Stopped even when the position did not move, so the graph is not released while running.
    if (FAILED(hr = control->Stop()))
        return Failure("Stop", hr);
    return problem;
}

}  // namespace

struct BareCycles::Impl {
    BareOptions options;
    HRESULT com = E_FAIL;
    ComPtr<IBaseFilter> audio;  // the reused renderer, with reuseAudio
};

BareCycles::BareCycles(const BareOptions& options) : m_impl(new Impl) {
    m_impl->options = options;
    m_impl->com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

// The renderer must be released while COM is still up. S_FALSE from CoInitializeEx also needs its
// CoUninitialize, which SUCCEEDED covers; a failed call must not be balanced.
BareCycles::~BareCycles() {
    m_impl->audio.Reset();
    if (SUCCEEDED(m_impl->com))
        CoUninitialize();
}

std::string BareCycles::BuildRunRelease(const std::wstring& clip) {
    const BareOptions& o = m_impl->options;
    std::string problem;
    {
        // The block ends the life of every local graph pointer before the libraries are freed
        // below.
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&graph));
        if (FAILED(hr))
            return Failure("CoCreateInstance(CLSID_FilterGraph)", hr);
        if (o.grabber && FAILED(hr = AddGrabber(graph.Get())))
            return Failure("adding the Sample Grabber", hr);
        ComPtr<IBaseFilter> renderer;
        hr = CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&renderer));
        if (FAILED(hr))
            return Failure("CoCreateInstance(CLSID_VideoRenderer)", hr);
        if (FAILED(hr = graph->AddFilter(renderer.Get(), L"Video Renderer")))
            return Failure("adding the video renderer", hr);
        // From here the graph holds the renderer, so with video false its removal drops it and
        // does not just disconnect it.
        renderer.Reset();
        if (o.renderFile)
            problem = RenderRunStop(graph.Get(), clip, o, m_impl->audio);
        // Taken out before the graph goes, so that it outlives it.
        if (m_impl->audio && FAILED(hr = graph->RemoveFilter(m_impl->audio.Get())))
            return Failure("taking the reused audio renderer out", hr);
        ComPtr<IMediaFilter> filter;
        if (o.clockless &&
            (FAILED(hr = graph.As(&filter)) || FAILED(hr = filter->SetSyncSource(nullptr))))
            return Failure("SetSyncSource(NULL)", hr);
    }
    // Only DLLs without live objects can be unloaded, so this has to follow the graph's release.
    if (o.freeLibraries)
        CoFreeUnusedLibraries();
    return problem;
}
