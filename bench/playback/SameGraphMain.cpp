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
const char kTitle[] = "Same graph";

struct State {
    HWND window = nullptr, slider = nullptr, length = nullptr, clock = nullptr;
    SameGraph graph;
    bool dialogUsed = false;
    bool stopped = true;
    long seconds = 0;
    char file[MAX_PATH] = "";
    char fileTitle[MAX_PATH] = "";
};

State* g_state = nullptr;

void ShowTime(HWND label, long seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%ld: %ld: %ld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    SetWindowTextA(label, text);
}

// The player's dialog: the same filters, buffers, first folder, title, flags and extension,
// written out again rather than shared, since the baseline runs none of the player's code.
bool ChooseFile(State& s) {
    static const char filters[] =
        "Video Files (AVI,ASF,MPEG,Indeo,QuickTime)\0"
        "*.avi;*.asf;*.wmv;*.mpg;*.mpe*;*.mp1*;*.mp2*;*.mpv*;*.ivf;*.qt\0"
        "Image files (BMP,JPG,GIF)\0"
        "*.bmp;*.jpg;*.gif\0"
        "All Files (*.*)\0"
        "*.*;\0";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = s.window;
    ofn.lpstrFilter = filters;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = s.file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = s.fileTitle;
    ofn.nMaxFileTitle = MAX_PATH;
    if (!s.dialogUsed)
        ofn.lpstrInitialDir = std::getenv("MARVOLET_PICTURE_FOLDER");
    ofn.lpstrTitle = "Open Media File...";
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    ofn.lpstrDefExt = "*";
    s.dialogUsed = true;
    return GetOpenFileNameA(&ofn) != FALSE;
}

void Open(State& s) {
    // Closed before asking, as the player does, its window and labels as they started.
    if (s.graph.Exists()) {
        s.graph.Close();
        SetWindowTextA(s.window, kTitle);
        KillTimer(s.window, kClockTimer);
        SetWindowTextA(s.length, "");
        SetWindowTextA(s.clock, "");
    }
    if (!ChooseFile(s))
        return;
    wchar_t path[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, s.file, -1, path, MAX_PATH))
        return;
    SetWindowTextA(s.window, s.file);
    UpdateWindow(s.window);
    LONGLONG seconds = 0;
    if (FAILED(s.graph.Open(path, s.window, kStrip, &seconds)))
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
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

bool CreateWindows(State& s) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "MarvoletSameGraph";
    if (!RegisterClassA(&wc))
        return false;
    // Where the player's window starts, at its size.
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    s.window = CreateWindowExA(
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
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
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
