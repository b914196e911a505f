/*
 * Starts a player with a fake graph in place of an opened file, and takes it down so that the next
 * one can register the same window class in the same process.
 */
#include "tests/win/app/RunningPlayer.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/win/support/Utf8.h"

RunningPlayer::RunningPlayer(int nCmdShow) {
    m_app.InitApplication(GetModuleHandleW(nullptr), g_pszAppName);
    EXPECT_TRUE(m_app.InitInstance(nCmdShow));
    m_app.m_pGB = m_kit.graph.Get();
}

RunningPlayer::~RunningPlayer() {
    m_app.m_pGB.Reset();
    if (IsWindow(m_app.m_hWnd)) {
        EXPECT_TRUE(DestroyWindow(m_app.m_hWnd));
    }
    // A WM_QUIT left in the thread's queue would be found by the next test that looks for one.
    TakeQuitMessage();
    EXPECT_TRUE(UnregisterClassW(m_app.m_szClassName, m_app.m_hInstance)) << GetLastError();
}

std::optional<WPARAM> TakeQuitMessage() {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return std::nullopt;
    return msg.wParam;
}

std::string WindowText(HWND hWnd) {
    wchar_t text[MAX_PATH] = {};
    GetWindowTextW(hWnd, text, MAX_PATH);
    return Utf8Of(text);
}
