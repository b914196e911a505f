// The seek slider is made on the main window and then moved onto the toolbar. Whether its
// WM_HSCROLL notifications go to the window it was made on (Wine's trackbar keeps that one)
// or to its current parent depends on the control's implementation, so the toolbar is
// subclassed to hand any it receives on to the main window unchanged (LPARAM = slider),
// where WndProc routes them to OnHScroll like any other message.
#pragma once

#include <windows.h>

// Returns false (with a diagnostic) when the subclass cannot be installed.
bool ForwardScrollToWindow(HWND hToolbar, HWND hTarget);
