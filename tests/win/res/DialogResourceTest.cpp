// The URL dialog and the capture browser, created from the resources as the player creates
// them, and inspected as windows: frame, caption, font, and every control in tab order.
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/win/res/Handles.h"
#include "tests/win/res/PlayerModule.h"

namespace {

struct Control {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    RECT units;  // left, top, width, height in dialog units
    LONG style;
};

struct Dialog {
    int resource;
    const wchar_t* caption;
    SIZE units;
    std::vector<Control> controls;
};

constexpr LONG kChild = WS_CHILD | WS_VISIBLE;
constexpr LONG kButton = kChild | WS_TABSTOP;

const Dialog kDialogs[] = {
    {IDD_RENDERURL, L"Dialog", {187, 87},
     {{IDOK, L"Button", L"OK", {35, 52, 50, 14}, kButton | BS_DEFPUSHBUTTON},
      {IDCANCEL, L"Button", L"Cancel", {103, 52, 50, 14}, kButton | BS_PUSHBUTTON},
      {IDC_URL_COMBO, L"ComboBox", L"", {24, 20, 138, 13},
       kChild | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP}}},
    {IDD_CAPTURE, L"Capture", {223, 182},
     {{IDCANCEL, L"Button", L"나가기", {115, 160, 101, 15}, kButton | BS_PUSHBUTTON},
      {IDC_CAPTURE_FRAME, L"Static", L"", {7, 7, 209, 149}, kChild | SS_BLACKFRAME},
      {IDC_CAPTURE_PREV, L"Button", L"이전", {7, 160, 53, 15}, kButton | BS_PUSHBUTTON},
      {IDC_CAPTURE_NEXT, L"Button", L"다음", {62, 160, 51, 15}, kButton | BS_PUSHBUTTON}}},
};

INT_PTR CALLBACK LeaveToDefaults(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

std::wstring WindowText(HWND window) {
    wchar_t text[64] = L"";
    GetWindowTextW(window, text, ARRAYSIZE(text));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[64] = L"";
    EXPECT_NE(GetClassNameW(window, name, ARRAYSIZE(name)), 0);
    return name;
}

// The dialog manager converts a control's position and size each on its own, so rounding
// never moves an edge by the sum of two.
RECT ToPixels(HWND dialog, RECT units) {
    EXPECT_TRUE(MapDialogRect(dialog, &units));
    return {units.left, units.top, units.left + units.right, units.top + units.bottom};
}

RECT ClientRect(HWND dialog, HWND control) {
    RECT rect = {};
    EXPECT_TRUE(GetWindowRect(control, &rect));
    auto* corners = reinterpret_cast<POINT*>(&rect);
    EXPECT_TRUE(ScreenToClient(dialog, &corners[0]));
    EXPECT_TRUE(ScreenToClient(dialog, &corners[1]));
    return rect;
}

bool IsComboBox(HWND control) {
    return ClassName(control) == L"ComboBox";
}

// A combo box hands its vertical scroll bar to its list (see UrlListScrollsUnsorted).
LONG ExpectedLiveStyle(HWND control, LONG templateStyle) {
    return IsComboBox(control) ? templateStyle & ~WS_VSCROLL : templateStyle;
}

WindowHolder CreateHidden(int resource) {
    WindowHolder dialog(CreateDialogParamW(PlayerModule(), MAKEINTRESOURCEW(resource), nullptr,
                                           LeaveToDefaults, 0));
    EXPECT_TRUE(dialog) << "CreateDialogParamW(" << resource << "): error " << GetLastError();
    return dialog;
}

std::string Corners(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " - " +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

TEST(Dialogs, HaveTheirFrameCaptionAndFont) {
    for (const Dialog& expected : kDialogs) {
        SCOPED_TRACE(expected.resource);
        const WindowHolder dialog = CreateHidden(expected.resource);
        ASSERT_TRUE(dialog);

        EXPECT_EQ(WindowText(dialog.get()), expected.caption);
        EXPECT_EQ(GetWindowLongW(dialog.get(), GWL_STYLE),
                  LONG(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));

        RECT client = {};
        ASSERT_TRUE(GetClientRect(dialog.get(), &client));
        const RECT size = {0, 0, expected.units.cx, expected.units.cy};
        EXPECT_EQ(Corners(client), Corners(ToPixels(dialog.get(), size)));

        const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog.get(), WM_GETFONT, 0, 0));
        LOGFONTW logFont = {};
        ASSERT_EQ(GetObjectW(font, sizeof logFont, &logFont), int(sizeof logFont));
        EXPECT_STREQ(logFont.lfFaceName, L"System");
        DcHolder screen(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(screen);
        EXPECT_EQ(logFont.lfHeight, -MulDiv(10, GetDeviceCaps(screen.get(), LOGPIXELSY), 72));
    }
}

TEST(Dialogs, HoldTheirControlsInTabOrder) {
    for (const Dialog& expected : kDialogs) {
        SCOPED_TRACE(expected.resource);
        const WindowHolder dialog = CreateHidden(expected.resource);
        ASSERT_TRUE(dialog);

        HWND control = GetWindow(dialog.get(), GW_CHILD);
        for (const Control& want : expected.controls) {
            SCOPED_TRACE(want.id);
            ASSERT_TRUE(control);
            EXPECT_EQ(GetDlgCtrlID(control), want.id);
            EXPECT_EQ(ClassName(control), want.className);
            EXPECT_EQ(WindowText(control), want.text);
            EXPECT_EQ(GetWindowLongW(control, GWL_STYLE), ExpectedLiveStyle(control, want.style));
            const RECT actual = ClientRect(dialog.get(), control);
            RECT wanted = ToPixels(dialog.get(), want.units);
            // A closed drop-down combo box is as tall as its edit field; the template's height
            // is the dropped list's.
            if (IsComboBox(control))
                wanted.bottom = actual.bottom;
            EXPECT_EQ(Corners(actual), Corners(wanted));
            control = GetWindow(control, GW_HWNDNEXT);
        }
        EXPECT_FALSE(control) << "more controls than expected";
    }
}

// The history list keeps the order it is filled in and scrolls once it holds more than fits.
TEST(Dialogs, UrlListScrollsUnsorted) {
    const WindowHolder dialog = CreateHidden(IDD_RENDERURL);
    ASSERT_TRUE(dialog);
    HWND combo = GetDlgItem(dialog.get(), IDC_URL_COMBO);
    ASSERT_TRUE(combo);
    const wchar_t* const entries[] = {L"mms://b", L"http://a"};
    for (int i = 0; i < 20; ++i)
        for (const wchar_t* entry : entries)
            ASSERT_GE(SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(entry)), 0);

    wchar_t first[16] = L"";
    ASSERT_NE(SendMessageW(combo, CB_GETLBTEXT, 0, LPARAM(first)), CB_ERR);
    EXPECT_STREQ(first, entries[0]);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    EXPECT_TRUE(GetWindowLongW(info.hwndList, GWL_STYLE) & WS_VSCROLL);
}

}  // namespace
