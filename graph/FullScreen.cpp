// Full screen: the graph's video window leaves the main window for a borderless, topmost
// window over the whole screen, and comes back below the toolbar with its exact styles.
//
// What the video window needs beyond the style masks (measured on Wine 8):
// - put_Owner(NULL) leaves a hidden window that still carries WS_CHILD; it becomes a visible
//   top-level one only with WS_POPUP in place of WS_CHILD and an explicit put_Visible(OATRUE).
// - WS_EX_TOPMOST cannot be given through a style change (Windows documents the same: only
//   SetWindowPos sets or clears it), so it is set on the window itself. IVideoWindow has no
//   getter for its handle: it is the child that put_Owner(NULL) takes out of the main window.
// - Wine's put_WindowStyleEx fails whenever the previous extended style was 0, although it
//   applies the new one; so a failed write counts only when the window does not have the
//   wanted extended style afterwards.
#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/PictureRouting.h"
#include "graph/VideoWindow.h"
#include "graph/WindowFit.h"

#include <algorithm>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr long kFrameStyles = WS_BORDER | WS_CAPTION | WS_THICKFRAME;
constexpr long kEdgeStylesEx =
    WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;

long FullScreenStyle(long lStyle) {
    return (lStyle & ~(kFrameStyles | WS_CHILD)) | static_cast<long>(WS_POPUP);
}

long FullScreenStyleEx(long lStyleEx) { return lStyleEx & ~kEdgeStylesEx; }

std::vector<HWND> DirectChildren(HWND hParent) {
    std::vector<HWND> children;
    for (HWND hChild = GetWindow(hParent, GW_CHILD); hChild;
         hChild = GetWindow(hChild, GW_HWNDNEXT))
        children.push_back(hChild);
    return children;
}

// The one window of before that is no longer a child of hParent; null unless exactly one left.
HWND ChildThatLeft(HWND hParent, const std::vector<HWND>& before) {
    const std::vector<HWND> after = DirectChildren(hParent);
    HWND hLeft = nullptr;
    for (HWND hWnd : before) {
        if (std::find(after.begin(), after.end(), hWnd) != after.end())
            continue;
        if (hLeft)
            return nullptr;
        hLeft = hWnd;
    }
    return hLeft;
}

