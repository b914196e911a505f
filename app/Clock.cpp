// The position clock: advanced by the one-second timer, not read from the graph, and stopped
// when the slider's thumb reaches the media length.
#include "app/PlayerApp.h"

#include <commctrl.h>

#include "app/Auxiliary.h"
#include "app/ClockMath.h"

namespace {

// The trackbar's position is a signed 32-bit value.
LONGLONG SliderPos(HWND hSeekBar) {
    return static_cast<int32_t>(SendMessageA(hSeekBar, TBM_GETPOS, 0, 0));
}

}  // namespace

void CPlayerApp::SetClock(LONGLONG llSeconds) {
    const ClockTime t = ClockFromSeconds(llSeconds);
    m_nHour = t.nHour;
    m_nMinute = t.nMinute;
    m_nSecond = t.nSecond;
}

void CPlayerApp::DisplayTime(HWND hLabel) {
    const ClockTime t = CarryClock(ClockTime{m_nHour, m_nMinute, m_nSecond});
    m_nHour = t.nHour;
    m_nMinute = t.nMinute;
    m_nSecond = t.nSecond;

    if (SliderPos(m_hSeekBar) >= m_llDuration) {
        // Fails harmlessly when no timer runs, as when stopped media of length 0 is opened.
        KillTimer(m_hWnd, CLOCK_TIMER_ID);
        m_bClockRunning = false;
    }

    char text[kClockTextSize];
    FormatClock(t, text);
    if (!SetWindowTextA(hLabel, text))
        DebugMsg("ERROR: SetWindowText() failed (Error %ld)\n", GetLastError());
}

void CPlayerApp::OnTimer() {
    // Once a seek has put the display on the end, the media has no second past it to count:
    // the tick only finds the thumb there and stops the clock.
    const bool bCounts = m_llSeekPos < m_llDuration;
    if (bCounts)
        ++m_llSeekPos;
    // The trackbar clamps the thumb to its range.
    SendMessageA(m_hSeekBar, TBM_SETPOS, TRUE,
                 static_cast<LPARAM>(static_cast<int32_t>(static_cast<ULONGLONG>(m_llSeekPos))));
    if (bCounts)
        ++m_nSecond;
    DisplayTime(m_hTimeLabel);
}

void CPlayerApp::OnHScroll(HWND hControl) {
    // A null source is the window's own scroll bar, never the slider.
    if (!hControl || hControl != m_hSeekBar)
        return;
    const LONGLONG llPos = SliderPos(m_hSeekBar);
    const bool bPlaying = !m_bPaused && !m_bStopped;
    m_llSeekPos = llPos;
    OnPrevious(llPos);
    // The display shows the slider's second, not the one past it where the seek went.
    m_llSeekPos = llPos;
    SetClock(llPos);
    // After the clock stopped at the end, a seek starts it again, unless playback is paused
    // or stopped: then the next Play starts it.
    if (!m_bClockRunning && bPlaying &&
        !SetTimer(m_hWnd, CLOCK_TIMER_ID, CLOCK_TIMER_PERIOD_MS, nullptr))
        DebugMsg("ERROR: SetTimer() failed (Error %ld)\n", GetLastError());
    // The graph no longer stands at its start (also when the seek failed): Play goes on from
    // here, not from zero.
    m_bStopped = false;
}
