// Stands in for the screenshot notice box (SetNoticeBoxFn) while in scope: records each
// showing and runs a test's check while the box "is open", as a real box's own message loop
// would run the player's other work.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/ScreenShot.h"

class ScriptedNotice {
public:
    struct Showing {
        HWND owner;
        std::wstring text;
        std::wstring caption;
        UINT type;
    };

    ScriptedNotice();   // installs itself
    ~ScriptedNotice();  // restores the previous notice function
    ScriptedNotice(const ScriptedNotice&) = delete;
    ScriptedNotice& operator=(const ScriptedNotice&) = delete;

    // Runs inside the next showing only (so a screenshot taken from it shows a plain box).
    void WhileNextIsOpen(std::function<void()> check) { m_whileOpen = std::move(check); }
    const std::vector<Showing>& Shown() const { return m_shown; }

private:
    static int WINAPI Show(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType);

    std::function<void()> m_whileOpen;
    std::vector<Showing> m_shown;
    ScriptedNotice* m_previousNotice;
    NoticeBoxFn m_previousFn;
};
