// The seek slider lives on the toolbar, so its WM_HSCROLL notifications reach the toolbar.
// The toolbar is subclassed to hand them on to the main window unchanged (LPARAM = slider),
// where WndProc routes them to OnHScroll like any other message.
#pragma once

#include <windows.h>

// Returns false (with a diagnostic) when the subclass cannot be installed.
bool ForwardScrollToWindow(HWND hToolbar, HWND hTarget);
