// The arithmetic of fitting the player to its video: the picture's display size, its place
// inside the video window (aspect kept, centred, bars around it), and the main window's outer
// rectangle that gives the video its size below the toolbar within the monitor's work area.
// Platform-free: sizes and rectangles in pixels, as plain numbers.
#pragma once

struct FitSize {
    long cx;
    long cy;
};

struct FitRect {
    long left;
    long top;
    long right;
    long bottom;
};

inline bool operator==(const FitSize& a, const FitSize& b) { return a.cx == b.cx && a.cy == b.cy; }
inline bool operator==(const FitRect& a, const FitRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The size a picture of width x height stored pixels shows at: its height, and the width its
// picture aspect ratio aspectX:aspectY gives; a ratio with a part of 0 or less (none stated)
// means square pixels. Empty for an empty picture; otherwise at least 1 x 1.
FitSize DisplaySize(long width, long height, long aspectX, long aspectY);

// The largest rectangle of the picture's shape inside an area of the given size, centred in
// it; the rest of the area is bars. At least 1 pixel each way when the area has any; empty for
// an empty area or picture.
FitRect LetterboxRect(FitSize area, FitSize picture);

// What the main window's layout takes around the video, in pixels.
struct WindowFrame {
    long left;  // from the window's outer left edge to its client area
    long top;   // caption, menu bar (all its rows) and border above the client area
    long right;
    long bottom;
    long toolbarHeight;   // above the video, inside the client area
    long minClientWidth;  // the toolbar's buttons, labels and slider all inside
};

// The outer size of a window whose client area is clientWidth x clientHeight.
FitSize OuterSize(const WindowFrame& frame, long clientWidth, long clientHeight);

// The smallest outer size that keeps the toolbar's controls inside and 1 pixel of video below.
FitSize MinimumOuterSize(const WindowFrame& frame);

// The main window's outer rectangle for a video of the given display size: the client area
// is the video's size below the toolbar (at least the frame's minimum width), the video
// scaled down with its aspect kept when the whole would not fit the work area; the window
// keeps its place unless it would leave the work area, and is then moved into it.
FitRect PlaceWindowForVideo(const WindowFrame& frame, FitSize video, const FitRect& window,
                            const FitRect& work);

// A window rectangle of at most the work area's size, moved into the work area where it
// would leave it.
FitRect KeepInWorkArea(const FitRect& window, const FitRect& work);
