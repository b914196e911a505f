// Waiting on the test's own thread while its windows keep working: pumps this thread's
// messages until a condition holds or a bound passes.
#pragma once

#include <windows.h>

// Returns done() once it holds, or done()'s last answer after boundMs.
template <class Done>
bool PumpUntil(Done done, DWORD boundMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start > boundMs)
            return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}
