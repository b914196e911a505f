// InitInstance: the single-instance rule, then the main window with its toolbar, seek slider
// and labels.
#include "app/PlayerApp.h"

#include <commctrl.h>

#include "app/Auxiliary.h"
#include "app/SliderForwarding.h"
#include "app/ToolbarLayout.h"
#include "graph/VideoFit.h"
#include "res/resource.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE;
// CCS_TOP keeps the bar at the top edge of its parent, and TBSTYLE_TOOLTIPS makes it ask for the
// texts that OnNotify supplies.
constexpr DWORD kToolbarStyle =
    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | TBSTYLE_TOOLTIPS | CCS_TOP;
// The strip holds eight images; the toolbar is told ten.
constexpr int kToolbarImageCount = 10;

constexpr TBBUTTON Button(int image, int command) {
    TBBUTTON b{};
    b.iBitmap = image;
    b.idCommand = command;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_BUTTON;
    return b;
}

// In order from left to right. The first number is the picture's place in the image strip, the
// second the command that reaches OnCommand when the button is clicked and TooltipText when its
// tooltip is wanted.
const TBBUTTON kButtons[] = {
    Button(0, IDM_PREVIOUS), Button(1, IDM_REWIND),
    Button(2, IDM_PLAY),     Button(3, IDM_PAUSE),
    Button(4, IDM_STOP),     Button(5, IDM_FASTFORWARD),
    Button(6, IDM_NEXT),     Button(7, IDM_TOOLBAR_SCREENSHOT),
};

// Activates another player window showing no media; true if there was one.
bool ActivateOtherInstance(HWND hWnd) {
    // Null means FindWindowA met no window with this class and title, so start-up goes on.
    if (!hWnd)
        return false;
    if (IsIconic(hWnd))
        ShowWindow(hWnd, SW_RESTORE);
    // Windows may refuse the foreground change. That is only reported: the result stays true, so
    // this second instance still ends.
    if (!SetForegroundWindow(hWnd))
        DebugMsg("ERROR: SetForegroundWindow() failed (Error %ld)\n", GetLastError());
    return true;
}

HICON LoadAppIcon(HINSTANCE hInstance, int id) {
    HICON hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(id));
    // A null icon does not stop the class registration, since Windows then shows a default one.
    if (!hIcon)
        DebugMsg("ERROR: LoadIcon() failed (Error %ld)\n", GetLastError());
    return hIcon;
}

// A Unicode window: its caption takes any file name as it is, where an ANSI window's would
// pass through the system code page.
bool RegisterMainClass(HINSTANCE hInstance, const wchar_t* pszClassName) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadAppIcon(hInstance, IDI_MARVOLET);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    if (!wc.hCursor)
        DebugMsg("ERROR: LoadCursor() failed (Error %ld)\n", GetLastError());
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOWFRAME + 1);
    wc.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINMENU);
    wc.lpszClassName = pszClassName;
    wc.hIconSm = LoadAppIcon(hInstance, IDI_SMALL);
    if (RegisterClassExW(&wc) == 0) {
        DebugMsg("ERROR: RegisterClassEx() for MarvoletApp class failed (Error %ld)\n",
                 GetLastError());
        return false;
    }
    return true;
}

// The main window's size before media is opened, at 96 dpi.
constexpr LONG kWindowWidth = 500;
constexpr LONG kWindowHeight = 300;

// Near the middle of the work area; its own left and top are deliberately not added. The
// offsets from the middle grow with the DPI, as the window does.
POINT MainWindowOrigin(UINT dpi) {
    RECT rect{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &rect, 0))
        DebugMsg("ERROR: SystemParametersInfo() failed (Error %ld)\n", GetLastError());
    const LONG w = rect.right - rect.left;
    const LONG h = rect.bottom - rect.top;
    return POINT{w / 2 - ScaleForDpi(150, dpi), h / 2 - ScaleForDpi(80, dpi)};
}

// The first window's size and place scaled to the DPI, and moved into the work area where
// its size limits (the toolbar's controls) took it out.
void PlaceScaledWindow(HWND hWnd, UINT dpi) {
    const POINT origin = MainWindowOrigin(dpi);
    if (!SetWindowPos(hWnd, nullptr, origin.x, origin.y, ScaleForDpi(kWindowWidth, dpi),
                      ScaleForDpi(kWindowHeight, dpi), SWP_NOZORDER | SWP_NOACTIVATE)) {
        DebugMsg("ERROR: SetWindowPos() failed (Error %ld)\n", GetLastError());
        return;
    }
    RECT window{};
    RECT work{};
    if (!GetWindowRect(hWnd, &window)) {
        DebugMsg("ERROR: GetWindowRect() failed (Error %ld)\n", GetLastError());
        return;
    }
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        DebugMsg("ERROR: SystemParametersInfo() failed (Error %ld)\n", GetLastError());
        return;
    }
    const FitRect now{window.left, window.top, window.right, window.bottom};
    const FitRect inside =
        KeepInWorkArea(now, FitRect{work.left, work.top, work.right, work.bottom});
    if (inside == now)
        return;
    if (!SetWindowPos(hWnd, nullptr, inside.left, inside.top, inside.right - inside.left,
                      inside.bottom - inside.top, SWP_NOZORDER | SWP_NOACTIVATE))
        DebugMsg("ERROR: SetWindowPos() failed (Error %ld)\n", GetLastError());
}

