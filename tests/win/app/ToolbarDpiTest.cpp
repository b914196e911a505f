// The toolbar laid out again when the window's DPI changes (WM_DPICHANGED, as the system sends
// it when the window moves to a monitor of another DPI): the window in the suggested place,
// images of the DPI's size, buttons around them, the labels' font of the DPI within the row,
// and the video below the new row.
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "tests/win/app/RunningPlayer.h"
#include "tests/win/support/DebugCapture.h"

namespace {

std::string Corners(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

RECT RectIn(HWND parent, HWND child) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(child, &rect));
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The height of a line of the label's font, and the font's own height in its LOGFONT.
struct LabelFont {
    HFONT font = nullptr;
    long lineHeight = 0;
    long logicalHeight = 0;
};

LabelFont FontOf(HWND label) {
    LabelFont result;
    result.font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    if (!result.font)
        return result;
    LOGFONTW logFont{};
    EXPECT_NE(0, GetObjectW(result.font, sizeof logFont, &logFont));
    result.logicalHeight = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
    HDC dc = GetDC(label);
    EXPECT_NE(nullptr, dc);
    HGDIOBJ old = SelectObject(dc, result.font);
    TEXTMETRICW metrics{};
    EXPECT_TRUE(GetTextMetricsW(dc, &metrics));
    result.lineHeight = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return result;
}

LRESULT SendDpiChanged(RunningPlayer& player, UINT dpi, const RECT* suggested) {
    return player.Send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(suggested));
}

TEST(ToolbarDpiTest, ADpiChangeLaysTheToolbarOutAtTheNewDpiInTheSuggestedPlace) {
    RunningPlayer player;
    CPlayerApp& app = player.App();
    const long fontAt96 = FontOf(app.m_hTitleLabel).logicalHeight;
    ASSERT_NE(0, fontAt96);
    // Up, back down and up again: the images and the font follow the last DPI each time.
    const struct {
        UINT dpi;
        int imageSize;
        RECT suggested;
    } cases[] = {
        {192, 32, {40, 30, 1040, 630}},
        {144, 24, {10, 20, 760, 470}},
        {120, 16, {0, 0, 625, 375}},
        {96, 16, {100, 100, 800, 420}},
        // The size kept: no size change comes, yet the video must go below the taller row.
        {120, 16, {100, 100, 800, 420}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const int sizesBefore = player.Graph().Count("IVideoWindow::SetWindowPosition");
        DebugCapture capture;
        EXPECT_EQ(0, SendDpiChanged(player, c.dpi, &c.suggested));
        EXPECT_EQ(std::vector<std::string>{}, capture.Messages());

        // The suggested place; wider only where the toolbar's controls need it (the window's
        // size limits).
        RECT window{};
        ASSERT_TRUE(GetWindowRect(app.m_hWnd, &window));
        EXPECT_EQ(Corners(c.suggested),
                  Corners(RECT{window.left, window.top, c.suggested.right, window.bottom}));
        EXPECT_GE(window.right, c.suggested.right);

        const auto images =
            reinterpret_cast<HIMAGELIST>(SendMessageW(app.m_hToolbar, TB_GETIMAGELIST, 0, 0));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(ImageList_GetIconSize(images, &width, &height));
        EXPECT_EQ(c.imageSize, width);
        EXPECT_EQ(c.imageSize, height);
        EXPECT_EQ(8, ImageList_GetImageCount(images));

        // Buttons around their images and no smaller than the default 23 x 22 scaled, all
        // left of the title label.
        const auto buttonSize =
            static_cast<DWORD>(SendMessageW(app.m_hToolbar, TB_GETBUTTONSIZE, 0, 0));
        EXPECT_GE(LOWORD(buttonSize), static_cast<WORD>(MulDiv(23, c.dpi, 96)));
        EXPECT_GE(HIWORD(buttonSize), static_cast<WORD>(MulDiv(22, c.dpi, 96)));
        EXPECT_GT(LOWORD(buttonSize), c.imageSize);
        EXPECT_GT(HIWORD(buttonSize), c.imageSize);
        RECT last{};
        ASSERT_TRUE(
            SendMessageW(app.m_hToolbar, TB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&last)));
        const RECT title = RectIn(app.m_hToolbar, app.m_hTitleLabel);
        EXPECT_LE(last.right, title.left);
        EXPECT_EQ(MulDiv(200, c.dpi, 96), title.left);

        // The labels share the DPI's font, its line inside each label, each label inside the
        // toolbar's row.
        RECT toolbar{};
        ASSERT_TRUE(GetClientRect(app.m_hToolbar, &toolbar));
        const LabelFont font = FontOf(app.m_hTitleLabel);
        EXPECT_EQ(MulDiv(fontAt96, c.dpi, 96), font.logicalHeight);
        for (HWND label : {app.m_hTitleLabel, app.m_hTimeLabel, app.m_hLengthLabel}) {
            EXPECT_EQ(font.font, FontOf(label).font);
            const RECT place = RectIn(app.m_hToolbar, label);
            EXPECT_LE(font.lineHeight, place.bottom - place.top);
            EXPECT_LE(place.bottom, toolbar.bottom);
        }
        const RECT slider = RectIn(app.m_hToolbar, app.m_hSeekBar);
        EXPECT_EQ(MulDiv(450, c.dpi, 96), slider.left);
        EXPECT_LE(slider.bottom, toolbar.bottom);

        // The video below the toolbar's new row, filling the rest of the client area.
        RECT client{};
        RECT toolbarWindow{};
        ASSERT_TRUE(GetClientRect(app.m_hWnd, &client));
        ASSERT_TRUE(GetWindowRect(app.m_hToolbar, &toolbarWindow));
        const LONGLONG row = toolbarWindow.bottom - toolbarWindow.top;
        ASSERT_LT(sizesBefore, player.Graph().Count("IVideoWindow::SetWindowPosition"));
        EXPECT_EQ((std::vector<LONGLONG>{0, row, client.right, client.bottom - row}),
                  player.Graph().Last("IVideoWindow::SetWindowPosition").args);
    }
}

TEST(ToolbarDpiTest, ADpiChangeWithoutItsRectangleIsReportedAndChangesNothing) {
    RunningPlayer player;
    CPlayerApp& app = player.App();
    RECT before{};
    ASSERT_TRUE(GetWindowRect(app.m_hWnd, &before));
    const auto buttonSize = SendMessageW(app.m_hToolbar, TB_GETBUTTONSIZE, 0, 0);
    DebugCapture capture;
    EXPECT_EQ(0, SendDpiChanged(player, 192, nullptr));
    EXPECT_EQ(std::vector<std::string>{"OnDpiChanged: WM_DPICHANGED without a suggested window "
                                       "rectangle\n"},
              capture.Messages());
    RECT after{};
    ASSERT_TRUE(GetWindowRect(app.m_hWnd, &after));
    EXPECT_EQ(Corners(before), Corners(after));
    EXPECT_EQ(buttonSize, SendMessageW(app.m_hToolbar, TB_GETBUTTONSIZE, 0, 0));
}

}  // namespace
