/*
 * Swaps a recording function in for the notice box; g_current leads the static Show() to its
 * instance, and each instance restores its predecessor on destruction.
 */
#include "tests/win/capture/ScriptedNotice.h"

#include <utility>

namespace {

ScriptedNotice* g_current = nullptr;

}  // namespace

ScriptedNotice::ScriptedNotice()
    : m_previousNotice(g_current), m_previousFn(SetNoticeBoxFn(&Show)) {
    g_current = this;
}

ScriptedNotice::~ScriptedNotice() {
    SetNoticeBoxFn(m_previousFn);
    g_current = m_previousNotice;
}

int WINAPI ScriptedNotice::Show(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType) {
    ScriptedNotice& self = *g_current;
    self.m_shown.push_back({hWnd, pszText ? pszText : L"", pszCaption ? pszCaption : L"", uType});
    // Emptied before the call, because check may re-enter Show().
    if (std::function<void()> check = std::exchange(self.m_whileOpen, nullptr))
        check();
    return IDOK;
}
