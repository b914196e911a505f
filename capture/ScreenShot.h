// The screenshot notice, shown once a screenshot file has been written and while it is still
// open. It goes through the wide message box, so its Korean text reads right whatever the
// system's ANSI code page.
#pragma once

#include <windows.h>

// The function that shows it: MessageBoxW unless a test has redirected it. nullptr restores
// MessageBoxW. Returns the previous one.
using NoticeBoxFn = int(WINAPI*)(HWND hWnd, LPCWSTR pszText, LPCWSTR pszCaption, UINT uType);
NoticeBoxFn SetNoticeBoxFn(NoticeBoxFn fn);
