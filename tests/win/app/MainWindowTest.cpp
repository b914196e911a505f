// The main window as InitInstance builds it, and WndProc's routing of commands, released keys,
// tooltip requests and the seek slider's notifications.
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include "graph/OpenSteps.h"
#include "res/resource.h"
#include "tests/win/app/RunningPlayer.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/Utf8.h"

namespace {

// The order is that of the buttons from left to right. One test compares it with what TB_GETBUTTON
// reads from index 0 up, another clicks button i and expects entry i, so a button moved on the
// toolbar has to move here too.
const std::vector<int> kToolbarCommands = {
    IDM_PREVIOUS, IDM_REWIND,      IDM_PLAY, IDM_PAUSE,
    IDM_STOP,     IDM_FASTFORWARD, IDM_NEXT, IDM_TOOLBAR_SCREENSHOT};

// The child's outer rectangle in the parent's client coordinates, the form in which the tests
// state where the controls belong.
RECT RectIn(HWND parent, HWND child) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(child, &rect));
    // A null source window means screen coordinates. The RECT is passed as two POINTs, so the
    // count of 2 converts both corners; with 1 the right and bottom would stay on the screen's
    // scale.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// RECT has no comparison of its own, and as text a failed check prints the coordinates: {450, 0,
// 600, 20} becomes "450,0 - 600,20".
std::string Corners(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Reads the top level only, submenus are not entered. The ampersands that mark the access keys
// stay in the texts, so the expected list has them as well.
std::vector<std::string> MenuBarTexts(HMENU menu) {
    std::vector<std::string> texts;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[32] = "";
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        texts.push_back(text);
    }
    return texts;
}

TEST(MainWindowTest, ShowsTheMenuToolbarSliderAndEmptyLabels) {
    // Shown, unlike the hidden default, because the test asks IsWindowVisible; without activation,
    // so that it does not take the focus.
    RunningPlayer player(SW_SHOWNOACTIVATE);
    CPlayerApp& app = player.App();
    EXPECT_EQ("Marvolet", WindowText(app.m_hWnd));
    EXPECT_TRUE(IsWindowVisible(app.m_hWnd));
    EXPECT_EQ((std::vector<std::string>{"&File", "&Control", "&Volume", "&Balance", "Capture",
                                        "URL", "Filter"}),
              MenuBarTexts(GetMenu(app.m_hWnd)));

    std::vector<int> commands;
    const auto count = static_cast<int>(SendMessageA(app.m_hToolbar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        // A failed read ends the test here, before a zeroed button could be listed as command 0.
        ASSERT_TRUE(
            SendMessageA(app.m_hToolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button)));
        commands.push_back(button.idCommand);
    }
    EXPECT_EQ(kToolbarCommands, commands);

    // On the toolbar, at the coordinates they were made with on the main window.
    const struct {
        HWND window;
        RECT rect;
        int id;
    } children[] = {
        {app.m_hSeekBar, {450, 0, 600, 20}, IDC_SEEKBAR},
        {app.m_hTitleLabel, {200, 0, 350, 20}, -1},
        {app.m_hTimeLabel, {350, 0, 410, 20}, -1},
        {app.m_hLengthLabel, {400, 0, 460, 20}, -1},
    };
    for (const auto& child : children) {
        ASSERT_NE(nullptr, child.window);
        EXPECT_EQ(app.m_hToolbar, GetParent(child.window));
        // The toolbar is the parent, so RectIn gives its client coordinates, and they must equal
        // the numbers in the table.
        EXPECT_EQ(Corners(child.rect), Corners(RectIn(app.m_hToolbar, child.window)));
        EXPECT_EQ(child.id, GetDlgCtrlID(child.window));
        // The whole style is compared, not just the two bits: a child with one more, such as a
        // border, fails too.
        EXPECT_EQ(LONG(WS_CHILD | WS_VISIBLE), GetWindowLongA(child.window, GWL_STYLE));
    }
    EXPECT_EQ(0, SendMessageA(app.m_hSeekBar, TBM_GETPOS, 0, 0));
    // The three texts are joined, and the result is empty only if each of them is.
    EXPECT_EQ("", WindowText(app.m_hTitleLabel) + WindowText(app.m_hTimeLabel) +
                      WindowText(app.m_hLengthLabel));
    EXPECT_TRUE(app.m_bClockRunning && app.m_bPaused && app.m_bStopped);
    EXPECT_EQ(0, app.m_llSeekPos);
}