// A control made on hParent at (x, 0) and moved onto hNewParent, keeping its coordinates.
HWND CreateToolbarChild(const wchar_t* pszClass, const wchar_t* pszText, int x, int width, int id,
                        HWND hParent, HWND hNewParent) {
    HWND hWnd = CreateWindowExW(0, pszClass, pszText, kChildStyle, x, 0, width, 20, hParent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!hWnd) {
        const DWORD error = GetLastError();
        DebugMsg("ERROR: CreateWindowEx() for %s failed (Error %ld)\n", Utf8(pszClass).c_str(),
                 error);
        return nullptr;
    }
    if (!SetParent(hWnd, hNewParent))
        DebugMsg("ERROR: SetParent() failed (Error %ld)\n", GetLastError());
    return hWnd;
}

}  // namespace

bool CPlayerApp::InitInstance(int nCmdShow) {
    m_hWnd = FindWindowW(m_szClassName, m_szTitle);
    if (ActivateOtherInstance(m_hWnd))
        return false;
    if (!RegisterMainClass(m_hInstance, m_szClassName))
        return false;

    const POINT origin = MainWindowOrigin(kBaseDpi);
    m_hWnd = CreateWindowExW(0, m_szClassName, m_szTitle, WS_OVERLAPPEDWINDOW, origin.x, origin.y,
                             kWindowWidth, kWindowHeight, nullptr, nullptr, m_hInstance, nullptr);
    if (!m_hWnd) {
        DebugMsg("ERROR: CreateWindowEx() failed (Error %ld)\n", GetLastError());
        return false;
    }

    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    if (!InitCommonControlsEx(&icc))
        DebugMsg("ERROR: InitCommonControlsEx() failed (Error %ld)\n", GetLastError());
    m_hToolbar =
        CreateToolbarEx(m_hWnd, kToolbarStyle, IDC_TOOLBAR, kToolbarImageCount, m_hInstance,
                        IDB_TOOLBAR, kButtons, ARRAYSIZE(kButtons), 0, 0, 0, 0, sizeof(TBBUTTON));
    if (!m_hToolbar) {
        DebugMsg("ERROR: CreateToolbarEx() failed (Error %ld)\n", GetLastError());
        return false;
    }

    // The slider is made first and moved last, as the labels are moved in between.
    m_hSeekBar = CreateWindowExA(0, TRACKBAR_CLASSA, nullptr, kChildStyle, 450, 0, 150, 20, m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SEEKBAR)),
                                 GetModuleHandleA(nullptr), nullptr);
    if (!m_hSeekBar)
        DebugMsg("ERROR: CreateWindowEx() for %s failed (Error %ld)\n", TRACKBAR_CLASSA,
                 GetLastError());
    m_hTitleLabel = CreateToolbarChild(L"static", L"", 200, 150, -1, m_hWnd, m_hToolbar);
    m_hTimeLabel = CreateToolbarChild(L"static", L"", 350, 60, -1, m_hWnd, m_hToolbar);
    m_hLengthLabel = CreateToolbarChild(L"static", L"", 400, 60, -1, m_hWnd, m_hToolbar);
    if (m_hSeekBar && !SetParent(m_hSeekBar, m_hToolbar))
        DebugMsg("ERROR: SetParent() failed (Error %ld)\n", GetLastError());
    ForwardScrollToWindow(m_hToolbar, m_hWnd);

    // The window's DPI is known once it exists: the toolbar, and the window with it, grow.
    LayOutToolbarForDpi(ReadWindowDpi());
    if (m_nDpi != kBaseDpi)
        PlaceScaledWindow(m_hWnd, m_nDpi);

    m_llSeekPos = 0;
    m_bClockRunning = true;
    m_bPaused = true;
    m_bStopped = true;

    ShowWindow(m_hWnd, nCmdShow);
    if (!UpdateWindow(m_hWnd))
        DebugMsg("ERROR: UpdateWindow() failed (Error %ld)\n", GetLastError());
    return true;
}
