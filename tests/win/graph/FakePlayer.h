// The player's state over the fake graph kit: a player window, a scripted open dialog that
// picks kPath, and helpers for the messages the handlers write.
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

constexpr char kPath[] = "Z:\\media\\clip.avi";
constexpr char kFileTitle[] = "clip.avi";
constexpr LONGLONG kUnitsPerSecond = 10000000;

// "FAILED(hr=0x...) in <call>\n", as the handlers report a failed call.
inline std::string Failed(HRESULT hr, const std::string& call)
{
    char code[16];
    wsprintfA(code, "%x", static_cast<unsigned>(hr));
    return "FAILED(hr=0x" + std::string(code) + ") in " + call + "\n";
}

class FakePlayer {
public:
    FakePlayer() : window(app) { dialog.Choose(kPath); }
    // Whatever a test left open goes before the kit checks its references.
    ~FakePlayer() { Abandon(); }

    HRESULT Open() { return app.OpenMediaGraph(openDialog, nullptr); }
    // Drops the application's references without the close sequence.
    void Abandon()
    {
        if (app.m_dwGraphRegister != 0)
            RevokeGraphFromRot(app.m_dwGraphRegister);
        app.m_dwGraphRegister = 0;
        app.m_pGB.Reset();
        app.m_pSG.Reset();
    }
    FakeGraph& graph() { return *kit.graph.Get(); }

    FakeGraphKit kit;  // first in, last out: it checks that every fake got its references back
    CPlayerApp app;
    PlayerWindow window;
    ScriptedDialog dialog;
    MediaOpenDialog openDialog;
};

// Trackbar and timer state read back through the platform.
LONG SliderPos(HWND hSeekBar);
LONG SliderMax(HWND hSeekBar);
LONG SliderMin(HWND hSeekBar);
// Whether the clock timer exists; the probe kills it, so it is set again if it did.
bool ClockTimerRuns(HWND hWnd);
