// The main window's procedure and the routing of commands, released keys and tooltip
// requests to the player's operations. The operations' results are deliberately ignored:
// each reports its own failures.
#include "app/PlayerApp.h"

#include <commctrl.h>

#include "app/Auxiliary.h"
#include "app/HeldMessages.h"
#include "graph/BoundedRender.h"
#include "graph/WindowFit.h"
#include "res/resource.h"

namespace {

// Draws nothing of its own, but the pair of calls is needed: BeginPaint marks the window as
// painted, and without that Windows would keep sending WM_PAINT.
void Paint(HWND hWnd) {
    PAINTSTRUCT ps;
    if (!BeginPaint(hWnd, &ps)) {
        DebugMsg("ERROR: BeginPaint() failed (Error %ld)\n", GetLastError());
        return;
    }
    EndPaint(hWnd, &ps);
}

// Exit and Esc from full screen leave it first, so the video window goes back into the main
// window and goes with it, as in any other exit, with the cursor shown again: not left behind
// as a top-level window covering the screen until the graph's close after the message loop.
// (The close box cannot be reached in full screen: the video covers it.)
void DestroyMainWindow(CPlayerApp& app, HWND hWnd) {
    if (app.m_bFullScreen)
        app.LeaveFullScreen();  // reports its own failures
    if (!DestroyWindow(hWnd))
        DebugMsg("ERROR: DestroyWindow() failed (Error %ld)\n", GetLastError());
}

const wchar_t* TooltipText(UINT_PTR id) {
    switch (id) {
    case IDM_PLAY:
        return L"Play";
    case IDM_PAUSE:
        return L"Pause";
    case IDM_STOP:
        return L"Stop";
    case IDM_REWIND:
        return L"Rewind";
    case IDM_FASTFORWARD:
        return L"FastForward";
    case IDM_PREVIOUS:
        return L"Previous";
    case IDM_NEXT:
        return L"Next";
    default:
        return nullptr;  // the screenshot button has no tooltip
    }
}

// Whether the Esc key's last press came to this window. A press that closes a modal dialog or
// message box (which take Esc on its press) leaves its release to the main window, and that
// release must not quit the player.
bool g_bEscapePressed = false;

// While an open's render waits, what would reach into its graph or start another open.
bool HeldDuringRender(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (!RenderWaiting())
        return false;
    switch (uMsg) {
    case WM_COMMAND:
    case WM_KEYUP:
    case WM_HSCROLL:
    case WM_GRAPHNOTIFY:
    case WM_CLOSE:
    case WM_TIMER: {
        MSG msg{};
        msg.hwnd = hWnd;
        msg.message = uMsg;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = GetMessageTime();
        HoldUntilOpenEnds(msg);
        return true;
    }
    default:
        return false;
    }
}

LRESULT Route(CPlayerApp& app, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg != WM_KEYUP && HeldDuringRender(hWnd, uMsg, wParam, lParam))
        return 0;
    switch (uMsg) {
    case WM_DESTROY:
        g_bEscapePressed = false;
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        // Comes once during creation, before the toolbar exists.
        if (app.m_hToolbar)
            SendMessageA(app.m_hToolbar, WM_SIZE, wParam, lParam);
        // During an open the video is laid out by the open itself, once its graph is built.
        if (!RenderWaiting())
            app.OnSize();
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    case WM_GETMINMAXINFO:
        // Comes before the toolbar exists too: the limits then stay the system's.
        LimitMainWindowSize(hWnd, app.m_hToolbar, reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_DPICHANGED:
        return app.OnDpiChanged(wParam, reinterpret_cast<const RECT*>(lParam));
    case WM_PAINT:
        Paint(hWnd);
        return 0;
    case WM_NOTIFY:
        return app.OnNotify(hWnd, uMsg, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            g_bEscapePressed = true;
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    case WM_KEYUP:
        if (wParam == VK_ESCAPE && !g_bEscapePressed) {
            DefWindowProcW(hWnd, uMsg, wParam, lParam);
            return 0;
        }
        if (HeldDuringRender(hWnd, uMsg, wParam, lParam))
            return 0;
        if (wParam == VK_ESCAPE)
            g_bEscapePressed = false;
        app.OnKeyUp(wParam, lParam);
        return 0;
    case WM_COMMAND:
        app.OnCommand(hWnd, wParam, lParam);
        return 0;
    case WM_TIMER:
        app.OnTimer();
        return 0;
    case WM_HSCROLL:
        app.OnHScroll(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_GRAPHNOTIFY:
        app.OnGraphNotify(lParam);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

}  // namespace

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CPlayerApp* app = CPlayerApp::Current();
    if (!app)
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return Route(*app, hWnd, uMsg, wParam, lParam);
}

LRESULT CPlayerApp::OnCommand(HWND, WPARAM wParam, LPARAM) {
    switch (LOWORD(wParam)) {
    case IDM_EXIT:
        DestroyMainWindow(*this, m_hWnd);
        break;
    case IDM_FILE_OPEN:
        OnFileOpen();
        break;
    case IDM_FILE_CLOSE:
        OnFileClose();
        break;
    case IDM_PLAY:
        OnPlay();
        break;
    case IDM_PAUSE:
        OnPause();
        break;
    case IDM_STOP:
        OnStop();
        break;
    case IDM_REWIND:
        OnRewind();
        break;
    case IDM_FASTFORWARD:
        OnFastForward();
        break;
    case IDM_PREVIOUS:
        OnPrevious(0);
        break;
    case IDM_NEXT:
        OnNext();
        break;
    case IDM_VOLUME_UP:
        OnVolume(TRUE);
        break;
    case IDM_VOLUME_DOWN:
        OnVolume(FALSE);
        break;
    case IDM_BALANCE_LEFT:
        OnBalance(FALSE);
        break;
    case IDM_BALANCE_RIGHT:
        OnBalance(TRUE);
        break;
    case IDM_SCREENSHOT:
    case IDM_TOOLBAR_SCREENSHOT:
        OnScreenShot();
        break;
    // Play runs whatever these returned; with no graph it asks for a file first.
    case IDM_URL_OPEN:
        OnUrlOpen();
        OnPlay();
        break;
    case IDM_CAPTURE_OPEN2:
        OnCaptureOpen2();
        OnPlay();
        break;
    case IDM_FILTER1:
        OnFilterOpen();
        OnPlay();
        break;
    case IDM_CAPTURE_OPEN:
        OnCaptureOpen();
        break;
    default:
        break;
    }
    return 0;
}

void CPlayerApp::OnKeyUp(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case VK_ESCAPE:
        DestroyMainWindow(*this, m_hWnd);
        break;
    case VK_LEFT:
        OnBalance(FALSE);
        break;
    case VK_UP:
        OnVolume(TRUE);
        break;
    case VK_RIGHT:
        OnBalance(TRUE);
        break;
    case VK_DOWN:
        OnVolume(FALSE);
        break;
    case VK_SNAPSHOT:
        OnScreenShot();
        break;
    case 'F':
        OnFullScreen();
        break;
    default:
        break;
    }
    DefWindowProcW(m_hWnd, WM_KEYUP, wParam, lParam);
}

LRESULT CPlayerApp::OnNotify(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
    if (!pHeader) {
        DebugMsg("OnNotify: WM_NOTIFY without a notification header\n");
        return 0;
    }
    // The toolbar asks a Unicode parent for wide texts; an ANSI request is answered all the
    // same, in the request's own buffer (the texts are ASCII).
    if (pHeader->code == TTN_NEEDTEXTW) {
        if (const wchar_t* text = TooltipText(pHeader->idFrom))
            reinterpret_cast<TOOLTIPTEXTW*>(pHeader)->lpszText = const_cast<wchar_t*>(text);
        return 0;
    }
    if (pHeader->code == TTN_NEEDTEXTA) {
        auto* pRequest = reinterpret_cast<TOOLTIPTEXTA*>(pHeader);
        if (const wchar_t* text = TooltipText(pHeader->idFrom)) {
            size_t i = 0;
            for (; text[i] && i + 1 < ARRAYSIZE(pRequest->szText); ++i)
                pRequest->szText[i] = static_cast<char>(text[i]);
            pRequest->szText[i] = '\0';
            pRequest->lpszText = pRequest->szText;
        }
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
