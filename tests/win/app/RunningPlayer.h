// A player started the way WinMain starts it (InitApplication, InitInstance with the real
// resources), holding a fake graph so that the graph operations reached through routing
// never open the file dialog. The desktop lock keeps other players' windows away: the
// single-instance search would find them. Hidden unless told otherwise: without a window
// manager, Wine waits two seconds for a shown window to be unmapped when it goes.
#pragma once

#include <optional>

#include "app/PlayerApp.h"
#include "tests/win/support/FakeGraph.h"

class RunningPlayer {
public:
    explicit RunningPlayer(int nCmdShow = SW_HIDE);
    ~RunningPlayer();  // destroys the window if it is still there and drops the class
    RunningPlayer(const RunningPlayer&) = delete;
    RunningPlayer& operator=(const RunningPlayer&) = delete;

    CPlayerApp& App() { return m_app; }
    FakeGraph& Graph() { return *m_kit.graph.Get(); }
    LRESULT Send(UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return SendMessageA(m_app.m_hWnd, uMsg, wParam, lParam);
    }

private:
    FakeGraphKit m_kit;  // outlives the player, whose graph reference is dropped first
    CPlayerApp m_app;
};

// The exit code of a WM_QUIT waiting in this thread's queue, taking it out.
std::optional<WPARAM> TakeQuitMessage();

// A window's text, read wide, in UTF-8.
std::string WindowText(HWND hWnd);
