// Entry point and message loop of the player.
#include "app/PlayerApp.h"

#include "app/Auxiliary.h"
#include "app/HeldMessages.h"
#include "graph/BoundedRender.h"

// Built before WinMain runs and destroyed after it returns, so the graph outlives the window.
static CPlayerApp g_App;

// A render given up at its bound may still run inside the platform's filters, whose libraries
// an ordinary exit unloads under it (Wine's GStreamer threads then crash the process). So the
// player lets go of its own graph and ends without unloading anything.
[[noreturn]] static void EndAmidRenders(int code) {
    g_App.m_pSG.Reset();
    g_App.m_pGB.Reset();
    g_App.m_pAudioRenderer.Reset();
    if (!TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code)))
        DebugMsg("ERROR: TerminateProcess() failed (Error %ld)\n", GetLastError());
    ExitProcess(static_cast<UINT>(code));
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    g_App.InitApplication(hInstance, g_pszAppName);
    if (!g_App.InitInstance(nCmdShow))
        return 0;

    // There is no accelerator table (keys act on release, in WndProc), so this is null.
    HACCEL hAccel = LoadAcceleratorsW(hInstance, g_App.m_szClassName);
    MSG msg;
    for (;;) {
        // What came while an open waited for its render goes first, as it came (already
        // translated).
        if (TakeHeldMessage(&msg)) {
            if (msg.message != WM_QUIT) {
                DispatchMessageW(&msg);
                continue;
            }
            PostQuitMessage(static_cast<int>(msg.wParam));
        }
        // Wide messages for the Unicode main window: typed text is not narrowed on its way.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            if (RendersStillRunning() > 0)
                EndAmidRenders(static_cast<int>(msg.wParam));
            return static_cast<int>(msg.wParam);
        }
        if (got == -1) {
            DebugMsg("ERROR: GetMessage() failed (Error %ld)\n", GetLastError());
            return 1;
        }
        if (hAccel && TranslateAcceleratorW(msg.hwnd, hAccel, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
