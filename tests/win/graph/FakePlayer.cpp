/*
 * Reads window, slider, cursor and timer state back through the platform, and ties a fake player
 * to a borrowed window: the constructor takes the window, the destructor drops the graph
 * references before giving it back.
 */
#include "tests/win/graph/FakePlayer.h"

#include <commctrl.h>

LONG SliderPos(HWND hSeekBar) {
    return static_cast<LONG>(SendMessageA(hSeekBar, TBM_GETPOS, 0, 0));
}
LONG SliderMax(HWND hSeekBar) {
    return static_cast<LONG>(SendMessageA(hSeekBar, TBM_GETRANGEMAX, 0, 0));
}
LONG SliderMin(HWND hSeekBar) {
    return static_cast<LONG>(SendMessageA(hSeekBar, TBM_GETRANGEMIN, 0, 0));
}

RECT WindowRect(HWND hWnd) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(hWnd, &rect));
    return rect;
}

int ToolbarHeight(HWND hToolbar) {
    const RECT rect = WindowRect(hToolbar);
    return rect.bottom - rect.top;
}

std::vector<std::string> GraphMessages(const DebugCapture& capture) {
    std::vector<std::string> messages;
    for (const std::string& m : capture.Messages())
        if (m.rfind("ERROR: SetForegroundWindow()", 0) != 0)
            messages.push_back(m);
    return messages;
}

int CursorShowCount() {
    // ShowCursor(FALSE) returns the count after lowering it, so one is added: from 0 it returns
    // -1, and count is 0.
    const int count = ShowCursor(FALSE) + 1;
    ShowCursor(TRUE);
    return count;
}

bool ClockTimerRuns(HWND hWnd) {
    if (!KillTimer(hWnd, CLOCK_TIMER_ID))
        return false;
    // KillTimer succeeded, so the timer existed; the new one starts its period afresh.
    EXPECT_NE(0u, SetTimer(hWnd, CLOCK_TIMER_ID, CLOCK_TIMER_PERIOD_MS, nullptr));
    return true;
}

void FakePlayer::Abandon() {
    if (app.m_dwGraphRegister != 0)
        RevokeGraphFromRot(app.m_dwGraphRegister);
    // Zeroed so that a second Abandon revokes nothing.
    app.m_dwGraphRegister = 0;
    app.m_pGB.Reset();
    app.m_pSG.Reset();
    app.m_pAudioRenderer.Reset();
}

FakePlayer::FakePlayer(const CPlayerApp& host) {
    dialog.Choose(kPath);
    BorrowWindow(app, host);
}

FakePlayer::~FakePlayer() {
    Abandon();
    ReturnWindow(app);
}
