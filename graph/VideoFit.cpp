/*
 * Integer arithmetic that turns picture, area and window sizes into rectangles, with no calls to
 * the window system. DisplaySize corrects the picture's width for its aspect ratio; LetterboxRect
 * then centres that shape in an area, while PlaceWindowForVideo sizes a whole window around it.
 * Both compare cross products to find which side limits the scale, then derive the other side by
 * rounding. Nothing is stored between calls, so each result depends on the arguments alone.
 */
#include "graph/VideoFit.h"

#include <algorithm>

namespace {

// a * b / c rounded to the nearest, in 64 bits: the sizes' products overflow 32.
long MulDivRound(long a, long b, long c) {
    const long long p = static_cast<long long>(a) * b;
    // Adding half the divisor rounds correctly only for products of 0 or more and a positive c;
    // callers test their sizes or raise them to 1 first. 480 * 16 / 9 gives 7684 / 9 = 853.
    return static_cast<long>((p + c / 2) / c);
}

long Width(const FitRect& r) { return r.right - r.left; }
long Height(const FitRect& r) { return r.bottom - r.top; }

// The picture scaled to fit within limit, aspect kept, never enlarged; at least 1 x 1.
FitSize ScaledDownTo(FitSize picture, FitSize limit) {
    if (picture.cx <= limit.cx && picture.cy <= limit.cy)
        return picture;
    // Whichever side is the tighter limit sets the scale.
    const bool byWidth = static_cast<long long>(limit.cx) * picture.cy <=
                         static_cast<long long>(limit.cy) * picture.cx;
    // 1920 x 1080 within 1000 x 800: 1080000 <= 1536000, so the width limits and the result is
    // 1000 x 563.
    FitSize scaled = byWidth ? FitSize{limit.cx, MulDivRound(picture.cy, limit.cx, picture.cx)}
                             : FitSize{MulDivRound(picture.cx, limit.cy, picture.cy), limit.cy};
    // A thin strip can round to 0: 4000 x 1 within a width of 1000 would lose its only row.
    scaled.cx = std::max(scaled.cx, 1L);
    scaled.cy = std::max(scaled.cy, 1L);
    return scaled;
}

}  // namespace

FitSize DisplaySize(long width, long height, long aspectX, long aspectY) {
    if (width <= 0 || height <= 0)
        return FitSize{0, 0};
    if (aspectX <= 0 || aspectY <= 0)
        return FitSize{width, height};
    // Only the width changes, so no rows are resampled: 720 x 576 at 16:9 becomes 1024 x 576.
    return FitSize{std::max(MulDivRound(height, aspectX, aspectY), 1L), height};
}

FitRect LetterboxRect(FitSize area, FitSize picture) {
    if (area.cx <= 0 || area.cy <= 0 || picture.cx <= 0 || picture.cy <= 0)
        return FitRect{0, 0, 0, 0};
    // Unlike ScaledDownTo, this also enlarges: 640 x 360 in 800 x 600 becomes 800 x 450, with top
    // at 75.
    const bool byWidth = static_cast<long long>(area.cx) * picture.cy <=
                         static_cast<long long>(area.cy) * picture.cx;
    long cx = byWidth ? area.cx : MulDivRound(picture.cx, area.cy, picture.cy);
    long cy = byWidth ? MulDivRound(picture.cy, area.cx, picture.cx) : area.cy;
    cx = std::clamp(cx, 1L, area.cx);
    cy = std::clamp(cy, 1L, area.cy);
    // An odd leftover pixel goes to the right or bottom bar.
    const long left = (area.cx - cx) / 2;
    const long top = (area.cy - cy) / 2;
    return FitRect{left, top, left + cx, top + cy};
}

FitSize OuterSize(const WindowFrame& frame, long clientWidth, long clientHeight) {
    return FitSize{frame.left + clientWidth + frame.right, frame.top + clientHeight + frame.bottom};
}

FitSize MinimumOuterSize(const WindowFrame& frame) {
    return OuterSize(frame, std::max(frame.minClientWidth, 1L), frame.toolbarHeight + 1);
}

FitRect KeepInWorkArea(const FitRect& window, const FitRect& work) {
    // Capping the size first keeps the upper bound below from falling under the lower one, which
    // std::clamp requires. With a work area from 0 to 1920, a window 800 wide at 1500 moves to
    // 1120.
    const long cx = std::min(Width(window), Width(work));
    const long cy = std::min(Height(window), Height(work));
    const long left = std::clamp(window.left, work.left, work.right - cx);
    const long top = std::clamp(window.top, work.top, work.bottom - cy);
    return FitRect{left, top, left + cx, top + cy};
}

FitRect PlaceWindowForVideo(const WindowFrame& frame, FitSize video, const FitRect& window,
                            const FitRect& work) {
    // The room the work area leaves the video once the frame and the toolbar are taken.
    const FitSize room{std::max(Width(work) - frame.left - frame.right, 1L),
                       std::max(Height(work) - frame.top - frame.bottom - frame.toolbarHeight, 1L)};
    const FitSize shown =
        ScaledDownTo(FitSize{std::max(video.cx, 1L), std::max(video.cy, 1L)}, room);
    // The controls' minimum may leave the client area wider than the picture, but room.cx wins
    // over both.
    const long clientWidth = std::min(std::max(shown.cx, frame.minClientWidth), room.cx);
    const FitSize outer = OuterSize(frame, clientWidth, frame.toolbarHeight + shown.cy);
    return KeepInWorkArea(
        FitRect{window.left, window.top, window.left + outer.cx, window.top + outer.cy}, work);
}