// Without the window the video still covers the screen, only not above topmost windows.
void SetTopmost(HWND hVideo, bool bTopmost) {
    if (!hVideo || !IsWindow(hVideo))
        return;
    if (!SetWindowPos(hVideo, bTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        ReportWindowError("SetWindowPos()");
}

// Common start of both directions: E_ABORT without a graph, E_FAIL when it has no video window.
HRESULT QueryFullScreenVideo(IGraphBuilder* pGB, ComPtr<IVideoWindow>& pVW) {
    if (!pGB)
        return E_ABORT;
    const HRESULT hr = QueryVideoWindow(pGB, pVW);
    if (FAILED(hr))
        return hr;
    return pVW ? S_OK : E_FAIL;
}

HRESULT PutWindowStyleEx(IVideoWindow* pVW, long lStyleEx, const char* pszCall) {
    const HRESULT hr = pVW->put_WindowStyleEx(lStyleEx);
    if (FAILED(hr)) {
        long lNow = 0;
        if (SUCCEEDED(pVW->get_WindowStyleEx(&lNow)) && lNow == lStyleEx)
            return S_OK;
    }
    return Reported(hr, pszCall);
}

HRESULT CoverScreen(IVideoWindow* pVW) {
    HRESULT hr = Reported(pVW->put_Visible(OATRUE), "pVW->put_Visible(OATRUE)");
    if (FAILED(hr))
        return hr;
    const long lScrnWidth = GetSystemMetrics(SM_CXSCREEN);
    const long lScrnHeight = GetSystemMetrics(SM_CYSCREEN);
    if (lScrnWidth == 0 || lScrnHeight == 0)
        return ReportWindowError("GetSystemMetrics()");
    return Reported(pVW->SetWindowPosition(0, 0, lScrnWidth, lScrnHeight),
                    "pVW->SetWindowPosition(0, 0, lScrnWidth, lScrnHeight)");
}

// The picture at its display aspect on the whole screen, bars around it.
void PlaceFullScreenPicture(IGraphBuilder* pGB, HWND hVideo) {
    PlacePicture(pGB, hVideo, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void ActivateMainWindow(HWND hWnd) {
    if (!SetForegroundWindow(hWnd))
        ReportWindowError("SetForegroundWindow()");
    // SetFocus returns null also when no window had the focus: only a set error is a failure.
    SetLastError(0);
    if (!SetFocus(hWnd) && GetLastError() != 0)
        ReportWindowError("SetFocus()");
}

}  // namespace

HRESULT CPlayerApp::OnFullScreen() {
    const HRESULT hr = m_bFullScreen ? LeaveFullScreen() : EnterFullScreen();
    // The renderer does not redraw a still frame in the video window's new place.
    if (hr == 1)
        RefreshStillPicture(*this);
    return hr;
}

HRESULT CPlayerApp::EnterFullScreen() {
    ComPtr<IVideoWindow> pVW;
    HRESULT hr = QueryFullScreenVideo(m_pGB.Get(), pVW);
    if (FAILED(hr))
        return hr;
    hr = Reported(pVW->get_WindowStyle(&m_lOrgStyle), "pVW->get_WindowStyle(&m_lOrgStyle)");
    if (FAILED(hr))
        return hr;
    hr = Reported(pVW->get_WindowStyleEx(&m_lOrgStyleEx), "pVW->get_WindowStyleEx(&m_lOrgStyleEx)");
    if (FAILED(hr))
        return hr;
    const std::vector<HWND> children = DirectChildren(m_hWnd);
    hr = Reported(pVW->put_Owner(0), "pVW->put_Owner(NULL)");
    if (FAILED(hr))
        return hr;
    const HWND hVideo = ChildThatLeft(m_hWnd, children);
    hr = Reported(pVW->put_MessageDrain(reinterpret_cast<OAHWND>(m_hWnd)),
                  "pVW->put_MessageDrain((OAHWND)m_hWnd)");
    if (FAILED(hr))
        return hr;
    hr = Reported(pVW->put_WindowStyle(FullScreenStyle(m_lOrgStyle)),
                  "pVW->put_WindowStyle(m_lOrgStyle & ~(WS_BORDER|WS_CAPTION|WS_THICKFRAME))");
    if (FAILED(hr))
        return hr;
    hr = PutWindowStyleEx(
        pVW.Get(), FullScreenStyleEx(m_lOrgStyleEx),
        "pVW->put_WindowStyleEx(m_lOrgStyleEx & ~(WS_EX_CLIENTEDGE|WS_EX_STATICEDGE|"
        "WS_EX_WINDOWEDGE|WS_EX_DLGMODALFRAME) | WS_EX_TOPMOST)");
    if (FAILED(hr))
        return hr;
    hr = CoverScreen(pVW.Get());
    if (FAILED(hr))
        return hr;
    PlaceFullScreenPicture(m_pGB.Get(), hVideo);
    SetTopmost(hVideo, true);
    ShowCursor(FALSE);
    m_hFullScreenVideo = hVideo;
    m_bFullScreen = true;
    return 1;
}

HRESULT CPlayerApp::LeaveFullScreen() {
    ComPtr<IVideoWindow> pVW;
    HRESULT hr = QueryFullScreenVideo(m_pGB.Get(), pVW);
    if (FAILED(hr))
        return hr;
    LONG nToolbarHeight = 0;
    RECT rect;
    hr = ReadVideoArea(m_hWnd, m_hToolbar, nToolbarHeight, rect);
    if (FAILED(hr))
        return hr;
    // While the window is still top-level, where topmost has a meaning.
    SetTopmost(m_hFullScreenVideo, false);
    // Unowned, the position is in screen coordinates; taking the owner keeps the numbers,
    // which then count from the main window's client area.
    hr = Reported(
        pVW->SetWindowPosition(0, nToolbarHeight, rect.right, rect.bottom - nToolbarHeight),
        "pVW->SetWindowPosition(0, nToolbarHeight, rect.right, rect.bottom-nToolbarHeight)");
    if (FAILED(hr))
        return hr;
    PlacePicture(m_pGB.Get(), OwnedVideoWindow(m_hWnd, m_hToolbar), rect.right,
                 rect.bottom - nToolbarHeight);
    hr = Reported(pVW->put_Owner(reinterpret_cast<OAHWND>(m_hWnd)),
                  "pVW->put_Owner(reinterpret_cast<OAHWND>(m_hWnd))");
    if (FAILED(hr))
        return hr;
    hr = Reported(pVW->put_WindowStyle(m_lOrgStyle), "pVW->put_WindowStyle(m_lOrgStyle)");
    if (FAILED(hr))
        return hr;
    hr = PutWindowStyleEx(pVW.Get(), m_lOrgStyleEx, "pVW->put_WindowStyleEx(m_lOrgStyleEx)");
    if (FAILED(hr))
        return hr;
    m_hFullScreenVideo = nullptr;
    ShowCursor(TRUE);
    m_bFullScreen = false;
    // The drain set on entering stays: the video window's keys keep reaching the main window.
    ActivateMainWindow(m_hWnd);
    return 1;
}