// Sets the desktop work area for one scope and puts the old one back.
class WorkArea {
public:
    // The old area is read before the new one is set, as the destructor has nothing else to
    // restore from. The last argument of 0 keeps the change out of the user profile and sends no
    // broadcast about it.
    explicit WorkArea(RECT area) {
        EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &m_saved, 0));
        m_set = SystemParametersInfoA(SPI_SETWORKAREA, 0, &area, 0);
        EXPECT_TRUE(m_set) << "error " << GetLastError();
    }
    ~WorkArea() {
        // Where setting the area was refused, the desktop was not changed and there is nothing to
        // put back.
        if (m_set) {
            EXPECT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &m_saved, 0));
        }
    }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    // A constructor cannot use the ASSERT macros, so the test asks here and stops itself if the
    // area was not set.
    bool IsSet() const { return m_set; }

private:
    RECT m_saved{};
    BOOL m_set = FALSE;
};

// The place counts from half the work area's size: its own left and top are not added.
TEST(MainWindowTest, PlacesTheWindowByTheWorkAreasSizeAlone) {
    // The window is 500 x 300, its left is half the width less 150 and its top half the height
    // less 80. For {60, 0, 1024, 740} the width is 964, so left is 482 - 150 = 332 and top 370 -
    // 80 = 290. Odd sizes round down: from 31 to 768 is 737, half of it 368, top 288.
    const struct {
        const char* name;
        RECT area;
        RECT window;
    } cases[] = {
        {"at the origin", {0, 0, 1024, 740}, {362, 290, 862, 590}},
        {"taskbar on the left", {60, 0, 1024, 740}, {332, 290, 832, 590}},
        {"taskbar on top, odd height", {0, 31, 1024, 768}, {362, 288, 862, 588}},
        {"odd width", {0, 0, 1025, 741}, {362, 290, 862, 590}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the player, so that the window is made inside this area and is gone
        // before the old one returns.
        const WorkArea area(c.area);
        ASSERT_TRUE(area.IsSet());
        RunningPlayer player;
        RECT window{};
        ASSERT_TRUE(GetWindowRect(player.App().m_hWnd, &window));
        EXPECT_EQ(Corners(c.window), Corners(window));
    }
}

TEST(MainWindowTest, ARefusedClassRegistrationIsReportedAndMakesNoWindow) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Taking the class name first makes the registration in InitInstance fail with 1410,
    // ERROR_CLASS_ALREADY_EXISTS.
    WNDCLASSEXW taken{};
    taken.cbSize = sizeof taken;
    taken.lpfnWndProc = DefWindowProcW;
    taken.hInstance = instance;
    taken.lpszClassName = g_pszAppName;
    ASSERT_NE(0, RegisterClassExW(&taken));
    {
        // A bare CPlayerApp, as RunningPlayer expects InitInstance to succeed and would unregister
        // the class itself at its end.
        CPlayerApp app;
        app.InitApplication(instance, g_pszAppName);
        // The capture begins after InitApplication, so the exact list below holds the messages of
        // InitInstance alone.
        DebugCapture capture;
        EXPECT_FALSE(app.InitInstance(SW_SHOWNOACTIVATE));
        EXPECT_EQ(
            std::vector<std::string>{
                "ERROR: RegisterClassEx() for MarvoletApp class failed (Error 1410)\n"},
            capture.Messages());
        EXPECT_EQ(nullptr, app.m_hWnd);
        EXPECT_EQ(nullptr, app.m_hToolbar);
    }
    // The name has to be free again, or the next test in this process that starts a player would
    // meet the same refusal.
    EXPECT_TRUE(UnregisterClassW(g_pszAppName, instance));
}

