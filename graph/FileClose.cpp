// Tear-down of the graph, in a fixed order: stop it, detach the event window, hide and
// un-own the video window, withdraw the running-object-table entry, then drop the graph
// before the grabber. A failed query leaves everything in place for another try.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/SharedAudioRenderer.h"
#include "graph/VideoWindow.h"

#include <commctrl.h>

using Microsoft::WRL::ComPtr;

namespace {

void ClearText(HWND hLabel) {
    if (!SetWindowTextA(hLabel, ""))
        DebugMsg("ERROR: SetWindowText() failed (Error %ld)\n", GetLastError());
}

}  // namespace

HRESULT CPlayerApp::OnFileClose() {
    if (!m_pGB)
        return E_ABORT;
    // Back into the main window first, so the cursor is shown again. At exit the window is
    // already gone (the application object closes the graph after the message loop).
    const bool bWindow = IsWindow(m_hWnd) != FALSE;
    if (m_bFullScreen && bWindow)
        Reported(LeaveFullScreen(), "LeaveFullScreen()");

    ComPtr<IMediaControl> pMC;
    HRESULT hr = Reported(
        m_pGB->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(pMC.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaControl, (void **)&pMC)");
    if (FAILED(hr))
        return hr;
    if (pMC)
        Reported(pMC->Stop(), "pMC->Stop()");

    ComPtr<IMediaEventEx> pME;
    hr = Reported(
        m_pGB->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(pME.GetAddressOf())),
        "m_pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)");
    if (FAILED(hr))
        return hr;
    if (pME)
        Reported(pME->SetNotifyWindow(0, WM_GRAPHNOTIFY, 0),
                 "pME->SetNotifyWindow(NULL, WM_GRAPHNOTIFY, 0)");

    ComPtr<IVideoWindow> pVW;
    hr = QueryVideoWindow(m_pGB.Get(), pVW);
    if (FAILED(hr))
        return hr;
    if (pVW) {
        // A graph without a video renderer (sound only, a failed render) has no window.
        const HRESULT hrVisible = pVW->put_Visible(OAFALSE);
        if (hrVisible != E_NOINTERFACE) {
            Reported(hrVisible, "pVW->put_Visible(OAFALSE)");
            Reported(pVW->put_Owner(0), "pVW->put_Owner(NULL)");
        }
    }
    pVW.Reset();
    TakeBackSharedAudioRenderer(m_pGB.Get(), m_pAudioRenderer.Get());

    if (m_dwGraphRegister != 0) {
        RevokeGraphFromRot(m_dwGraphRegister);
        m_dwGraphRegister = 0;
    }
    m_pGB.Reset();
    m_pSG.Reset();

    // Full screen that could not be left properly ends with its video window all the same.
    if (m_bFullScreen) {
        ShowCursor(TRUE);
        m_bFullScreen = false;
        m_hFullScreenVideo = nullptr;
    }
    // Nothing is playing any more: the clock halts and the display starts afresh. The next
    // Play restarts the clock from zero, as after Stop.
    m_bStopped = true;
    m_bPaused = true;
    m_llSeekPos = 0;
    m_llDuration = 0;
    if (!bWindow)
        return S_OK;
    if (!SetWindowTextW(m_hWnd, m_szTitle))
        DebugMsg("ERROR: SetWindowText() failed (Error %ld)\n", GetLastError());
    KillTimer(m_hWnd, CLOCK_TIMER_ID);  // fails harmlessly when no timer runs
    ClearText(m_hTitleLabel);
    ClearText(m_hTimeLabel);
    ClearText(m_hLengthLabel);
    SendMessageA(m_hSeekBar, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(m_hSeekBar, TBM_SETRANGEMAX, FALSE, 0);
    SendMessageA(m_hSeekBar, TBM_SETPOS, TRUE, 0);
    return S_OK;
}
