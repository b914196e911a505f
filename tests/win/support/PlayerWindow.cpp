#include "tests/win/support/PlayerWindow.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kClassName[] = "MarvoletTestMain";
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

void RegisterOnce() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
        EXPECT_TRUE(InitCommonControlsEx(&icc));
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        return RegisterClassExA(&wc) != 0;
    }();
    EXPECT_TRUE(registered) << "RegisterClassEx failed";
}

HWND Create(const char* cls, DWORD style, int x, int width, HWND parent) {
    HWND hWnd = CreateWindowExA(0, cls, "", style, x, 0, width, 20, parent, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(nullptr, hWnd) << "CreateWindowEx(" << cls << ") failed: " << GetLastError();
    return hWnd;
}

}  // namespace

PlayerWindow::PlayerWindow(CPlayerApp& app) : m_app(app) {
    RegisterOnce();
    lstrcpyA(app.m_szTitle, "Marvolet");
    app.m_hWnd = CreateWindowExA(0, kClassName, app.m_szTitle, WS_OVERLAPPEDWINDOW, 100, 100, 500,
                                 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(nullptr, app.m_hWnd) << "CreateWindowEx failed: " << GetLastError();
    app.m_hToolbar = Create(TOOLBARCLASSNAMEA, kChild | CCS_TOP, 0, 0, app.m_hWnd);
    SendMessageA(app.m_hToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(app.m_hToolbar, TB_AUTOSIZE, 0, 0);
    app.m_hSeekBar = Create(TRACKBAR_CLASSA, kChild, 450, 150, app.m_hToolbar);
    app.m_hTitleLabel = Create("static", kChild, 200, 150, app.m_hToolbar);
    app.m_hTimeLabel = Create("static", kChild, 350, 60, app.m_hToolbar);
    app.m_hLengthLabel = Create("static", kChild, 400, 60, app.m_hToolbar);
    app.m_llSeekPos = 0;
    app.m_bClockRunning = true;
    app.m_bPaused = true;
    app.m_bStopped = true;
    ShowWindow(app.m_hWnd, SW_SHOWNOACTIVATE);
}

PlayerWindow::~PlayerWindow() {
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
    char text[MAX_PATH + 1] = {};
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

void BorrowWindow(CPlayerApp& app, const CPlayerApp& host) {
    lstrcpyA(app.m_szTitle, host.m_szTitle);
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
    KillTimer(app.m_hWnd, CLOCK_TIMER_ID);
    app.m_hWnd = app.m_hToolbar = app.m_hSeekBar = nullptr;
    app.m_hTitleLabel = app.m_hTimeLabel = app.m_hLengthLabel = nullptr;
}