// Commands that reach the main window, kept from the player's own routing.
class CommandRecorder {
public:
    explicit CommandRecorder(HWND hWnd) : m_hWnd(hWnd) {
        // The address of this object travels as the subclass's reference data and comes back to
        // Proc with each message. The object must therefore stay where it is, which the deleted
        // copying ensures.
        EXPECT_TRUE(SetWindowSubclass(m_hWnd, Proc, 1, reinterpret_cast<DWORD_PTR>(this)));
    }
    // Needs a living window, so the recorder is declared after the player and goes before it.
    ~CommandRecorder() { EXPECT_TRUE(RemoveWindowSubclass(m_hWnd, Proc, 1)); }
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    // The parts of a WM_COMMAND: the low and high words of wParam and the control's handle from
    // lParam, which is null for a menu command.
    struct Command {
        int id;
        int code;
        HWND from;
    };
    std::vector<Command> commands;

private:
    static LRESULT CALLBACK Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR self) {
        // Other messages go on down the chain, so the window behaves as usual while commands are
        // being recorded.
        if (uMsg != WM_COMMAND)
            return DefSubclassProc(hWnd, uMsg, wParam, lParam);
        reinterpret_cast<CommandRecorder*>(self)->commands.push_back(
            {LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        // Returning without DefSubclassProc ends the command here. Passed on, a click on Play or
        // Stop would also act on the graph.
        return 0;
    }
    HWND m_hWnd;
};

TEST(MainWindowTest, ToolbarButtonsSendTheirCommandsWhenClicked) {
    RunningPlayer player;
    HWND toolbar = player.App().m_hToolbar;
    CommandRecorder recorder(player.App().m_hWnd);
    for (int i = 0; i < static_cast<int>(kToolbarCommands.size()); ++i) {
        RECT button{};
        // The rectangle comes in the toolbar's client coordinates, the same that the mouse
        // messages carry in lParam, so its centre needs no conversion.
        ASSERT_TRUE(SendMessageA(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&button)));
        const LPARAM centre =
            MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
        // The toolbar sends its command when the button is released over the one that was pressed,
        // so both messages name the same point. They are sent, not posted, and the recorder has
        // the command once the second call returns.
        SendMessageA(toolbar, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        SendMessageA(toolbar, WM_LBUTTONUP, 0, centre);
    }
    std::vector<int> ids;
    for (const auto& command : recorder.commands) {
        ids.push_back(command.id);
        EXPECT_EQ(BN_CLICKED, command.code);
        EXPECT_EQ(toolbar, command.from);
    }
    // Comparing the whole list also catches a button that sent its command twice or not at all.
    EXPECT_EQ(kToolbarCommands, ids);
    // The buttons fit left of the first label, which starts 200 pixels in.
    RECT last{};
    ASSERT_TRUE(SendMessageA(toolbar, TB_GETITEMRECT, kToolbarCommands.size() - 1,
                             reinterpret_cast<LPARAM>(&last)));
    EXPECT_LE(last.right, 200);
}

TEST(MainWindowTest, UnknownCommandsDoNothing) {
    RunningPlayer player;
    DebugCapture capture;
    // The range ends at 65535, the largest id that the low word of wParam can hold.
    for (int id : {0, 1, 1004, 40000, 40004, 40024, 40028, 65535}) {
        EXPECT_EQ(0, player.Send(WM_COMMAND, MAKEWPARAM(id, 0), 0)) << id;
        EXPECT_TRUE(IsWindow(player.App().m_hWnd)) << id;
    }
    // Checked once after the loop: none of the ids may have touched the graph, written a debug
    // message or posted a quit.
    EXPECT_TRUE(player.Graph().Calls().empty());
    EXPECT_EQ(std::vector<std::string>(), capture.Messages());
    EXPECT_FALSE(TakeQuitMessage());
}

TEST(MainWindowTest, EachWayOfQuittingDestroysTheWindowAndPostsQuitZero) {
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {"Exit menu item", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0)},
        {"Exit with a notification code", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 1)},
        {"Esc released", WM_KEYUP, VK_ESCAPE},
        {"close box", WM_SYSCOMMAND, SC_CLOSE},
        {"close message", WM_CLOSE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningPlayer player;
        // Sent in each case, though only the released Esc depends on it. The two ASSERTs then show
        // that the press alone neither closes the window nor posts a quit, so what follows is due
        // to the case's own message.
        player.Send(WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_TRUE(IsWindow(player.App().m_hWnd)) << "a pressed key acts only when released";
        ASSERT_FALSE(TakeQuitMessage());
        player.Send(c.message, c.wParam, 0);
        EXPECT_FALSE(IsWindow(player.App().m_hWnd));
        // The optional tells exit code 0 from no message at all, which would come back as nullopt.
        EXPECT_EQ(std::optional<WPARAM>(0), TakeQuitMessage());
    }
}

