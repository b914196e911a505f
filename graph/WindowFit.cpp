#include "graph/WindowFit.h"

#include <commctrl.h>
#include <dvdmedia.h>
#include <wrl/client.h>

#include <algorithm>
#include <new>

#include "app/Auxiliary.h"
#include "graph/VideoWindow.h"

using Microsoft::WRL::ComPtr;

namespace {

using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

template <typename Fn>
Fn User32Function(const char* pszName) {
    HMODULE hUser = GetModuleHandleA("user32.dll");
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(hUser ? GetProcAddress(hUser, pszName) : nullptr));
}

FitRect ToFit(const RECT& r) { return FitRect{r.left, r.top, r.right, r.bottom}; }

// The outer rectangle of a zero-sized client area at the window's style, menu and DPI: the
// per-monitor DPI call where the system has it (Windows 10 on), else the system DPI's.
bool AdjustedFrame(HWND hWnd, RECT& rc) {
    rc = RECT{0, 0, 0, 0};
    // A style of 0 is a style too: a failure shows in the last error only.
    SetLastError(0);
    const DWORD dwStyle = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
    const DWORD dwExStyle = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_EXSTYLE));
    if (GetLastError() != 0) {
        ReportWindowError("GetWindowLong()");
        return false;
    }
    const BOOL bMenu = GetMenu(hWnd) != nullptr;
    static const auto adjustForDpi =
        User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    static const auto dpiForWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = adjustForDpi && dpiForWindow ? dpiForWindow(hWnd) : 0;
    if (dpi != 0) {
        if (adjustForDpi(&rc, dwStyle, bMenu, dwExStyle, dpi))
            return true;
        ReportWindowError("AdjustWindowRectExForDpi()");
        return false;
    }
    if (AdjustWindowRectEx(&rc, dwStyle, bMenu, dwExStyle))
        return true;
    ReportWindowError("AdjustWindowRectEx()");
    return false;
}

// MapWindowPoints of a rectangle; its result 0 is also an offset of none, so a failure shows
// in the last error only.
bool MapPoints(HWND hSource, HWND hTarget, RECT& rc) {
    SetLastError(0);
    if (MapWindowPoints(hSource, hTarget, reinterpret_cast<POINT*>(&rc), 2) == 0 &&
        GetLastError() != 0) {
        ReportWindowError("MapWindowPoints()");
        return false;
    }
    return true;
}

// The right edge, in the main window's client area, of whatever sits on the toolbar: its
// buttons and the labels and slider placed on it.
long ControlsWidth(HWND hWnd, HWND hToolbar) {
    long right = 0;
    const LRESULT nButtons = SendMessageA(hToolbar, TB_BUTTONCOUNT, 0, 0);
    RECT rc;
    if (nButtons > 0 &&
        SendMessageA(hToolbar, TB_GETITEMRECT, nButtons - 1, reinterpret_cast<LPARAM>(&rc))) {
        if (MapPoints(hToolbar, hWnd, rc))
            right = rc.right;
    }
    for (HWND hChild = GetWindow(hToolbar, GW_CHILD); hChild;
         hChild = GetWindow(hChild, GW_HWNDNEXT)) {
        if (GetWindowRect(hChild, &rc) && MapPoints(HWND_DESKTOP, hWnd, rc))
            right = std::max(right, static_cast<long>(rc.right));
    }
    return right;
}

bool ReadWorkArea(HWND hWnd, FitRect& work) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR hMonitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST);
    if (!hMonitor || !GetMonitorInfoA(hMonitor, &mi)) {
        ReportWindowError("GetMonitorInfo()");
        return false;
    }
    work = ToFit(mi.rcWork);
    return true;
}

bool ReadWindowRect(HWND hWnd, FitRect& rect) {
    RECT rc;
    if (!GetWindowRect(hWnd, &rc)) {
        ReportWindowError("GetWindowRect()");
        return false;
    }
    rect = ToFit(rc);
    return true;
}

// The window's place and size as they are, against the frame that was reckoned with: the
// rows of a menu bar that wrapped show as client rows missing.
bool MeasuredFrame(HWND hWnd, WindowFrame& frame) {
    RECT rcWindow;
    RECT rcClient;
    if (!GetWindowRect(hWnd, &rcWindow)) {
        ReportWindowError("GetWindowRect()");
        return false;
    }
    if (!GetClientRect(hWnd, &rcClient)) {
        ReportWindowError("GetClientRect()");
        return false;
    }
    POINT origin{0, 0};
    if (!ClientToScreen(hWnd, &origin)) {
        ReportWindowError("ClientToScreen()");
        return false;
    }
    frame.left = origin.x - rcWindow.left;
    frame.top = origin.y - rcWindow.top;
    frame.right = rcWindow.right - origin.x - rcClient.right;
    frame.bottom = rcWindow.bottom - origin.y - rcClient.bottom;
    return true;
}

