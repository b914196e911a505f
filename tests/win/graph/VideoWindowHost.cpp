#include "tests/win/graph/VideoWindowHost.h"

#include <gtest/gtest.h>

namespace {

constexpr char kClassName[] = "MarvoletVideoHost";

void RegisterOnce() {
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassExA(&wc) != 0;
    }();
    ASSERT_TRUE(registered) << "RegisterClassEx failed";
}

}  // namespace

VideoWindowHost::VideoWindowHost(CPlayerApp& app) : m_app(app) {
    RegisterOnce();
    // WS_POPUP has no frame: the window's size is its client size. Never shown: the layout
    // reads only rectangles, and Wine takes seconds to unmap a shown window without a window
    // manager.
    app.m_hWnd =
        CreateWindowExA(0, kClassName, "Marvolet", WS_POPUP, 100, 100, kClientWidth, kClientHeight,
                        nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(nullptr, app.m_hWnd) << "CreateWindowEx failed: " << GetLastError();
    app.m_hToolbar =
        CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 0, 0, kClientWidth, kToolbarHeight,
                        app.m_hWnd, nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(nullptr, app.m_hToolbar) << "CreateWindowEx failed: " << GetLastError();
}

VideoWindowHost::~VideoWindowHost() {
    EXPECT_TRUE(DestroyWindow(m_app.m_hWnd));
    m_app.m_hWnd = m_app.m_hToolbar = nullptr;
}

int CursorShowCount() {
    const int count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
}
