/*
 * Subclasses the toolbar so that each WM_HSCROLL it receives is sent to a target window, whose
 * handle travels as the subclass's reference data.
 */
#include "app/SliderForwarding.h"

#include <commctrl.h>

#include "app/Auxiliary.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;

LRESULT CALLBACK ToolbarSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR dwRefData) {
    switch (uMsg) {
    case WM_HSCROLL:
        return SendMessageA(reinterpret_cast<HWND>(dwRefData), WM_HSCROLL, wParam, lParam);
    case WM_NCDESTROY:
        // WM_NCDESTROY is the last message a window gets, so the subclass must come off here; the
        // message still goes on to the toolbar.
        if (!RemoveWindowSubclass(hWnd, ToolbarSubclassProc, kSubclassId))
            DebugMsg("ERROR: RemoveWindowSubclass() failed (Error %ld)\n", GetLastError());
        break;
    }
    return DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

}  // namespace

bool ForwardScrollToWindow(HWND hToolbar, HWND hTarget) {
    // A second call for the same toolbar replaces the target, since procedure and id are the same.
    if (!SetWindowSubclass(hToolbar, ToolbarSubclassProc, kSubclassId,
                           reinterpret_cast<DWORD_PTR>(hTarget))) {
        DebugMsg("ERROR: SetWindowSubclass() failed (Error %ld)\n", GetLastError());
        return false;
    }
    return true;
}
