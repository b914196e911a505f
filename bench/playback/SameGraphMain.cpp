// same_graph: the playback benchmark's baseline program. A window driven as the player is
// (WM_COMMAND 40002 to open, 40011 to play; WM_HSCROLL from its slider), that does for each
// only what the platform needs: the open-file dialog with the player's settings, the graph of
// SameGraph.h, a length label, and a clock label ticking once a second from Play. The bench
// reads both programs from outside in the same ways, so each wait of the player stands beside
// the platform's part of it.
// usage: same_graph   (the dialog's first folder comes from MARVOLET_PICTURE_FOLDER, as in
// the player)
#include "bench/playback/SameGraph.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kOpen = 40002;
constexpr int kPlay = 40011;
constexpr int kSliderId = 1, kLengthId = 2, kClockId = 3;
constexpr UINT_PTR kClockTimer = 1;
// The strip of controls above the video, about the player's toolbar.
constexpr int kStrip = 28;
const wchar_t kTitle[] = L"Same graph";

struct State {
    HWND window = nullptr, slider = nullptr, length = nullptr, clock = nullptr;
    SameGraph graph;
    bool dialogUsed = false;
    bool stopped = true;
    long seconds = 0;
    wchar_t file[MAX_PATH] = L"";
    wchar_t fileTitle[MAX_PATH] = L"";
};

State* g_state = nullptr;

void ShowTime(HWND label, long seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%ld: %ld: %ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    SetWindowTextA(label, text);
}

// The player's dialog: the same wide dialog, filters, buffers, first folder, title, flags and
// extension, written out again rather than shared, since the baseline runs none of the
// player's code.
bool ChooseFile(State& s) {
    static const wchar_t filters[] =
        L"Video Files (AVI,ASF,MPEG,Indeo,QuickTime)\0"
        L"*.avi;*.asf;*.wmv;*.mpg;*.mpe*;*.mp1*;*.mp2*;*.mpv*;*.ivf;*.qt\0"
        L"Image files (BMP,JPG,GIF)\0"
        L"*.bmp;*.jpg;*.gif\0"
        L"All Files (*.*)\0"
        L"*.*;\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = s.window;
    ofn.lpstrFilter = filters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = s.file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = s.fileTitle;
    ofn.nMaxFileTitle = MAX_PATH;
    if (!s.dialogUsed)
        ofn.lpstrInitialDir = _wgetenv(L"MARVOLET_PICTURE_FOLDER");
    ofn.lpstrTitle = L"Open Media File...";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = L"*";
    s.dialogUsed = true;
    return GetOpenFileNameW(&ofn) != FALSE;
}

void Open(State& s) {
    // Closed before asking, as the player does, its window and labels as they started.
    if (s.graph.Exists()) {
        s.graph.Close();
        SetWindowTextW(s.window, kTitle);
        KillTimer(s.window, kClockTimer);
        SetWindowTextA(s.length, "");
        SetWindowTextA(s.clock, "");
    }
    if (!ChooseFile(s))
        return;
    SetWindowTextW(s.window, s.file);
    UpdateWindow(s.window);
    LONGLONG seconds = 0;
    if (FAILED(s.graph.Open(s.file, s.window, kStrip, &seconds)))
        return;
    SendMessageA(s.slider, TBM_SETRANGEMIN, FALSE, 0);
    SendMessageA(s.slider, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(seconds));
    SendMessageA(s.slider, TBM_SETPOS, TRUE, 0);
    ShowTime(s.length, static_cast<long>(seconds));
    s.stopped = true;
}

void Play(State& s) {
    if (!s.graph.Exists())
        return;
    SetTimer(s.window, kClockTimer, 1000, nullptr);
    if (s.stopped) {
        s.seconds = 0;
        SendMessageA(s.slider, TBM_SETPOS, TRUE, 0);
    }
    s.stopped = false;
    s.graph.Run();
}

HWND Child(HWND parent, const char* cls, int x, int width, int id) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE, x, 4, width, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleA(nullptr), nullptr);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    State* s = g_state;
    switch (msg) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kOpen)
            Open(*s);
        else if (LOWORD(wParam) == kPlay)
            Play(*s);
        return 0;
    case WM_TIMER:
        ShowTime(s->clock, ++s->seconds);
        return 0;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == s->slider && s->graph.Exists()) {
            const LRESULT position = SendMessageA(s->slider, TBM_GETPOS, 0, 0);
            s->graph.SeekInPlace(position);
            s->seconds = static_cast<long>(position);
            s->stopped = false;
        }
        return 0;
    case WM_SIZE:
        s->graph.Fit(hwnd, kStrip);
        return 0;
    case SAME_GRAPH_NOTIFY:
        s->graph.DrainEvents();
        return 0;
    case WM_DESTROY:
        s->graph.Close();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

bool CreateWindows(State& s) {
    // A Unicode window, as the player's.
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"MarvoletSameGraph";
    if (!RegisterClassW(&wc))
        return false;
    // Where the player's window starts, at its size.
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    s.window = CreateWindowExW(
        0, wc.lpszClassName, kTitle, WS_OVERLAPPEDWINDOW, (area.right - area.left) / 2 - 150,
        (area.bottom - area.top) / 2 - 80, 500, 300, nullptr, nullptr, wc.hInstance, nullptr);
    if (!s.window)
        return false;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
    InitCommonControlsEx(&icc);
    s.slider = Child(s.window, TRACKBAR_CLASSA, 4, 150, kSliderId);
    s.length = Child(s.window, "static", 160, 60, kLengthId);
    s.clock = Child(s.window, "static", 230, 60, kClockId);
    if (!s.slider || !s.length || !s.clock)
        return false;
    ShowWindow(s.window, SW_SHOWNORMAL);
    UpdateWindow(s.window);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The player's apartment: single-threaded, on the window's thread.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    int status = 1;
    {
        State state;
        g_state = &state;
        if (CreateWindows(state)) {
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            status = 0;
        } else {
            std::fprintf(stderr, "same_graph: the window could not be made (Error %lu)\n",
                         GetLastError());
        }
        g_state = nullptr;
    }
    CoUninitialize();
    return status;
}
