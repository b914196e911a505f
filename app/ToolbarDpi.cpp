// The toolbar at the main window's DPI: ToolbarLayout.h gives the places, this file puts the
// images, the font and the controls there. The DPI is the window's own (GetDpiForWindow, on
// systems that have it) or else the screen's, and WM_DPICHANGED brings a new one when the
// window moves to a monitor of another DPI.
#include "app/PlayerApp.h"

#include <commctrl.h>

#include <utility>

#include "app/Auxiliary.h"
#include "app/ToolbarLayout.h"
#include "res/resource.h"

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

template <typename Fn>
Fn User32Function(const char* pszName) {
    HMODULE hUser = GetModuleHandleA("user32.dll");
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(hUser ? GetProcAddress(hUser, pszName) : nullptr));
}

// The DPI of a device context's surface, the screen's for a window DC.
UINT DeviceDpi(HWND hWnd) {
    const WindowDc dc(hWnd);
    if (!dc.Get())
        return kBaseDpi;
    const int dpi = GetDeviceCaps(dc.Get(), LOGPIXELSX);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND hWnd) {
    static const auto dpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (dpiForWindow) {
        if (const UINT dpi = dpiForWindow(hWnd))
            return dpi;
        DebugMsg("ERROR: GetDpiForWindow() failed (Error %ld)\n", GetLastError());
    }
    return DeviceDpi(hWnd);
}

// The system's message font at nDpi: asked for at that DPI where the system can, else the
// system DPI's scaled to it.
FontHandle MessageFont(HWND hWnd, UINT nDpi) {
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    static const auto parametersForDpi =
        User32Function<SystemParametersInfoForDpiFn>("SystemParametersInfoForDpi");
    if (parametersForDpi) {
        if (!parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0, nDpi)) {
            DebugMsg("ERROR: SystemParametersInfoForDpi() failed (Error %ld)\n", GetLastError());
            return FontHandle();
        }
    } else {
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
            DebugMsg("ERROR: SystemParametersInfo() failed (Error %ld)\n", GetLastError());
            return FontHandle();
        }
        ncm.lfMessageFont.lfHeight = MulDiv(ncm.lfMessageFont.lfHeight, static_cast<int>(nDpi),
                                            static_cast<int>(DeviceDpi(hWnd)));
    }
    FontHandle font(CreateFontIndirectW(&ncm.lfMessageFont));
    if (!font.Valid())
        DebugMsg("ERROR: CreateFontIndirect() failed (Error %ld)\n", GetLastError());
    return font;
}

// The height of a line of text in the font; 0 when it cannot be measured.
long LineHeight(HWND hWnd, HFONT hFont) {
    const WindowDc dc(hWnd);
    if (!dc.Get() || !hFont)
        return 0;
    const HGDIOBJ hOld = SelectObject(dc.Get(), hFont);
    if (!hOld) {
        DebugMsg("ERROR: SelectObject() failed (Error %ld)\n", GetLastError());
        return 0;
    }
    TEXTMETRICW tm{};
    const BOOL measured = GetTextMetricsW(dc.Get(), &tm);
    if (!measured)
        DebugMsg("ERROR: GetTextMetrics() failed (Error %ld)\n", GetLastError());
    SelectObject(dc.Get(), hOld);
    return measured ? tm.tmHeight : 0;
}

ImageListHandle ToolbarImages(HINSTANCE hInstance, int nSize) {
    const int id = nSize >= 32 ? IDB_TOOLBAR32 : nSize >= 24 ? IDB_TOOLBAR24 : IDB_TOOLBAR;
    ImageListHandle images(ImageList_LoadImageW(hInstance, MAKEINTRESOURCEW(id), nSize, 0, CLR_NONE,
                                                IMAGE_BITMAP, LR_CREATEDIBSECTION));
    if (!images.Valid())
        DebugMsg("ERROR: ImageList_LoadImage() failed (Error %ld)\n", GetLastError());
    return images;
}

void PlaceControl(HWND hControl, const ControlPlace& place) {
    if (hControl && !SetWindowPos(hControl, nullptr, place.x, place.y, place.width, place.height,
                                  SWP_NOZORDER | SWP_NOACTIVATE))
        DebugMsg("ERROR: SetWindowPos() failed (Error %ld)\n", GetLastError());
}

}  // namespace

UINT CPlayerApp::ReadWindowDpi() const { return WindowDpi(m_hWnd); }

void CPlayerApp::LayOutToolbarForDpi(UINT nDpi) {
    m_nDpi = nDpi;
    if (!m_hToolbar)
        return;
    FontHandle font = MessageFont(m_hWnd, nDpi);
    for (HWND hLabel : {m_hTitleLabel, m_hTimeLabel, m_hLengthLabel})
        if (hLabel && font.Valid())
            SendMessageW(hLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    // The labels hold the new font now; the old one can go.
    if (font.Valid())
        m_hLabelFont = std::move(font);
    const ToolbarLayout layout = LayOutToolbar(nDpi, LineHeight(m_hToolbar, m_hLabelFont.Get()));

    ImageListHandle images = ToolbarImages(m_hInstance, layout.imageSize);
    if (images.Valid()) {
        SendMessageW(m_hToolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images.Get()));
        m_hToolbarImages = std::move(images);
        if (!SendMessageW(m_hToolbar, TB_SETBITMAPSIZE, 0,
                          MAKELPARAM(layout.imageSize, layout.imageSize)))
            DebugMsg("ERROR: TB_SETBITMAPSIZE failed\n");
    }
    if (!SendMessageW(m_hToolbar, TB_SETBUTTONSIZE, 0,
                      MAKELPARAM(layout.buttonWidth, layout.buttonHeight)))
        DebugMsg("ERROR: TB_SETBUTTONSIZE failed\n");
    SendMessageW(m_hToolbar, TB_AUTOSIZE, 0, 0);

    PlaceControl(m_hTitleLabel, layout.titleLabel);
    PlaceControl(m_hTimeLabel, layout.timeLabel);
    PlaceControl(m_hLengthLabel, layout.lengthLabel);
    PlaceControl(m_hSeekBar, layout.seekBar);
    if (!InvalidateRect(m_hToolbar, nullptr, TRUE))
        DebugMsg("ERROR: InvalidateRect() failed (Error %ld)\n", GetLastError());
}

LRESULT CPlayerApp::OnDpiChanged(WPARAM wParam, const RECT* pSuggested) {
    if (!pSuggested) {
        DebugMsg("OnDpiChanged: WM_DPICHANGED without a suggested window rectangle\n");
        return 0;
    }
    const UINT nDpi = LOWORD(wParam);
    if (nDpi == 0) {
        DebugMsg("OnDpiChanged: WM_DPICHANGED with a DPI of 0\n");
        return 0;
    }
    LayOutToolbarForDpi(nDpi);
    if (!SetWindowPos(m_hWnd, nullptr, pSuggested->left, pSuggested->top,
                      pSuggested->right - pSuggested->left, pSuggested->bottom - pSuggested->top,
                      SWP_NOZORDER | SWP_NOACTIVATE))
        DebugMsg("ERROR: SetWindowPos() failed (Error %ld)\n", GetLastError());
    // A suggested size equal to the old one sends no WM_SIZE: the video still goes below the
    // toolbar's new row.
    OnSize();
    return 0;
}
