// Entry point and message loop of the player.
#include "app/PlayerApp.h"

#include "app/Auxiliary.h"

// Built before WinMain runs and destroyed after it returns, so the graph outlives the window.
static CPlayerApp g_App;

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    g_App.InitApplication(hInstance, g_pszAppName);
    if (!g_App.InitInstance(nCmdShow))
        return 0;

    // There is no accelerator table (keys act on release, in WndProc), so this is null.
    HACCEL hAccel = LoadAcceleratorsA(hInstance, g_App.m_szClassName);
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(msg.wParam);
        if (got == -1) {
            DebugMsg("ERROR: GetMessage() failed (Error %ld)\n", GetLastError());
            return 1;
        }
        if (hAccel && TranslateAcceleratorA(msg.hwnd, hAccel, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