bool SameFrame(const WindowFrame& a, const WindowFrame& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool MoveWindowTo(HWND hWnd, const FitRect& placed, const FitRect& now) {
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;
    if (placed.left == now.left && placed.top == now.top)
        flags |= SWP_NOMOVE;
    if (!SetWindowPos(hWnd, nullptr, placed.left, placed.top, placed.right - placed.left,
                      placed.bottom - placed.top, flags)) {
        ReportWindowError("SetWindowPos()");
        return false;
    }
    return true;
}

// The first input pin's connection type, into mt (freed by the caller); false when none.
bool RendererInputType(IGraphBuilder* pGB, AM_MEDIA_TYPE& mt) {
    ComPtr<IBaseFilter> pRenderer;
    if (FAILED(pGB->FindFilterByName(L"Video Renderer", pRenderer.GetAddressOf())) || !pRenderer)
        return false;
    ComPtr<IEnumPins> pEnum;
    if (FAILED(pRenderer->EnumPins(pEnum.GetAddressOf())) || !pEnum)
        return false;
    ComPtr<IPin> pPin;
    while (pEnum->Next(1, pPin.ReleaseAndGetAddressOf(), nullptr) == S_OK && pPin) {
        PIN_DIRECTION direction = PINDIR_OUTPUT;
        if (FAILED(pPin->QueryDirection(&direction)) || direction != PINDIR_INPUT)
            continue;
        mt = AM_MEDIA_TYPE{};
        return SUCCEEDED(pPin->ConnectionMediaType(&mt));
    }
    return false;
}

// Whether the renderer's input is connected, and the picture aspect ratio its type states
// (0:0, square pixels, when it states none).
bool ReadRendererInput(IGraphBuilder* pGB, long& aspectX, long& aspectY) {
    aspectX = aspectY = 0;
    AM_MEDIA_TYPE mt{};
    if (!RendererInputType(pGB, mt))
        return false;
    if (mt.formattype == FORMAT_VideoInfo2 && mt.pbFormat &&
        mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* pVih = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
        aspectX = static_cast<long>(std::min<DWORD>(pVih->dwPictAspectRatioX, 0x7FFFFFFF));
        aspectY = static_cast<long>(std::min<DWORD>(pVih->dwPictAspectRatioY, 0x7FFFFFFF));
    }
    CoTaskMemFree(mt.pbFormat);
    if (mt.pUnk)
        mt.pUnk->Release();
    return true;
}

// The bars of a video window: everything of its client area outside the picture, painted
// black when the window is erased. The picture's rectangle is kept in a property of the
// window (comctl32's subclass data cannot be read back with MinGW's import library) and goes
// with it.
constexpr UINT_PTR kBarsSubclassId = 1;
constexpr char kPictureProperty[] = "Marvolet.Picture";

void FillBars(HWND hVideo, HDC hdc, const RECT& picture) {
    RECT rcClient;
    if (!GetClientRect(hVideo, &rcClient)) {
        ReportWindowError("GetClientRect()");
        return;
    }
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!black) {
        ReportWindowError("GetStockObject()");
        return;
    }
    const RECT bars[] = {
        {rcClient.left, rcClient.top, rcClient.right, picture.top},
        {rcClient.left, picture.bottom, rcClient.right, rcClient.bottom},
        {rcClient.left, picture.top, picture.left, picture.bottom},
        {picture.right, picture.top, rcClient.right, picture.bottom},
    };
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top && !FillRect(hdc, &bar, black)) {
            ReportWindowError("FillRect()");
            return;
        }
}

LRESULT CALLBACK BarsSubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
    auto* pPicture = static_cast<RECT*>(GetPropA(hWnd, kPictureProperty));
    switch (uMsg) {
    case WM_ERASEBKGND:
        if (!pPicture)
            break;
        FillBars(hWnd, reinterpret_cast<HDC>(wParam), *pPicture);
        return 1;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hWnd, BarsSubclassProc, kBarsSubclassId);
        RemovePropA(hWnd, kPictureProperty);
        delete pPicture;
        break;
    }
    return DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

void BlackenBars(HWND hVideo, const RECT& picture) {
    if (auto* pPicture = static_cast<RECT*>(GetPropA(hVideo, kPictureProperty))) {
        *pPicture = picture;
    } else {
        // Owned by the window from here on: freed when it is destroyed (WM_NCDESTROY).
        pPicture = new (std::nothrow) RECT(picture);
        if (!pPicture)
            return;
        if (!SetPropA(hVideo, kPictureProperty, pPicture)) {
            ReportWindowError("SetProp()");
            delete pPicture;
            return;
        }
        if (!SetWindowSubclass(hVideo, BarsSubclassProc, kBarsSubclassId, 0)) {
            ReportWindowError("SetWindowSubclass()");
            RemovePropA(hVideo, kPictureProperty);
            delete pPicture;
            return;
        }
    }
    // At once as well: a window that kept its size is not erased again.
    HDC hdc = GetDC(hVideo);
    if (!hdc) {
        ReportWindowError("GetDC()");
        return;
    }
    FillBars(hVideo, hdc, picture);
    if (!ReleaseDC(hVideo, hdc))
        ReportWindowError("ReleaseDC()");
}

}  // namespace

