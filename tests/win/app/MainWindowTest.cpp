#include <string>
#include <vector>

#include <commctrl.h>
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/win/app/RunningPlayer.h"
#include "tests/win/support/DebugCapture.h"

namespace {

TEST(MainWindowTest, ToolbarCarriesTheButtonsSliderAndEmptyLabels) {
    RunningPlayer player;
    CPlayerApp& app = player.App();
    EXPECT_EQ("Marvolet", WindowText(app.m_hWnd));

    std::vector<int> commands;
    const auto count = static_cast<int>(SendMessageA(app.m_hToolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        ASSERT_TRUE(SendMessageA(app.m_hToolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)));
        commands.push_back(button.idCommand);
    }
    EXPECT_EQ((std::vector<int>{IDM_PREVIOUS, IDM_REWIND, IDM_PLAY, IDM_PAUSE, IDM_STOP,
                                IDM_FASTFORWARD, IDM_NEXT, IDM_TOOLBAR_SCREENSHOT}),
              commands);

    for (HWND child : {app.m_hSeekBar, app.m_hTitleLabel, app.m_hTimeLabel, app.m_hLengthLabel}) {
        ASSERT_NE(nullptr, child);
        EXPECT_EQ(app.m_hToolbar, GetParent(child));
    }
    EXPECT_EQ(IDC_SEEKBAR, GetDlgCtrlID(app.m_hSeekBar));
    EXPECT_EQ(0, SendMessageA(app.m_hSeekBar, TBM_GETPOS, 0, 0));
    EXPECT_EQ("", WindowText(app.m_hTitleLabel) + WindowText(app.m_hTimeLabel) + WindowText(app.m_hLengthLabel));
    EXPECT_TRUE(app.m_bClockRunning && app.m_bPaused && app.m_bStopped);
}

TEST(MainWindowTest, UnknownCommandsDoNothing) {
    RunningPlayer player;
    DebugCapture capture;
    for (int id : {0, 1, 1004, 40000, 40004, 40024, 40028, 65535}) {
        EXPECT_EQ(0, player.Send(WM_COMMAND, MAKEWPARAM(id, 0), 0)) << id;
        EXPECT_TRUE(IsWindow(player.App().m_hWnd)) << id;
    }
    EXPECT_TRUE(player.Graph().Calls().empty());
    EXPECT_EQ(std::vector<std::string>(), capture.Messages());
    EXPECT_FALSE(TakeQuitMessage());
}

TEST(MainWindowTest, ExitAndReleasedEscapeQuitWithCodeZero) {
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"Exit menu item", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0)},
        {"Exit with a notification code", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 1)},
        {"Esc released", WM_KEYUP, VK_ESCAPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPlayer player;
        player.Send(WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_TRUE(IsWindow(player.App().m_hWnd)) << "a pressed key acts only when released";
        EXPECT_EQ(0, player.Send(c.message, c.wParam, 0));
        EXPECT_FALSE(IsWindow(player.App().m_hWnd));
        EXPECT_EQ(std::optional<WPARAM>(0), TakeQuitMessage());
    }
}

TEST(MainWindowTest, ArrowsAndVolumeCommandsStepTheAudioLevelsOnRelease) {
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool volume;  // else balance
        bool up;
    } cases[] = {
        {"Up released", WM_KEYUP, VK_UP, true, true},
        {"Down released", WM_KEYUP, VK_DOWN, true, false},
        {"Right released", WM_KEYUP, VK_RIGHT, false, true},
        {"Left released", WM_KEYUP, VK_LEFT, false, false},
        {"Volume Up", WM_COMMAND, IDM_VOLUME_UP, true, true},
        {"Volume Down", WM_COMMAND, IDM_VOLUME_DOWN, true, false},
        {"Balance Right", WM_COMMAND, IDM_BALANCE_RIGHT, false, true},
        {"Balance Left", WM_COMMAND, IDM_BALANCE_LEFT, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPlayer player;
        CPlayerApp& app = player.App();
        if (c.message == WM_KEYUP) {
            player.Send(WM_KEYDOWN, c.wParam, 0);
            EXPECT_TRUE(player.Graph().Calls().empty()) << "a pressed key acts only when released";
        }
        player.Send(c.message, c.wParam, 0);
        const float changed = c.volume ? app.m_fAudioLevel : app.m_fBalanceLevel;
        const float unchanged = c.volume ? app.m_fBalanceLevel : app.m_fAudioLevel;
        EXPECT_EQ(c.up, changed > 0.5f) << changed;
        EXPECT_NE(0.5f, changed);
        EXPECT_EQ(0.5f, unchanged);
    }
}

TEST(MainWindowTest, TooltipsNameTheTransportButtons) {
    const struct {
        UINT id;
        const char* text;  // nullptr: the request is left as it came
    } cases[] = {
        {IDM_PLAY, "Play"},       {IDM_PAUSE, "Pause"},
        {IDM_STOP, "Stop"},       {IDM_REWIND, "Rewind"},
        {IDM_FASTFORWARD, "FastForward"}, {IDM_PREVIOUS, "Previous"},
        {IDM_NEXT, "Next"},       {IDM_TOOLBAR_SCREENSHOT, nullptr},
    };
    RunningPlayer player;
    char untouched[] = "untouched";
    for (const auto& c : cases) {
        TOOLTIPTEXTA request{};
        request.hdr.hwndFrom = player.App().m_hToolbar;
        request.hdr.idFrom = c.id;
        request.hdr.code = TTN_NEEDTEXTA;
        request.lpszText = untouched;
        EXPECT_EQ(0, player.Send(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&request)));
        EXPECT_STREQ(c.text ? c.text : untouched, request.lpszText) << c.id;
    }
}

TEST(MainWindowTest, SizeChangesLayOutTheToolbarAndTheVideo) {
    RunningPlayer player;
    CPlayerApp& app = player.App();
    ASSERT_TRUE(SetWindowPos(app.m_hWnd, nullptr, 0, 0, 700, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client{}, toolbar{};
    ASSERT_TRUE(GetClientRect(app.m_hWnd, &client));
    ASSERT_TRUE(GetWindowRect(app.m_hToolbar, &toolbar));
    EXPECT_EQ(client.right, toolbar.right - toolbar.left);
    EXPECT_LE(1, player.Graph().Count("IVideoWindow::SetWindowPosition"));
}

}  // namespace
