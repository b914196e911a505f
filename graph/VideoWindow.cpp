// The graph's video window as a child of the main window, filling the client area below the
// toolbar, with the picture inside it at its display aspect.
#include "graph/VideoWindow.h"

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/WindowFit.h"

using Microsoft::WRL::ComPtr;

// Success codes other than S_OK pass through unchanged, so calls can be wrapped in place.
HRESULT Reported(HRESULT hr, const char* pszCall) {
    if (FAILED(hr))
        DebugMsg("FAILED(hr=0x%x) in %s\n", hr, pszCall);
    return hr;
}

HRESULT QueryVideoWindow(IGraphBuilder* pGB, ComPtr<IVideoWindow>& pVW) {
    // Releases whatever pVW held before, so a reused pointer does not leak its old interface.
    void** ppv = reinterpret_cast<void**>(pVW.ReleaseAndGetAddressOf());
    return Reported(pGB->QueryInterface(IID_IVideoWindow, ppv),
                    "m_pGB->QueryInterface(IID_IVideoWindow, (void **)&pVW)");
}

HRESULT LastErrorResult() {
    const DWORD dwError = GetLastError();
    // Error 0 would convert to S_OK and pass for success, hence E_FAIL; error 5 becomes
    // 0x80070005.
    return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

HRESULT ReportWindowError(const char* pszCall) {
    const DWORD dwError = GetLastError();
    DebugMsg("ERROR: %s failed (Error %ld)\n", pszCall, static_cast<long>(dwError));
    return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

// Both outputs are written only after both calls succeed, so a failure leaves the caller's values
// untouched.
HRESULT ReadVideoArea(HWND hWnd, HWND hToolbar, LONG& nToolbarHeight, RECT& rect) {
    RECT rcToolbar;
    if (!GetWindowRect(hToolbar, &rcToolbar))
        return ReportWindowError("GetWindowRect()");
    RECT rcClient;
    if (!GetClientRect(hWnd, &rcClient))
        return ReportWindowError("GetClientRect()");
    // This rectangle is in screen coordinates, unlike the client one, so only its height is of use
    // here.
    nToolbarHeight = rcToolbar.bottom - rcToolbar.top;
    rect = rcClient;
    return S_OK;
}

HRESULT CPlayerApp::OnSize() {
    if (!m_pGB)
        return E_ABORT;
    // In full screen the video window covers the screen, whatever the main window's size.
    if (m_bFullScreen)
        return S_OK;
    ComPtr<IVideoWindow> pVW;
    HRESULT hr = QueryVideoWindow(m_pGB.Get(), pVW);
    // A graph without a video window ends here with S_OK, as there is nothing to lay out.
    if (FAILED(hr) || !pVW)
        return hr;
    LONG nToolbarHeight = 0;
    RECT rect;
    hr = ReadVideoArea(m_hWnd, m_hToolbar, nToolbarHeight, rect);
    if (FAILED(hr))
        return hr;
    const long lWidth = rect.right - rect.left;
    // An 800 x 600 client area under a toolbar 40 high leaves 800 x 560, placed at y = 40.
    const long lHeight = rect.bottom - rect.top - nToolbarHeight;
    hr = Reported(pVW->SetWindowPosition(rect.left, rect.top + nToolbarHeight, lWidth, lHeight),
                  "pVW->SetWindowPosition(rect.left, rect.top + nToolbarHeight, "
                  "rect.right - rect.left, rect.bottom -rect.top - nToolbarHeight)");
    // The picture follows the window, because its rectangle is reckoned from the size just set.
    // PlacePicture reports its own failure, and the result returned here remains that of
    // SetWindowPosition.
    if (SUCCEEDED(hr))
        PlacePicture(m_pGB.Get(), OwnedVideoWindow(m_hWnd, m_hToolbar), lWidth, lHeight);
    return hr;
}
