// A window of the probe's own, for tests that need another program's window in front of the
// player. Command line only: the probe replies once the window is in the foreground, then runs
// its message loop until the window is closed.
#include "winprobe/Commands.h"
#include "winprobe/WindowInfo.h"

namespace {

constexpr wchar_t kClassName[] = L"WinprobeHelper";
constexpr ULONGLONG SETTLE_MS = 300;

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::string HelperWindowCommand(const Args& args) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    CheckWin32(RegisterClassW(&wc) != 0, "RegisterClassW");
    HWND window = CreateWindowExW(0, kClassName, args.Text(0).c_str(), WS_OVERLAPPEDWINDOW, 40, 40,
                                  400, 300, nullptr, nullptr, instance, nullptr);
    CheckWin32(window != nullptr, "CreateWindowExW");
    ShowWindow(window, SW_SHOW);  // returns the previous visibility, not an error
    // Showing activates it; each change of foreground sends the window it leaves a message,
    // so the window is not brought to the front a second time.
    if (GetForegroundWindow() != window)
        CheckWin32(SetForegroundWindow(window), "SetForegroundWindow");
    // The first showing's activation and the X server's answers to it arrive as messages:
    // taken in only later, they could make the window take the foreground back after a test
    // has moved it. So the window settles (no message for a while) before the probe replies.
    ULONGLONG quietSince = GetTickCount64();
    while (GetTickCount64() - quietSince < SETTLE_MS) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            quietSince = GetTickCount64();
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    return DescribeWindow(window);
}

int RunMessageLoop() {
    MSG msg;
    int got = 0;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return got < 0 ? 1 : 0;
}
