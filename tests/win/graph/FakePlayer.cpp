#include "tests/win/graph/FakePlayer.h"

#include <commctrl.h>

LONG SliderPos(HWND hSeekBar) { return static_cast<LONG>(SendMessageA(hSeekBar, TBM_GETPOS, 0, 0)); }
LONG SliderMax(HWND hSeekBar)
{
    return static_cast<LONG>(SendMessageA(hSeekBar, TBM_GETRANGEMAX, 0, 0));
}
LONG SliderMin(HWND hSeekBar)
{
    return static_cast<LONG>(SendMessageA(hSeekBar, TBM_GETRANGEMIN, 0, 0));
}

bool ClockTimerRuns(HWND hWnd)
{
    if (!KillTimer(hWnd, CLOCK_TIMER_ID))
        return false;
    EXPECT_NE(0u, SetTimer(hWnd, CLOCK_TIMER_ID, CLOCK_TIMER_PERIOD_MS, nullptr));
    return true;
}
