/*
 * Gathers what can be seen of one window from outside its process and puts it into one JSON
 * object. Most values come from calls that do not wait for the window's thread, so even a busy
 * window can be described. Messages that need an answer go through one bounded send. Where a call
 * returns 0 both for a valid value and for a failure, the last error is cleared first and read
 * afterwards.
 */
#include "winprobe/WindowInfo.h"

#include "winprobe/Args.h"
#include "winprobe/Json.h"

namespace {

// The longest wait for one answer.
constexpr UINT SEND_TIMEOUT_MS = 5000;

std::wstring ClassOf(HWND window) {
    wchar_t name[256];
    int length = GetClassNameW(window, name, 256);
    CheckWin32(length > 0, "GetClassNameW");
    return std::wstring(name, static_cast<size_t>(length));
}

// The stored caption, without sending anything to the window's thread.
std::wstring StoredText(HWND window) {
    wchar_t text[1024];
    // An empty caption also gives length 0, and the call need not reset an older error on success.
    SetLastError(ERROR_SUCCESS);
    int length = InternalGetWindowText(window, text, 1024);
    CheckWin32(length > 0 || GetLastError() == ERROR_SUCCESS, "InternalGetWindowText");
    return std::wstring(text, static_cast<size_t>(length));
}

RECT ClientOnScreen(HWND window) {
    RECT client;
    CheckWin32(GetClientRect(window, &client), "GetClientRect");
    SetLastError(ERROR_SUCCESS);
    // The rectangle is converted as two points. A client area of 800 by 600 at (100, 50) goes in
    // as 0, 0, 800, 600 and comes out as 100, 50, 900, 650. The return value packs the shift, so
    // it is 0 when the area starts at the screen's origin.
    int moved = MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    CheckWin32(moved != 0 || GetLastError() == ERROR_SUCCESS, "MapWindowPoints");
    return client;
}

// A long of 0 is a valid value, so only the last error tells a failure.
LONG_PTR WindowLong(HWND window, int index) {
    SetLastError(ERROR_SUCCESS);
    LONG_PTR value = GetWindowLongPtrW(window, index);
    CheckWin32(value != 0 || GetLastError() == ERROR_SUCCESS, "GetWindowLongPtrW");
    return value;
}

}  // namespace

long long HandleNumber(const void* handle) {
    // Goes through an unsigned type, so a 32-bit handle with its top bit set does not turn
    // negative.
    return static_cast<long long>(reinterpret_cast<UINT_PTR>(handle));
}

LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    // The return value tells whether the send worked; the window's own answer arrives in result
    // and may well be 0.
    CheckWin32(SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                   SEND_TIMEOUT_MS, &result) != 0,
               "SendMessageTimeoutW");
    return static_cast<LRESULT>(result);
}

std::wstring ReadWindowText(HWND window) {
    wchar_t text[4096] = L"";
    // The limit includes the null, so at most 4095 characters come back.
    auto length = SendWithTimeout(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
    return std::wstring(text, static_cast<size_t>(length));
}

std::string DescribeWindow(HWND window) {
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(window, &pid);
    CheckWin32(tid != 0, "GetWindowThreadProcessId");
    RECT rect;
    CheckWin32(GetWindowRect(window, &rect), "GetWindowRect");
    GUITHREADINFO thread = {sizeof thread};
    // Asks about the window's own thread, since focus and active window are kept per input queue
    // and GetFocus would see only the probe's.
    CheckWin32(GetGUIThreadInfo(tid, &thread), "GetGUIThreadInfo");
    // x11drv keeps each top-level window's X window here; xdotool addresses it by this id.
    HANDLE xWindow = GetPropW(window, L"__wine_x11_whole_window");
    // Styles are narrowed to an unsigned 32-bit value, so WS_POPUP (0x80000000) is written as
    // 2147483648, not as a negative number.
    return JsonObject()
        .Number("hwnd", HandleNumber(window))
        .Number("pid", pid)
        .Number("tid", tid)
        .Text("class", ClassOf(window))
        .Text("text", StoredText(window))
        .Number("id", WindowLong(window, GWLP_ID))
        .Number("parent", HandleNumber(GetAncestor(window, GA_PARENT)))
        .Number("owner", HandleNumber(GetWindow(window, GW_OWNER)))
        .Raw("rect", JsonRect(rect))
        .Raw("client", JsonRect(ClientOnScreen(window)))
        .Number("style", static_cast<DWORD>(WindowLong(window, GWL_STYLE)))
        .Number("exstyle", static_cast<DWORD>(WindowLong(window, GWL_EXSTYLE)))
        .Flag("visible", IsWindowVisible(window) != FALSE)
        .Flag("iconic", IsIconic(window) != FALSE)
        .Flag("foreground", GetForegroundWindow() == window)
        .Number("focus", HandleNumber(thread.hwndFocus))
        .Number("active", HandleNumber(thread.hwndActive))
        .Number("menu", HandleNumber(GetMenu(window)))
        .Number("xwin", HandleNumber(xWindow))
        .Str();
}