// Esc closes a modal dialog or message box on its press; its release then comes to the main
// window alone, and must leave the player running.
TEST(MainWindowTest, AnEscReleaseWithoutItsPressLeavesThePlayerRunning) {
    RunningPlayer player;
    // The lParam of a real release: bits 31 and 30 set, scan code 1 and repeat count 1. The press
    // below has the same scan code and count with both top bits clear.
    player.Send(WM_KEYUP, VK_ESCAPE, 0xC0010001);
    EXPECT_TRUE(IsWindow(player.App().m_hWnd));
    EXPECT_FALSE(TakeQuitMessage());
    // The same release now follows its press and does quit, so the earlier one was ignored for the
    // missing press and not for its form.
    player.Send(WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    player.Send(WM_KEYUP, VK_ESCAPE, 0xC0010001);
    EXPECT_FALSE(IsWindow(player.App().m_hWnd));
    EXPECT_EQ(std::optional<WPARAM>(0), TakeQuitMessage());
}

// The graph calls by which the routed operations are told apart, in the order they came.
std::vector<std::string> MarkerCalls(const FakeGraph& graph) {
    // Calls outside this list are dropped, so an operation may make other calls, such as queries,
    // without failing the comparison. Repeats are kept: a volume set twice gives two entries and
    // no longer equals kVolume.
    static const char* const kMarkers[] = {"IMediaControl::Run",      "IMediaControl::Pause",
                                           "IMediaControl::Stop",     "IMediaSeeking::SetPositions",
                                           "IBasicAudio::put_Volume", "IBasicAudio::put_Balance",
                                           "IVideoWindow::put_Owner"};
    std::vector<std::string> seen;
    for (const FakeCall& call : graph.Calls())
        for (const char* marker : kMarkers)
            if (call.method == marker)
                seen.push_back(marker);
    return seen;
}

// Every command and key whose operation acts on an open graph reaches that operation, and
// only it; keys on release only. (Those that open dialogs are driven end to end.)
TEST(MainWindowTest, CommandsAndReleasedKeysReachTheirOperations) {
    // Media times count in units of 100 ns, so one second is 10,000,000 of them.
    constexpr LONGLONG kSecond = 10000000;
    const std::vector<std::string> kRun{"IMediaControl::Run"};
    const std::vector<std::string> kPause{"IMediaControl::Pause"};
    // The order is part of the check: the graph is stopped, then moved, then paused.
    const std::vector<std::string> kStop{"IMediaControl::Stop", "IMediaSeeking::SetPositions",
                                         "IMediaControl::Pause"};
    const std::vector<std::string> kSeek{"IMediaSeeking::SetPositions"};
    const std::vector<std::string> kVolume{"IBasicAudio::put_Volume"};
    const std::vector<std::string> kBalance{"IBasicAudio::put_Balance"};
    const std::vector<std::string> kFullScreen{"IVideoWindow::put_Owner"};
    const struct {
        const char* name;
        UINT
            message;  // WM_COMMAND (sent with a notification code, which must not matter) or WM_KEYUP
        WPARAM id;
        std::vector<std::string> calls;
        LONGLONG seekTo;  // where a seek goes, 100-ns units
    } cases[] = {
        {"Play", WM_COMMAND, IDM_PLAY, kRun, 0},
        {"Pause", WM_COMMAND, IDM_PAUSE, kPause, 0},
        {"Stop", WM_COMMAND, IDM_STOP, kStop, 0},
        {"Rewind", WM_COMMAND, IDM_REWIND, kSeek, 9 * kSecond},
        {"FastForward", WM_COMMAND, IDM_FASTFORWARD, kSeek, 11 * kSecond},
        {"Previous", WM_COMMAND, IDM_PREVIOUS, kSeek, 1 * kSecond},
        {"Next", WM_COMMAND, IDM_NEXT, kSeek, 60 * kSecond - 1},
        {"Volume Up", WM_COMMAND, IDM_VOLUME_UP, kVolume, 0},
        {"Volume Down", WM_COMMAND, IDM_VOLUME_DOWN, kVolume, 0},
        {"Balance Left", WM_COMMAND, IDM_BALANCE_LEFT, kBalance, 0},
        {"Balance Right", WM_COMMAND, IDM_BALANCE_RIGHT, kBalance, 0},
        {"Up", WM_KEYUP, VK_UP, kVolume, 0},
        {"Down", WM_KEYUP, VK_DOWN, kVolume, 0},
        {"Left", WM_KEYUP, VK_LEFT, kBalance, 0},
        {"Right", WM_KEYUP, VK_RIGHT, kBalance, 0},
        {"F", WM_KEYUP, 'F', kFullScreen, 0},
        {"another key", WM_KEYUP, 'G', {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that the recorded calls belong to this command or key
        // alone.
        RunningPlayer player;
        FakeGraph& graph = player.Graph();
        // From 10 s in a clip of 60 s, Rewind must land on 9 s and FastForward on 11 s, Previous
        // on 1 s, and Next on 599,999,999, one unit before the end.
        graph.media.duration = graph.media.stop = 60 * kSecond;
        graph.media.current = 10 * kSecond;
        if (c.message == WM_KEYUP) {
            // The press has to leave no marker, so that the calls compared further down come from
            // the release.
            player.Send(WM_KEYDOWN, c.id, 1);
            EXPECT_EQ(std::vector<std::string>(), MarkerCalls(graph)) << "acted on the key press";
            EXPECT_EQ(0, player.Send(WM_KEYUP, c.id, 0xC0000001));
        } else {
            // The 1 in the high word stands in the place of a notification code, and the routing
            // must look at the low word only.
            EXPECT_EQ(0, player.Send(WM_COMMAND, MAKEWPARAM(c.id, 1), 0));
        }
        EXPECT_EQ(c.calls, MarkerCalls(graph));
        // Holds for the cases whose one marker is a seek. Stop seeks as well, but its list is
        // longer and its target is not compared here.
        if (c.calls == kSeek) {
            EXPECT_EQ(c.seekTo, graph.Last("IMediaSeeking::SetPositions").args.at(0));
        }
        // Leave full screen again before the window goes.
        if (player.App().m_bFullScreen)
            player.App().OnFullScreen();
    }
}

TEST(MainWindowTest, CloseCommandReleasesTheGraph) {
    RunningPlayer player;
    ASSERT_TRUE(player.App().m_pGB);
    EXPECT_EQ(0, player.Send(WM_COMMAND, MAKEWPARAM(IDM_FILE_CLOSE, 0), 0));
    // The player's pointer is empty now, yet the fake can still be asked for its calls, because
    // the kit has its own reference to it.
    EXPECT_FALSE(player.App().m_pGB);
    EXPECT_EQ(1, player.Graph().Count("IMediaControl::Stop"));
}

// The caption and the title label hold any name as it is: the window is a Unicode one, so
// nothing passes through the system's code page on the way.
TEST(MainWindowTest, TheCaptionAndTheTitleLabelShowAnyName) {
    // Cyrillic, Hangul and Han letters in one name, and an emoji that takes two UTF-16 units, so a
    // conversion that splits or drops such a pair shows up.
    const std::string title = u8"видео 테스트 视频 🎬.avi";
    const std::string path = u8"Z:\\медиа 미디어\\" + title;
    ASSERT_NE(ThroughAnsi(WideOf(path)), WideOf(path)) << "an ANSI name proves nothing";
    RunningPlayer player;
    CPlayerApp& app = player.App();
    DebugCapture capture;
    ShowInCaption(app.m_hWnd, WideOf(path).c_str());
    EXPECT_EQ(path, WindowText(app.m_hWnd));
    // No file was opened, so the title that OnPlay puts in the label is written here by hand.
    lstrcpynW(app.m_szFileTitle, WideOf(title).c_str(), MAX_PATH);
    app.OnPlay();  // shows what plays in the title label
    EXPECT_EQ(title, WindowText(app.m_hTitleLabel));
    EXPECT_EQ(0, player.Send(WM_COMMAND, MAKEWPARAM(IDM_FILE_CLOSE, 0), 0));
    // Closing the file must undo both texts: the caption goes back to the application's title and
    // the label becomes empty.
    EXPECT_EQ("Marvolet", WindowText(app.m_hWnd));
    EXPECT_EQ("", WindowText(app.m_hTitleLabel));
    // rfind with position 0 looks at the start of the message only, so this is a prefix test. A
    // failed SetForegroundWindow is tolerated, while any other message fails.
    for (const std::string& m : capture.Messages())
        EXPECT_EQ(m.rfind("ERROR: SetForegroundWindow()", 0), 0u) << m;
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
            // The graph must have no calls at all after the press, so a level that differs below
            // was changed by the release.
            player.Send(WM_KEYDOWN, c.wParam, 0);
            EXPECT_TRUE(player.Graph().Calls().empty()) << "a pressed key acts only when released";
        }
        player.Send(c.message, c.wParam, 0);
        // Each case names one level that must move, and the other is watched to see that it stays.
        const float changed = c.volume ? app.m_fAudioLevel : app.m_fBalanceLevel;
        const float unchanged = c.volume ? app.m_fBalanceLevel : app.m_fAudioLevel;
        EXPECT_EQ(c.up, changed > 0.5f) << changed;
        // Needed beside the comparison above: for a step down, a level still at 0.5 is not greater
        // than 0.5 and would pass as changed.
        EXPECT_NE(0.5f, changed);
        // 0.5 has an exact float form, so plain equality is enough for a level nobody touched.
        EXPECT_EQ(0.5f, unchanged);
    }
}

TEST(MainWindowTest, TooltipsNameTheTransportButtons) {
    const struct {
        UINT id;
        const char* text;  // nullptr: the request is left as it came
    } cases[] = {
        {IDM_PLAY, "Play"},
        {IDM_PAUSE, "Pause"},
        {IDM_STOP, "Stop"},
        {IDM_REWIND, "Rewind"},
        {IDM_FASTFORWARD, "FastForward"},
        {IDM_PREVIOUS, "Previous"},
        {IDM_NEXT, "Next"},
        {IDM_TOOLBAR_SCREENSHOT, nullptr},
    };
    RunningPlayer player;
    // The Unicode main window is asked for wide texts: the toolbar asks its parent which kind
    // it takes.
    EXPECT_EQ(
        NFR_UNICODE,
        player.Send(WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(player.App().m_hToolbar), NF_QUERY));
    // Arrays and not literals, because lpszText is a pointer to writable text.
    wchar_t untouched[] = L"untouched";
    char untouchedA[] = "untouched";
    for (const auto& c : cases) {
        TOOLTIPTEXTW request{};
        request.hdr.hwndFrom = player.App().m_hToolbar;
        request.hdr.idFrom = c.id;
        request.hdr.code = TTN_NEEDTEXTW;
        // The marker shows whether the handler answered: a named button replaces the pointer or
        // its text, while the screenshot button must leave "untouched" to be read back.
        request.lpszText = untouched;
        EXPECT_EQ(0, player.Send(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&request)));
        EXPECT_EQ(c.text ? c.text : "untouched", Utf8Of(request.lpszText)) << c.id;
        // An ANSI request is answered too.
        TOOLTIPTEXTA requestA{};
        requestA.hdr = request.hdr;
        // The header is copied for its source and id, but the code has to change, since it alone
        // tells the handler which of the two structures lParam points to.
        requestA.hdr.code = TTN_NEEDTEXTA;
        requestA.lpszText = untouchedA;
        EXPECT_EQ(0, player.Send(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&requestA)));
        EXPECT_STREQ(c.text ? c.text : "untouched", requestA.lpszText) << c.id;
    }
}

