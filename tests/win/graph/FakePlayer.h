// The player's state over the fake graph kit, on a player window shared by a test suite, with
// a scripted open dialog that picks kPath; and helpers for what the handlers write.
#pragma once

#include "app/Auxiliary.h"
#include "app/PlayerApp.h"
#include "graph/OpenDialog.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/FakeGraph.h"
#include "tests/win/support/PlayerWindow.h"
#include "tests/win/support/ScriptedDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

constexpr char kPath[] = "Z:\\media\\clip.avi";
constexpr char kFileTitle[] = "clip.avi";
constexpr LONGLONG kUnitsPerSecond = 10000000;

// "FAILED(hr=0x...) in <call>\n", as the handlers report a failed call.
inline std::string Failed(HRESULT hr, const std::string& call) {
    char code[16];
    wsprintfA(code, "%x", static_cast<unsigned>(hr));
    return "FAILED(hr=0x" + std::string(code) + ") in " + call + "\n";
}

// The fake kit, an application object on the window of a longer-lived player, and a
// scripted dialog that picks kPath. A shown window takes Wine about two seconds to destroy
// without a window manager, so the tests of a suite share one; what a test leaves in it
// (caption, labels, slider, size) is there for the next.
class FakePlayer {
public:
    explicit FakePlayer(const CPlayerApp& host);
    // Drops what a test left open before the kit checks its references, kills the clock
    // timer and gives the window back.
    ~FakePlayer();
    FakePlayer(const FakePlayer&) = delete;
    FakePlayer& operator=(const FakePlayer&) = delete;

    HRESULT Open() { return app.OpenMediaGraph(openDialog, nullptr); }
    // Drops the application's references without the close sequence, the shared audio
    // renderer's too.
    void Abandon();
    FakeGraph& graph() { return *kit.graph.Get(); }

    FakeGraphKit kit;  // first in, last out: it checks that every fake got its references back
    CPlayerApp app;
    ScriptedDialog dialog;
    MediaOpenDialog openDialog;
};

// Tests whose fake players borrow one player window per test suite.
class SharedWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_host = new CPlayerApp();
        s_window = new PlayerWindow(*s_host);
    }
    static void TearDownTestSuite() {
        delete s_window;
        delete s_host;
        s_window = nullptr;
        s_host = nullptr;
    }
    static const CPlayerApp& Host() { return *s_host; }

private:
    static inline CPlayerApp* s_host = nullptr;
    static inline PlayerWindow* s_window = nullptr;
};

// The messages a handler sent, less the window system's refusals of the foreground, which
// some Wine builds give a test program's window.
std::vector<std::string> GraphMessages(const DebugCapture& capture);

// The cursor's show count (ShowCursor returns the count it leaves).
int CursorShowCount();

// Window geometry read back through the platform.
RECT WindowRect(HWND hWnd);
int ToolbarHeight(HWND hToolbar);

// Trackbar and timer state read back through the platform.
LONG SliderPos(HWND hSeekBar);
LONG SliderMax(HWND hSeekBar);
LONG SliderMin(HWND hSeekBar);
// Whether the clock timer exists; the probe kills it, so it is set again if it did.
bool ClockTimerRuns(HWND hWnd);
