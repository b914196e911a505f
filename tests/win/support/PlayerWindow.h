// A main window laid out like the player's (a top toolbar carrying the seek slider and the
// three labels) for handler tests. It fills in the application's window fields and start-up
// flags as InitInstance does, but with a window class of its own and the default window
// procedure, so it can be made any number of times and never answers the single-instance
// search. Like the player's, the window and its labels are Unicode. Tests that use it take
// the desktop lock.
#pragma once

#include "app/PlayerApp.h"

#include <string>

class PlayerWindow {
public:
    explicit PlayerWindow(CPlayerApp& app);
    ~PlayerWindow();  // destroys the window and clears the application's handles
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    HWND Handle() const { return m_app.m_hWnd; }
    // The player has destroyed the window itself (quitting): nothing is left to destroy.
    void Gone() { m_bGone = true; }
    int ToolbarHeight() const;
    RECT WindowRect() const;
    // Window texts, read back wide through the platform, in UTF-8.
    static std::string TextOf(HWND hWnd);

private:
    CPlayerApp& m_app;
    bool m_bGone = false;
};

// Gives app the window and controls of host (a player made with PlayerWindow) in the start-up
// state, and takes them back again (the clock timer with them), so that application objects
// of their own can share one window.
void BorrowWindow(CPlayerApp& app, const CPlayerApp& host);
void ReturnWindow(CPlayerApp& app);
