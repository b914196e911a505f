/*
 * Prepares the player for a newly chosen medium: caption, filter graph, video window, window size,
 * length display, event notification and running object table. Results are kept in the CPlayerApp
 * passed in, while interfaces queried from the graph live in local ComPtrs and are released on
 * return. CreateFilterGraph has to succeed first, because the steps that query m_pGB use it
 * unchecked. AbandonGraph is the way out when rendering is given up.
 */
#include "graph/OpenSteps.h"

#include <commctrl.h>

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/ComFactory.h"
#include "graph/VideoWindow.h"
#include "graph/WindowFit.h"
#include "urlreader/UrlUserInfo.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000;

// The trackbar takes 32-bit positions: the low 32 bits, as a signed number.
LPARAM SliderValue(LONGLONG llSeconds) {
    return static_cast<LPARAM>(static_cast<LONG>(static_cast<ULONG>(llSeconds)));
}

}  // namespace

// A null text gives an empty caption.
void ShowInCaption(HWND hWnd, const wchar_t* pszText) {
    // A password typed in a URL never shows.
    if (!SetWindowTextW(hWnd, MaskPassword(pszText ? pszText : L"").c_str()))
        DebugMsg("ERROR: SetWindowText() failed (Error %ld)\n", GetLastError());
    if (!UpdateWindow(hWnd))
        DebugMsg("ERROR: UpdateWindow() failed (Error %ld)\n", GetLastError());
}

HRESULT CreateFilterGraph(CPlayerApp& app) {
    const HRESULT hr = Reported(
        CreateComObject(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                        reinterpret_cast<void**>(app.m_pGB.ReleaseAndGetAddressOf())),
        "CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, "
        "(void **)&m_pGB)");
    if (FAILED(hr))
        return hr;
    // A success code without an object counts as a failure too, since later steps dereference
    // m_pGB.
    if (!app.m_pGB)
        return E_NOINTERFACE;
    // Set only once a graph exists. A seek clears m_bStopped again, which ends the restart from
    // zero.
    app.m_bStopped = true;
    app.m_bPaused = true;
    return S_OK;
}

void AbandonGraph(CPlayerApp& app) {
    app.m_pSG.Reset();
    app.m_pAudioRenderer.Reset();
    // The format describes the connection of the renderer just dropped; kept, it would be taken
    // for that of the next one.
    app.m_audioRendererFormat.clear();
    app.m_pGB.Reset();
    app.m_bStillPicture = false;
}

HRESULT AttachVideoWindow(CPlayerApp& app) {
    ComPtr<IVideoWindow> pVW;
    const HRESULT hr = QueryVideoWindow(app.m_pGB.Get(), pVW);
    if (FAILED(hr))
        return hr;
    // Success without an interface means there is nothing to attach, yet the layout below still
    // runs.
    if (pVW) {
        Reported(pVW->put_Owner(reinterpret_cast<OAHWND>(app.m_hWnd)),
                 "pVW->put_Owner((OAHWND)m_hWnd)");
        // The style has no caption or border bits, so the video lies frameless inside its new
        // owner.
        Reported(pVW->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
                 "pVW->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)");
    }
    Reported(app.OnSize(), "OnSize()");
    return S_OK;
}

HRESULT FitWindowToVideo(CPlayerApp& app) {
    ComPtr<IBasicVideo> pBV;
    // The graph manager offers IBasicVideo itself, with or without a video stream, so a failure
    // here is a real error and not a sign of sound-only media.
    const HRESULT hr = Reported(
        app.m_pGB->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(pBV.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IBasicVideo, (void **)&pBV)");
    if (FAILED(hr))
        return hr;
    // No video size (no video stream): the window keeps its size, without a message.
    FitSize video{};
    if (!ReadVideoDisplaySize(app.m_pGB.Get(), pBV.Get(), video))
        return S_OK;
    // The window procedure answers the size change with OnSize, which fits the video to it.
    FitMainWindowToVideo(app.m_hWnd, app.m_hToolbar, video);
    return S_OK;
}

HRESULT ReadMediaLength(CPlayerApp& app) {
    ComPtr<IMediaSeeking> pVWs;
    const HRESULT hr = Reported(
        app.m_pGB->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(pVWs.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaSeeking, (void **)&pVWs)");
    if (FAILED(hr))
        return hr;
    // Stays 0 if no duration is delivered, which gives an empty slider range and a zero length.
    LONGLONG llDuration = 0;
    if (pVWs)
        Reported(pVWs->GetDuration(&llDuration), "pVWs->GetDuration(&llDuration)");
    // Whole seconds, the fraction dropped: 95,500,000 units of 100 ns become 9.
    app.m_llDuration = llDuration / kUnitsPerSecond;
    // Minimum and maximum one by one: TBM_SETRANGE carries only 16 bits of each.
    SendMessageA(app.m_hSeekBar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(app.m_hSeekBar, TBM_SETRANGEMAX, TRUE, SliderValue(app.m_llDuration));
    // Before the length label: DisplayTime stops the clock when the thumb is at the end.
    app.m_llSeekPos = 0;
    SendMessageA(app.m_hSeekBar, TBM_SETPOS, TRUE, 0);
    // DisplayTime is given only the label, so the length reaches it through the clock.
    app.SetClock(app.m_llDuration);
    app.DisplayTime(app.m_hLengthLabel);
    return S_OK;
}

HRESULT NotifyMainWindow(CPlayerApp& app) {
    ComPtr<IMediaEventEx> pME;
    const HRESULT hr = Reported(
        app.m_pGB->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(pME.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)");
    if (FAILED(hr))
        return hr;
    // The message only announces events; its handler still has to fetch them from the graph. The
    // last argument, 0, comes back as the message's lParam.
    if (pME)
        Reported(pME->SetNotifyWindow(reinterpret_cast<OAHWND>(app.m_hWnd), WM_GRAPHNOTIFY, 0),
                 "pME->SetNotifyWindow((OAHWND)m_hWnd, WM_GRAPHNOTIFY, 0)");
    return S_OK;
}

void RegisterGraph(CPlayerApp& app) {
    const HRESULT hr = RegisterGraphInRot(app.m_pGB.Get(), &app.m_dwGraphRegister);
    if (FAILED(hr)) {
        DebugMsg("Failed to register filter graph with ROT!  hr=0x%x", hr);
        // 0 marks that there is no registration to revoke, whatever the failed call left in the
        // field.
        app.m_dwGraphRegister = 0;
    }
}