// The slider lives on the toolbar; its scroll notifications must still seek, with the slider
// as their source, whichever of its parents they are sent to.
TEST(MainWindowTest, SliderNotificationsReachTheSeek) {
    RunningPlayer player;
    CPlayerApp& app = player.App();
    HWND slider = app.m_hSeekBar;

    // A key on the slider moves its thumb one line and notifies.
    SendMessageA(slider, WM_KEYDOWN, VK_RIGHT, 0);
    // The release ends the key's scrolling and must leave the position at 1, where the press put
    // it.
    SendMessageA(slider, WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(1, SendMessageA(slider, TBM_GETPOS, 0, 0));
    EXPECT_EQ(1, app.m_llSeekPos);
    EXPECT_EQ(1, app.m_nSecond);

    // A notification that reaches the toolbar is handed on.
    SendMessageA(slider, TBM_SETPOS, TRUE, 42);
    SendMessageA(app.m_hToolbar, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 42),
                 reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(42, app.m_llSeekPos);
    EXPECT_EQ(42, app.m_nSecond);

    // One from another control is not a seek.
    SendMessageA(slider, TBM_SETPOS, TRUE, 7);
    SendMessageA(app.m_hToolbar, WM_HSCROLL, SB_THUMBPOSITION,
                 reinterpret_cast<LPARAM>(app.m_hTimeLabel));
    EXPECT_EQ(42, app.m_llSeekPos);
}

TEST(MainWindowTest, SizeChangesLayOutTheToolbarAndTheVideo) {
    RunningPlayer player;
    CPlayerApp& app = player.App();
    // SWP_NOMOVE makes the two zeros meaningless; only the outer size of 700 x 400 counts. The
    // size message is handled inside this call, so the layout can be measured right after it.
    ASSERT_TRUE(SetWindowPos(app.m_hWnd, nullptr, 0, 0, 700, 400,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client{}, toolbar{};
    ASSERT_TRUE(GetClientRect(app.m_hWnd, &client));
    ASSERT_TRUE(GetWindowRect(app.m_hToolbar, &toolbar));
    // A client rectangle starts at 0, so its right edge is its width, and the toolbar must span
    // all of it.
    EXPECT_EQ(client.right, toolbar.right - toolbar.left);
    // At least one call: how often the video is placed during a resize is left open.
    EXPECT_LE(1, player.Graph().Count("IVideoWindow::SetWindowPosition"));
}

}  // namespace
