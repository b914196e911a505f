/*
 * Reads the state of a toolbar, a trackbar and an open-file dialog that belong to another process.
 * Plain numbers come back as message results. For structures and text, the command passes the
 * address of a RemoteMemory buffer made for that window and then copies the contents back with
 * Read. Rectangles are mapped to screen coordinates before they go into the JSON reply.
 */
#include "winprobe/Commands.h"
#include "winprobe/Json.h"
#include "winprobe/RemoteMemory.h"
#include "winprobe/WindowInfo.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

namespace {

// Button rectangles come in the toolbar's client coordinates; the tests click on the screen.
RECT ButtonRectOnScreen(HWND toolbar, const RemoteMemory& buffer, int index) {
    // This overwrites the start of the shared buffer, so the caller must have read out anything it
    // still needs from there.
    CheckWin32(
        SendWithTimeout(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), buffer.Param()) != 0,
        "TB_GETITEMRECT");
    RECT rect;
    buffer.Read(&rect, sizeof rect);
    // MapWindowPoints returns 0 both on failure and when the window's client origin is at screen
    // position (0, 0). Clearing the last error first lets the check below tell the two apart.
    SetLastError(ERROR_SUCCESS);
    // The RECT is passed as 2 points, its top left and bottom right corners.
    int moved = MapWindowPoints(toolbar, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    CheckWin32(moved != 0 || GetLastError() == ERROR_SUCCESS, "MapWindowPoints");
    return rect;
}

// TBM_GETCHANNELRECT and TBM_GETTHUMBRECT fill a RECT in the trackbar's client coordinates.
RECT TrackbarRectOnScreen(HWND trackbar, const RemoteMemory& buffer, UINT message) {
    // The result is not checked because these two messages return no value; the rectangle arrives
    // only through the buffer.
    SendWithTimeout(trackbar, message, 0, buffer.Param());
    RECT rect;
    buffer.Read(&rect, sizeof rect);
    SetLastError(ERROR_SUCCESS);
    int moved = MapWindowPoints(trackbar, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    CheckWin32(moved != 0 || GetLastError() == ERROR_SUCCESS, "MapWindowPoints");
    return rect;
}

}  // namespace

std::string ToolbarCommand(const Args& args) {
    HWND toolbar = args.Window(0);
    auto count = static_cast<int>(SendWithTimeout(toolbar, TB_BUTTONCOUNT, 0, 0));
    // Large enough for a TBBUTTON and a RECT of either pointer size.
    RemoteMemory buffer(toolbar, sizeof(TBBUTTON) + sizeof(RECT));
    std::vector<std::string> buttons;
    for (int i = 0; i < count; ++i) {
        CheckWin32(
            SendWithTimeout(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), buffer.Param()) != 0,
            "TB_GETBUTTON");
        TBBUTTON button;
        // The button is copied out before ButtonRectOnScreen runs, since that call reuses the same
        // remote buffer for the rectangle.
        buffer.Read(&button, sizeof button);
        buttons.push_back(JsonObject()
                              .Number("image", button.iBitmap)
                              .Number("id", button.idCommand)
                              .Number("state", button.fsState)
                              .Number("style", button.fsStyle)
                              .Number("data", static_cast<long long>(button.dwData))
                              .Number("string", static_cast<long long>(button.iString))
                              .Raw("rect", JsonRect(ButtonRectOnScreen(toolbar, buffer, i)))
                              .Str());
    }
    return JsonObject().Raw("buttons", JsonArray(buttons)).Str();
}

// The values come from separate messages, so a slider that moves in between can give a position
// and a thumb rectangle from different moments.
std::string TrackbarCommand(const Args& args) {
    HWND trackbar = args.Window(0);
    RemoteMemory buffer(trackbar, sizeof(RECT));
    return JsonObject()
        .Number("pos", SendWithTimeout(trackbar, TBM_GETPOS, 0, 0))
        .Number("min", SendWithTimeout(trackbar, TBM_GETRANGEMIN, 0, 0))
        .Number("max", SendWithTimeout(trackbar, TBM_GETRANGEMAX, 0, 0))
        .Raw("channel", JsonRect(TrackbarRectOnScreen(trackbar, buffer, TBM_GETCHANNELRECT)))
        .Raw("thumb", JsonRect(TrackbarRectOnScreen(trackbar, buffer, TBM_GETTHUMBRECT)))
        .Str();
}

std::string DialogFolderCommand(const Args& args) {
    // An open-file dialog answers in the character set it was created with: an ANSI one
    // (GetOpenFileNameA) writes ANSI text.
    HWND dialog = args.Window(0);
    const bool wide = IsWindowUnicode(dialog) != FALSE;
    // 260 * 2 = 520 characters. The buffer is sized for wide text, 1040 bytes, which also covers
    // the ANSI case.
    constexpr int CHARS = MAX_PATH * 2;
    RemoteMemory buffer(dialog, CHARS * sizeof(wchar_t));
    const WPARAM size = CHARS;
    auto length = SendWithTimeout(dialog, CDM_GETFOLDERPATH, size, buffer.Param());
    // The message returns a negative value on failure, so a positive length means that a path was
    // written.
    CheckWin32(length > 0, "CDM_GETFOLDERPATH");
    std::wstring folder;
    if (wide) {
        // The extra zeroed element ends the string even if all 520 characters are filled.
        std::vector<wchar_t> text(CHARS + 1, L'\0');
        buffer.Read(text.data(), CHARS * sizeof(wchar_t));
        folder = text.data();
    } else {
        std::vector<char> text(CHARS + 1, '\0');
        // In the ANSI case a character is one byte, so 520 bytes are read, not 1040.
        buffer.Read(text.data(), CHARS);
        std::vector<wchar_t> converted(CHARS + 1, L'\0');
        // A length of -1 converts up to and including the terminator, which the spare zero in text
        // guarantees.
        CheckWin32(MultiByteToWideChar(CP_ACP, 0, text.data(), -1, converted.data(), CHARS + 1) > 0,
                   "MultiByteToWideChar");
        folder = converted.data();
    }
    return JsonObject().Text("folder", folder).Flag("unicode", wide).Str();
}
