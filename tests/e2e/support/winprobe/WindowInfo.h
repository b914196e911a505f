// What the tests see of one window, as a JSON object.
#pragma once

#include <windows.h>

#include <string>

// Class, text, ids, screen rectangles, styles and states of a window of any process.
std::string DescribeWindow(HWND window);
// The window's text through WM_GETTEXT, which also reaches controls that keep their text
// themselves (edit boxes, tooltips).
std::wstring ReadWindowText(HWND window);
// Gives up on a target that does not answer instead of hanging the test.
LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
long long HandleNumber(const void* handle);
