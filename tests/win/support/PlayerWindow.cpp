/*
 * Builds a real top-level window with a toolbar and stores the handles in a CPlayerApp, so that
 * handler code finds live controls to act on. The slider and labels are children of the toolbar,
 * so destroying the main window takes them along. PlayerWindow keeps no handles of its own and
 * reads them back from the application. BorrowWindow copies them into a second application, and
 * ReturnWindow clears them there without destroying anything.
 */
#include "tests/win/support/PlayerWindow.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/win/support/Utf8.h"

namespace {

constexpr wchar_t kClassName[] = L"MarvoletTestMain";
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

void RegisterOnce() {
    // The static's initializer runs once per process, because registering the same class name
    // again would fail; later calls only check the stored result again.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
        EXPECT_TRUE(InitCommonControlsEx(&icc));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered) << "RegisterClassEx failed";
}

HWND Create(const wchar_t* cls, DWORD style, int x, int width, HWND parent) {
    HWND hWnd = CreateWindowExW(0, cls, L"", style, x, 0, width, 20, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(nullptr, hWnd) << "CreateWindowEx(" << Utf8Of(cls) << ") failed: " << GetLastError();
    return hWnd;
}

}  // namespace

PlayerWindow::PlayerWindow(CPlayerApp& app) : m_app(app) {
    RegisterOnce();
    lstrcpyW(app.m_szTitle, L"Marvolet");
    app.m_hWnd = CreateWindowExW(0, kClassName, app.m_szTitle, WS_OVERLAPPEDWINDOW, 100, 100, 500,
                                 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(nullptr, app.m_hWnd) << "CreateWindowEx failed: " << GetLastError();
    app.m_hToolbar = Create(TOOLBARCLASSNAMEW, kChild | CCS_TOP, 0, 0, app.m_hWnd);
    // A toolbar made with CreateWindowEx must learn the button structure's size before it gets
    // buttons. TB_AUTOSIZE then replaces the zero width and height of 20 that Create passed.
    SendMessageA(app.m_hToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(app.m_hToolbar, TB_AUTOSIZE, 0, 0);
    app.m_hSeekBar = Create(TRACKBAR_CLASSW, kChild, 450, 150, app.m_hToolbar);
    app.m_hTitleLabel = Create(L"static", kChild, 200, 150, app.m_hToolbar);
    app.m_hTimeLabel = Create(L"static", kChild, 350, 60, app.m_hToolbar);
    app.m_hLengthLabel = Create(L"static", kChild, 400, 60, app.m_hToolbar);
    app.m_llSeekPos = 0;
    app.m_bClockRunning = true;
    app.m_bPaused = true;
    app.m_bStopped = true;
    ShowWindow(app.m_hWnd, SW_SHOWNOACTIVATE);
}

PlayerWindow::~PlayerWindow() {
    // Copied first because ReturnWindow nulls m_hWnd, which would leave DestroyWindow without a
    // window.
    const HWND hWnd = m_app.m_hWnd;
    ReturnWindow(m_app);
    if (!m_bGone) {
        EXPECT_TRUE(DestroyWindow(hWnd));
    }
}

int PlayerWindow::ToolbarHeight() const {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(m_app.m_hToolbar, &rect));
    return rect.bottom - rect.top;
}

RECT PlayerWindow::WindowRect() const {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(m_app.m_hWnd, &rect));
    return rect;
}

std::string PlayerWindow::TextOf(HWND hWnd) {
    wchar_t text[MAX_PATH + 1] = {};
    // The count includes the terminator, so a text longer than MAX_PATH characters comes back cut
    // to that length.
    GetWindowTextW(hWnd, text, MAX_PATH + 1);
    return Utf8Of(text);
}

void BorrowWindow(CPlayerApp& app, const CPlayerApp& host) {
    lstrcpyW(app.m_szTitle, host.m_szTitle);
    app.m_hWnd = host.m_hWnd;
    app.m_hToolbar = host.m_hToolbar;
    app.m_hSeekBar = host.m_hSeekBar;
    app.m_hTitleLabel = host.m_hTitleLabel;
    app.m_hTimeLabel = host.m_hTimeLabel;
    app.m_hLengthLabel = host.m_hLengthLabel;
    // The start-up state, as InitInstance leaves it.
    app.m_llSeekPos = 0;
    app.m_bClockRunning = app.m_bPaused = app.m_bStopped = true;
}

void ReturnWindow(CPlayerApp& app) {
    // Must come before the handles are cleared: the timer is identified by window and id, and
    // would otherwise keep ticking in a window that outlives this application's use of it.
    KillTimer(app.m_hWnd, CLOCK_TIMER_ID);
    app.m_hWnd = app.m_hToolbar = app.m_hSeekBar = nullptr;
    app.m_hTitleLabel = app.m_hTimeLabel = app.m_hLengthLabel = nullptr;
}
