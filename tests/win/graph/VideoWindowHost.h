// A borderless main window with a client area of exactly 492 x 246 and a 26-pixel strip
// standing in for the toolbar (the video window's layout reads only its rectangle). Fills
// in m_hWnd and m_hToolbar for as long as it lives. Tests that use it take the desktop lock.
#pragma once

#include "app/PlayerApp.h"

class VideoWindowHost {
public:
    static constexpr int kClientWidth = 492;
    static constexpr int kClientHeight = 246;
    static constexpr int kToolbarHeight = 26;

    explicit VideoWindowHost(CPlayerApp& app);
    ~VideoWindowHost();  // destroys the windows and clears the application's handles
    VideoWindowHost(const VideoWindowHost&) = delete;
    VideoWindowHost& operator=(const VideoWindowHost&) = delete;

private:
    CPlayerApp& m_app;
};

// The cursor's show count, read through ShowCursor (which returns the count it leaves).
int CursorShowCount();
