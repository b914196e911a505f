#include "winprobe/Commands.h"
#include "winprobe/Json.h"
#include "winprobe/WindowInfo.h"

#include <vector>

namespace {

// The pause between two looks in the waiting commands, which keeps them from using a whole
// processor.
constexpr DWORD POLL_MS = 20;

// list carries the address of the caller's vector, which must live until the enumeration returns.
// TRUE asks for the next window; FALSE would end the listing early.
BOOL CALLBACK Collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    CheckWin32(EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows)), "EnumWindows");
    return windows;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> windows;
    // EnumChildWindows reports no error of its own; an empty list is a valid answer.
    EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string DescribeAll(const char* key, const std::vector<HWND>& windows) {
    std::vector<std::string> items;
    for (HWND window : windows) {
        // A window may go away between listing and describing it, or while it is described
        // (another program's dialog closing meanwhile): then it is left out.
        try {
            if (IsWindow(window))
                items.push_back(DescribeWindow(window));
        } catch (const ProbeError&) {
            if (IsWindow(window))
                throw;
        }
    }
    return JsonObject().Raw(key, JsonArray(items)).Str();
}

// The window can still vanish after this check, so callers check their own calls too.
HWND CheckedWindow(const Args& args, size_t i) {
    HWND window = args.Window(i);
    if (!IsWindow(window))
        throw ProbeError("no such window");
    return window;
}

// A window that has gone gives length 0 and so does not match. The comparison is case-sensitive,
// unlike the search of FindWindowW.
bool ClassIs(HWND window, const std::wstring& name) {
    wchar_t actual[256];
    return GetClassNameW(window, actual, 256) > 0 && name == actual;
}

}  // namespace

// A null argument matches any class or any title. Finding nothing is a normal answer here, with
// hwnd 0, not an error.
std::string FindCommand(const Args& args) {
    HWND window = FindWindowW(args.TextOrNull(0), args.TextOrNull(1));
    return window ? DescribeWindow(window) : JsonObject().Number("hwnd", 0).Str();
}

std::string WaitCommand(const Args& args) {
    // The clock counts from system start in 64 bits, so it does not wrap during a run.
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(args.Number(2));
    for (;;) {
        if (HWND window = FindWindowW(args.TextOrNull(0), args.TextOrNull(1)))
            return DescribeWindow(window);
        // Tested after the search, so a timeout of 0 still looks once. With 50 ms the looks come
        // at about 0, 20, 40 and 60 ms, and the last one ends in the error.
        if (GetTickCount64() > deadline)
            throw ProbeError("timeout");
        Sleep(POLL_MS);
    }
}

std::string WaitGoneCommand(const Args& args) {
    // Not passed through CheckedWindow: a window that is already gone is the success this command
    // waits for.
    HWND window = args.Window(0);
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(args.Number(1));
    while (IsWindow(window)) {
        if (GetTickCount64() > deadline)
            throw ProbeError("timeout");
        Sleep(POLL_MS);
    }
    return JsonObject().Flag("gone", true).Str();
}

std::string ListCommand(const Args& args) {
    std::vector<HWND> windows;
    for (HWND window : TopLevelWindows()) {
        // Without an argument every top-level window is listed; with one, only those of that
        // class.
        if (args.Count() == 0 || ClassIs(window, args.Text(0)))
            windows.push_back(window);
    }
    return DescribeAll("windows", windows);
}

std::string InfoCommand(const Args& args) { return DescribeWindow(CheckedWindow(args, 0)); }

// EnumChildWindows also goes into children of children, so the list holds all descendants, not
// just the direct ones.
std::string ChildrenCommand(const Args& args) {
    return DescribeAll("children", ChildWindows(CheckedWindow(args, 0)));
}

// Asks the window itself, so its thread must answer; InfoCommand reports the stored caption
// instead.
std::string TextCommand(const Args& args) {
    return JsonObject().Text("text", ReadWindowText(CheckedWindow(args, 0))).Str();
}

std::string SetTextCommand(const Args& args) {
    HWND window = CheckedWindow(args, 0);
    LRESULT result =
        SendWithTimeout(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args.Text(1).c_str()));
    return JsonObject().Number("result", result).Str();
}

