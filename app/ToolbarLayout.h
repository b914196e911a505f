// Where the toolbar's buttons, seek slider and labels go at a DPI: the places they have at
// 96 dpi (the slider at x 450, the title, time and length labels at 200, 350 and 400, all 20
// pixels high; the default 23 x 22 buttons) scaled by dpi / 96, the button images drawn at the
// largest size the resources have that the scale reaches. Platform-free: plain numbers.
#pragma once

// The DPI at which the places are given unscaled.
constexpr unsigned kBaseDpi = 96;

// value * dpi / 96, rounded half away from zero as MulDiv rounds.
long ScaleForDpi(long value, unsigned dpi);

// The side of the button images at dpi: 16, 24 or 32, the largest not above the scaled 16.
// A dpi below 96 (0 included) counts as 96, as in LayOutToolbar.
int ToolbarImageSize(unsigned dpi);

struct ControlPlace {
    long x;
    long y;
    long width;
    long height;
};

struct ToolbarLayout {
    int imageSize;
    long buttonWidth;
    long buttonHeight;
    ControlPlace seekBar;
    ControlPlace titleLabel;
    ControlPlace timeLabel;
    ControlPlace lengthLabel;
};

// The layout at dpi (below 96 counts as 96) for labels whose font's line is textHeight pixels high:
// a label is at least that high, and the buttons, whose row the labels sit in, at least as
// high as a label.
ToolbarLayout LayOutToolbar(unsigned dpi, long textHeight);
