// The main window fitted to a video size in real windows: a menu bar that wraps at the new
// width, and the limits a window procedure gives with LimitMainWindowSize.
#include "graph/WindowFit.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kClassName[] = "MarvoletWindowFitTest";

// Windows sends WM_GETMINMAXINFO already while the window is being created, before the toolbar is
// stored in the user data. LimitMainWindowSize is then called with a null toolbar and has to cope
// with that.
LRESULT CALLBACK LimitedProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_GETMINMAXINFO) {
        LimitMainWindowSize(hWnd, reinterpret_cast<HWND>(GetWindowLongPtrA(hWnd, GWLP_USERDATA)),
                            reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// An overlapped window at 100, 100 with a menu of menuItems entries, a toolbar along its top
// and a control on the toolbar reaching to x = 600, as the player's slider does.
class FittedWindow {
public:
    explicit FittedWindow(int menuItems) {
        // A window class can be registered only once under a name in a process, so the result is
        // kept in a static and shared by all instances.
        static const bool registered = [] {
            INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
            InitCommonControlsEx(&icc);
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = LimitedProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = kClassName;
            return RegisterClassExA(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        // The menu is attached to the window, which destroys it along with itself, so the
        // destructor has no separate clean-up for it.
        HMENU hMenu = CreateMenu();
        for (int i = 0; i < menuItems; ++i)
            AppendMenuA(hMenu, MF_STRING, 100 + i, ("Menu entry " + std::to_string(i)).c_str());
        hWnd = CreateWindowExA(0, kClassName, "fit", WS_OVERLAPPEDWINDOW, 100, 100, 500, 300,
                               nullptr, hMenu, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(hWnd, nullptr);
        hToolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | CCS_TOP, 0, 0,
                                   0, 0, hWnd, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(hToolbar, nullptr);
        // A toolbar made with CreateWindowEx has to be told the size of its button structure.
        // TB_AUTOSIZE then makes it work out its own height, as it was created with a size of
        // zero.
        SendMessageA(hToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageA(hToolbar, TB_AUTOSIZE, 0, 0);
        // The control starts at 450 and is 150 wide, so its right edge at 600 sets the narrowest
        // client width the tests expect.
        EXPECT_NE(CreateWindowExA(0, "static", "", WS_CHILD | WS_VISIBLE, 450, 0, 150, 20, hToolbar,
                                  nullptr, GetModuleHandleA(nullptr), nullptr),
                  nullptr);
        // From here on the window procedure knows the toolbar, and the size limits take the
        // controls into account.
        SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hToolbar));
        ShowWindow(hWnd, SW_SHOWNOACTIVATE);
    }
    ~FittedWindow() { EXPECT_TRUE(DestroyWindow(hWnd)); }
    FittedWindow(const FittedWindow&) = delete;
    FittedWindow& operator=(const FittedWindow&) = delete;

    SIZE Client() const {
        RECT rc{};
        EXPECT_TRUE(GetClientRect(hWnd, &rc));
        return SIZE{rc.right, rc.bottom};
    }
    RECT Outer() const {
        RECT rc{};
        EXPECT_TRUE(GetWindowRect(hWnd, &rc));
        return rc;
    }
    // The height is measured each time because it depends on the system's fonts and theme.
    LONG ToolbarHeight() const {
        RECT rc{};
        EXPECT_TRUE(GetWindowRect(hToolbar, &rc));
        return rc.bottom - rc.top;
    }
    // Divides the height of the menu bar by that of its first entry: a bar of 41 pixels with
    // entries of 20 gives 2 rows. An entry without height gives 0 instead of a division by zero.
    int MenuRows() const {
        MENUBARINFO mbi{};
        mbi.cbSize = sizeof mbi;
        EXPECT_TRUE(GetMenuBarInfo(hWnd, OBJID_MENU, 0, &mbi));
        RECT item{};
        EXPECT_TRUE(GetMenuItemRect(hWnd, GetMenu(hWnd), 0, &item));
        const LONG rowHeight = item.bottom - item.top;
        return rowHeight > 0 ? static_cast<int>((mbi.rcBar.bottom - mbi.rcBar.top) / rowHeight) : 0;
    }

    HWND hWnd = nullptr;
    HWND hToolbar = nullptr;
};

// Whatever the menu bar does at the new width, the client area is the video below the toolbar.
TEST(WindowFitTest, TheClientAreaIsTheVideosBelowTheToolbarAlsoWhenTheMenuBarWraps) {
    // The 320-pixel video still gets a client width of 600, where the toolbar's control ends, but
    // keeps its own height of 240 below the toolbar. Each extra menu row takes height from the
    // client area, and AdjustWindowRectEx does not allow for a menu that wraps, so the wrapping
    // rows would come out too low if the fit relied on that alone.
    const struct {
        const char* name;
        int menuItems;
        FitSize video;
        LONG clientWidth;
    } cases[] = {
        {"a menu bar of one row", 2, {640, 360}, 640},
        {"a menu bar that wraps", 12, {640, 360}, 640},
        {"narrower than the controls", 12, {320, 240}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FittedWindow w(c.menuItems);
        const RECT before = w.Outer();
        FitMainWindowToVideo(w.hWnd, w.hToolbar, c.video);
        const SIZE client = w.Client();
        EXPECT_EQ(client.cx, c.clientWidth);
        EXPECT_EQ(client.cy, c.video.cy + w.ToolbarHeight());
        // Fitting changes the size only; the top left corner stays where it was while the window
        // fits on the screen.
        EXPECT_EQ(w.Outer().left, before.left);
        EXPECT_EQ(w.Outer().top, before.top);
        // Without this check the rows could pass on a system where twelve entries fit in one row,
        // and would then prove nothing about wrapping.
        if (c.menuItems > 2) {
            EXPECT_GT(w.MenuRows(), 1) << "the case needs a menu bar that wraps";
        }
    }
}

TEST(WindowFitTest, SizesStayWithinTheControlsAndTheWorkArea) {
    FittedWindow w(2);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    // SetWindowPos also goes through the limits of WM_GETMINMAXINFO, so asking for 50 x 20 gives
    // the smallest size allowed: the controls' width, and one row of pixels below the toolbar.
    ASSERT_TRUE(SetWindowPos(w.hWnd, nullptr, 0, 0, 50, 20, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(w.Client().cx, 600);
    EXPECT_EQ(w.Client().cy, w.ToolbarHeight() + 1);
    ASSERT_TRUE(SetWindowPos(w.hWnd, nullptr, 0, 0, 5000, 5000, SWP_NOMOVE | SWP_NOZORDER));
    const RECT outer = w.Outer();
    // The upper limit applies to the outer size, frame and menu included. The position is not
    // compared, because the window is not moved here.
    EXPECT_EQ(outer.right - outer.left, work.right - work.left);
    EXPECT_EQ(outer.bottom - outer.top, work.bottom - work.top);
}

// A video larger than the work area: scaled down with its shape, the window moved into it.
TEST(WindowFitTest, ALargeVideoIsScaledIntoTheWorkArea) {
    FittedWindow w(2);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    // The video has to be larger than the work area of the desktop the test runs on, or nothing
    // would be scaled.
    FitMainWindowToVideo(w.hWnd, w.hToolbar, FitSize{3840, 2160});
    const RECT outer = w.Outer();
    EXPECT_GE(outer.left, work.left);
    EXPECT_GE(outer.top, work.top);
    EXPECT_LE(outer.right, work.right);
    EXPECT_LE(outer.bottom, work.bottom);
    const SIZE client = w.Client();
    const LONG videoHeight = client.cy - w.ToolbarHeight();
    // The tolerance allows for rounding both sides to whole pixels.
    EXPECT_NEAR(static_cast<double>(client.cx) / videoHeight, 16.0 / 9.0, 0.01);
    // Touching the right or bottom edge shows that the window was made as large as the work area
    // allows, and not merely small enough to fit.
    EXPECT_TRUE(outer.right == work.right || outer.bottom == work.bottom);
}

}  // namespace
