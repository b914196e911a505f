// Play, Pause and Stop, with the clock that follows them: it halts during a pause and goes
// on from there at the next Play, and after Stop (or a new file) Play restarts it from zero.
// m_bStopped marks that restart (a seek clears it: the graph then stands elsewhere);
// m_bPaused holds while the graph is not running, so a seek knows whether to start the clock.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/GraphCommand.h"
#include "graph/VideoWindow.h"

#include <commctrl.h>

using Microsoft::WRL::ComPtr;

namespace {

void SetFocusTo(HWND hWnd) {
    // SetFocus returns null also when no window had the focus: only a set error is a failure.
    SetLastError(0);
    if (!SetFocus(hWnd) && GetLastError() != 0)
        DebugMsg("ERROR: SetFocus() failed (Error %ld)\n", GetLastError());
}

void BringToFront(HWND hWnd) {
    ShowWindow(hWnd, SW_SHOW);  // returns the previous visibility, not an error
    if (!UpdateWindow(hWnd))
        DebugMsg("ERROR: UpdateWindow() failed (Error %ld)\n", GetLastError());
    if (!SetForegroundWindow(hWnd))
        DebugMsg("ERROR: SetForegroundWindow() failed (Error %ld)\n", GetLastError());
    SetFocusTo(hWnd);
}

// Start of Pause and Stop: a graph and its control interface.
HRESULT StartControl(CPlayerApp& app, ComPtr<IMediaControl>& pMC) {
    const HRESULT hr = EnsureGraph(app);
    if (FAILED(hr))
        return hr;
    return QueryMediaControl(app.m_pGB.Get(), pMC);
}

}  // namespace

HRESULT CPlayerApp::OnPlay() {
    HRESULT hr = EnsureGraph(*this);
    if (FAILED(hr))
        return hr;
    BringToFront(m_hWnd);
    ComPtr<IMediaControl> pMC;
    hr = QueryMediaControl(m_pGB.Get(), pMC);
    if (FAILED(hr))
        return hr;
    if (!SetTimer(m_hWnd, CLOCK_TIMER_ID, CLOCK_TIMER_PERIOD_MS, nullptr))
        DebugMsg("ERROR: SetTimer() failed (Error %ld)\n", GetLastError());
    if (m_bStopped) {
        // The graph starts from its first frame: so does the whole position display.
        m_nHour = m_nMinute = m_nSecond = 0;
        m_llSeekPos = 0;
        SendMessageA(m_hSeekBar, TBM_SETPOS, TRUE, 0);
    }
    // Whatever came before (a seek in the stopped graph, a pause), Play shows what plays.
    if (!SetWindowTextW(m_hTitleLabel, m_szFileTitle))
        DebugMsg("ERROR: SetWindowText() failed (Error %ld)\n", GetLastError());
    m_bStopped = false;
    m_bPaused = false;
    hr = Reported(pMC->Run(), "pMC->Run()");
    SetFocusTo(m_hWnd);
    return hr;
}

HRESULT CPlayerApp::OnPause() {
    ComPtr<IMediaControl> pMC;
    HRESULT hr = StartControl(*this, pMC);
    if (FAILED(hr))
        return hr;
    hr = Reported(pMC->Pause(), "pMC->Pause()");
    KillTimer(m_hWnd, CLOCK_TIMER_ID);  // fails harmlessly when the clock already halted
    m_bPaused = true;
    return hr;
}

HRESULT CPlayerApp::OnStop() {
    ComPtr<IMediaControl> pMC;
    HRESULT hr = StartControl(*this, pMC);
    if (FAILED(hr))
        return hr;
    Reported(pMC->Stop(), "pMC->Stop()");
    ComPtr<IMediaSeeking> pMS;
    hr = QueryMediaSeeking(m_pGB.Get(), pMS);
    if (FAILED(hr))
        return hr;
    SeekTo(pMS.Get(), 0);
    // Paused rather than stopped, so the first frame stays on show.
    hr = Reported(pMC->Pause(), "pMC->Pause()");
    KillTimer(m_hWnd, CLOCK_TIMER_ID);
    m_bStopped = true;
    m_bPaused = true;  // the graph stays paused on its first frame
    return hr;
}