// Waits for the window's answer and returns it; PostCommand returns as soon as the message is
// queued.
std::string SendCommand(const Args& args) {
    LRESULT result =
        SendWithTimeout(CheckedWindow(args, 0), static_cast<UINT>(args.Number(1)),
                        static_cast<WPARAM>(args.Number(2)), static_cast<LPARAM>(args.Number(3)));
    return JsonObject().Number("result", result).Str();
}

std::string PostCommand(const Args& args) {
    CheckWin32(
        PostMessageW(CheckedWindow(args, 0), static_cast<UINT>(args.Number(1)),
                     static_cast<WPARAM>(args.Number(2)), static_cast<LPARAM>(args.Number(3))),
        "PostMessageW");
    return JsonObject().Flag("posted", true).Str();
}

std::string ShowCommand(const Args& args) {
    // Asynchronous: the window's own thread carries it out, as for a user's click.
    CheckWin32(ShowWindowAsync(CheckedWindow(args, 0), static_cast<int>(args.Number(1))),
               "ShowWindowAsync");
    // Only says that the request was queued; the new state may show later.
    return JsonObject().Flag("posted", true).Str();
}

std::string RedrawCommand(const Args& args) {
    // Invalidates and erases the whole window with its children; its thread repaints them.
    CheckWin32(RedrawWindow(CheckedWindow(args, 0), nullptr, nullptr,
                            RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN),
               "RedrawWindow");
    return JsonObject().Flag("invalidated", true).Str();
}

std::string ActivateCommand(const Args& args) {
    CheckWin32(SetForegroundWindow(CheckedWindow(args, 0)), "SetForegroundWindow");
    return JsonObject().Flag("activated", true).Str();
}

std::string ScreenCommand(const Args&) {
    // The work area of the primary monitor, without the space that taskbars take; width and height
    // below cover the whole screen.
    RECT work;
    CheckWin32(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0), "SystemParametersInfoW");
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    CheckWin32(width > 0 && height > 0, "GetSystemMetrics");
    return JsonObject()
        .Raw("work", JsonRect(work))
        .Number("width", width)
        .Number("height", height)
        .Str();
}

std::string CursorCommand(const Args&) {
    CURSORINFO cursor = {sizeof cursor};
    CheckWin32(GetCursorInfo(&cursor), "GetCursorInfo");
    return JsonObject()
        .Flag("showing", (cursor.flags & CURSOR_SHOWING) != 0)
        .Number("x", cursor.ptScreenPos.x)
        .Number("y", cursor.ptScreenPos.y)
        .Str();
}

namespace {

template <typename Fn>
Fn User32Function(const char* name) {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(user ? GetProcAddress(user, name) : nullptr));
}

// The screen's DPI, this DPI-aware process's.
UINT ScreenDpi() {
    HDC screen = GetDC(nullptr);
    CheckWin32(screen != nullptr, "GetDC");
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The DPI the system reckons another process's window at, from this process.
UINT WindowDpiFromHere(HWND window) {
    using DpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = User32Function<DpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = dpiForWindow ? dpiForWindow(window) : 0;
    return dpi ? dpi : ScreenDpi();
}

}  // namespace

std::string PlaceCommand(const Args& args) {
    HWND window = CheckedWindow(args, 0);
    // Wine reckons another process's per-monitor-aware window at 96 dpi from here, whatever
    // the screen's DPI, and maps this process's coordinates from the screen's DPI to that:
    // given scaled up by the same ratio, the window gets the pixels asked for.
    const auto screenDpi = static_cast<int>(ScreenDpi());
    const auto windowDpi = static_cast<int>(WindowDpiFromHere(window));
    const auto scaled = [&](int i) {
        return MulDiv(static_cast<int>(args.Number(i)), screenDpi, windowDpi);
    };
    // What a user's move or resize ends in; the window's thread handles the size change.
    CheckWin32(SetWindowPos(window, nullptr, scaled(1), scaled(2), scaled(3), scaled(4),
                            SWP_NOZORDER | SWP_NOACTIVATE),
               "SetWindowPos");
    return JsonObject().Flag("placed", true).Str();
}