bool ReadVideoDisplaySize(IGraphBuilder* pGB, IBasicVideo* pBV, FitSize& size) {
    long lWidth = 0;
    long lHeight = 0;
    if (!pBV || FAILED(pBV->GetVideoSize(&lWidth, &lHeight)) || lWidth <= 0 || lHeight <= 0)
        return false;
    long aspectX = 0;
    long aspectY = 0;
    ReadRendererInput(pGB, aspectX, aspectY);
    size = DisplaySize(lWidth, lHeight, aspectX, aspectY);
    return true;
}

bool ReadWindowFrame(HWND hWnd, HWND hToolbar, WindowFrame& frame) {
    RECT rc;
    if (!AdjustedFrame(hWnd, rc))
        return false;
    RECT rcToolbar;
    if (!GetWindowRect(hToolbar, &rcToolbar)) {
        ReportWindowError("GetWindowRect()");
        return false;
    }
    frame.left = -rc.left;
    frame.top = -rc.top;
    frame.right = rc.right;
    frame.bottom = rc.bottom;
    frame.toolbarHeight = rcToolbar.bottom - rcToolbar.top;
    frame.minClientWidth = ControlsWidth(hWnd, hToolbar);
    return true;
}

void FitMainWindowToVideo(HWND hWnd, HWND hToolbar, FitSize video) {
    WindowFrame frame{};
    FitRect work{};
    FitRect now{};
    if (!ReadWindowFrame(hWnd, hToolbar, frame) || !ReadWorkArea(hWnd, work) ||
        !ReadWindowRect(hWnd, now))
        return;
    FitRect placed = PlaceWindowForVideo(frame, video, now, work);
    if (!MoveWindowTo(hWnd, placed, now))
        return;
    // A menu bar wraps to more rows when the window gets narrower (and a frame may differ from
    // what the system reckoned): the frame measured at the new width gives the client area
    // what it misses.
    const WindowFrame reckoned = frame;
    if (!MeasuredFrame(hWnd, frame) || SameFrame(frame, reckoned) || !ReadWindowRect(hWnd, now))
        return;
    placed = PlaceWindowForVideo(frame, video, now, work);
    MoveWindowTo(hWnd, placed, now);
}

void LimitMainWindowSize(HWND hWnd, HWND hToolbar, MINMAXINFO* pInfo) {
    if (!pInfo || !hToolbar)
        return;
    WindowFrame frame{};
    FitRect work{};
    if (!ReadWindowFrame(hWnd, hToolbar, frame) || !ReadWorkArea(hWnd, work))
        return;
    // A menu bar that has wrapped at the present width takes its rows from the video too.
    WindowFrame measured = frame;
    if (MeasuredFrame(hWnd, measured))
        frame.top = std::max(frame.top, measured.top);
    const FitSize minimum = MinimumOuterSize(frame);
    pInfo->ptMinTrackSize.x = std::min(minimum.cx, work.right - work.left);
    pInfo->ptMinTrackSize.y = std::min(minimum.cy, work.bottom - work.top);
    pInfo->ptMaxTrackSize.x = work.right - work.left;
    pInfo->ptMaxTrackSize.y = work.bottom - work.top;
}

HWND OwnedVideoWindow(HWND hWnd, HWND hToolbar) {
    for (HWND hChild = GetWindow(hWnd, GW_CHILD); hChild; hChild = GetWindow(hChild, GW_HWNDNEXT))
        if (hChild != hToolbar)
            return hChild;
    return nullptr;
}

HRESULT PlacePicture(IGraphBuilder* pGB, HWND hVideo, long width, long height) {
    // Only a renderer with its input connected is asked: Wine's GDI renderer reads a format
    // it does not have and crashes when its video size is asked for unconnected (a graph
    // whose rendering failed is laid out and taken full screen too).
    long aspectX = 0;
    long aspectY = 0;
    if (!ReadRendererInput(pGB, aspectX, aspectY))
        return S_OK;
    ComPtr<IBasicVideo> pBV;
    if (FAILED(pGB->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(pBV.GetAddressOf()))))
        return S_OK;
    FitSize picture{};
    if (!ReadVideoDisplaySize(pGB, pBV.Get(), picture))
        return S_OK;
    const FitRect place = LetterboxRect(FitSize{width, height}, picture);
    if (place.right <= place.left || place.bottom <= place.top)
        return S_OK;
    const HRESULT hr =
        Reported(pBV->SetDestinationPosition(place.left, place.top, place.right - place.left,
                                             place.bottom - place.top),
                 "pBV->SetDestinationPosition(place.left, place.top, place.right - place.left, "
                 "place.bottom - place.top)");
    if (SUCCEEDED(hr) && hVideo)
        BlackenBars(hVideo, RECT{place.left, place.top, place.right, place.bottom});
    return hr;
}
