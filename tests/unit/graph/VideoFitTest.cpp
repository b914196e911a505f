#include "graph/VideoFit.h"

#include <gtest/gtest.h>

#include <ostream>

std::ostream& operator<<(std::ostream& os, const FitSize& s) { return os << s.cx << "x" << s.cy; }
std::ostream& operator<<(std::ostream& os, const FitRect& r) {
    return os << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]";
}

namespace {

TEST(VideoFitDisplaySize, KeepsTheHeightAndWidensByThePictureAspect) {
    struct Case {
        long width, height, aspectX, aspectY;
        FitSize shown;
    } cases[] = {
        {320, 240, 0, 0, {320, 240}},    // no ratio stated: square pixels
        {320, 240, 4, 3, {320, 240}},    // a ratio that matches the pixels
        {720, 576, 16, 9, {1024, 576}},  // anamorphic PAL
        {320, 240, 16, 9, {427, 240}},   // rounded to the nearest pixel
        {1920, 1080, -1, 9, {1920, 1080}},
        {1, 1, 1, 1000, {1, 1}},  // never below one pixel
        {0, 240, 4, 3, {0, 0}},
        {3840, 2160, 0, 1, {3840, 2160}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplaySize(c.width, c.height, c.aspectX, c.aspectY), c.shown)
            << c.width << "x" << c.height << " at " << c.aspectX << ":" << c.aspectY;
}

TEST(VideoFitLetterbox, CentresThePictureWithBarsOnTheSpareSides) {
    struct Case {
        FitSize area, picture;
        FitRect place;
    } cases[] = {
        {{320, 240}, {320, 240}, {0, 0, 320, 240}},      // exact fit
        {{600, 240}, {320, 240}, {140, 0, 460, 240}},    // bars left and right
        {{1024, 768}, {1280, 720}, {0, 96, 1024, 672}},  // 16:9 on 4:3: bars above and below
        {{400, 400}, {640, 360}, {0, 87, 400, 312}},     // a square window
        {{640, 480}, {160, 120}, {0, 0, 640, 480}},      // enlarged to fill
        {{600, 1}, {1, 1}, {299, 0, 300, 1}},            // one pixel of each
        {{600, 1}, {3840, 2160}, {299, 0, 301, 1}},      // never thinner than a pixel
        {{0, 240}, {320, 240}, {0, 0, 0, 0}},           {{320, 240}, {0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LetterboxRect(c.area, c.picture), c.place) << c.picture << " in " << c.area;
}

// A frame as Wine's default theme gives an overlapped window with a menu bar at 96 dpi.
constexpr WindowFrame kFrame{4, 42, 4, 4, 28, 600};
constexpr FitRect kWork{0, 0, 1024, 768};

TEST(VideoFitWindow, GivesTheVideoItsOwnSizeBelowTheToolbar) {
    struct Case {
        const char* name;
        FitSize video;
        FitRect window, placed;
    } cases[] = {
        {"wider than the controls", {640, 360}, {100, 50, 600, 350}, {100, 50, 748, 484}},
        {"narrower than the controls: the controls' width",
         {320, 240},
         {362, 304, 862, 604},
         {362, 304, 970, 618}},
        {"odd size", {321, 241}, {10, 10, 20, 20}, {10, 10, 618, 325}},
        {"one pixel: the toolbar and a row of video",
         {1, 1},
         {362, 304, 862, 604},
         {362, 304, 970, 379}},
        {"off the right and bottom edges: moved in",
         {800, 600},
         {500, 400, 600, 500},
         {216, 94, 1024, 768}},
        {"off the left and top edges: moved in",
         {640, 480},
         {-50, -20, 100, 100},
         {0, 0, 648, 554}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWindowForVideo(kFrame, c.video, c.window, kWork), c.placed) << c.name;
}

TEST(VideoFitWindow, ScalesALargeVideoDownToTheWorkAreaKeepingItsAspect) {
    struct Case {
        FitSize video;
        FitSize client;  // of the window placed, less the toolbar's rows
    } cases[] = {
        {{1280, 720}, {1016, 572}},  // bound by the width: 1016 x 571.5
        {{3840, 2160}, {1016, 572}},
        {{1080, 1920}, {600, 694}},  // by the height: 390 x 694, the controls keep their width
        {{5000, 100}, {1016, 20}},
    };
    for (const Case& c : cases) {
        const FitRect placed = PlaceWindowForVideo(kFrame, c.video, {362, 304, 862, 604}, kWork);
        const FitSize client{placed.right - placed.left - 8, placed.bottom - placed.top - 46};
        EXPECT_EQ(client, (FitSize{c.client.cx, c.client.cy + 28})) << c.video;
        EXPECT_GE(placed.left, kWork.left);
        EXPECT_GE(placed.top, kWork.top);
        EXPECT_LE(placed.right, kWork.right) << c.video;
        EXPECT_LE(placed.bottom, kWork.bottom) << c.video;
    }
}

TEST(VideoFitWindow, WorkAreaAwayFromTheOriginAndSmallerThanTheWindow) {
    const FitRect work{1024, 40, 1824, 640};  // a second monitor, a taskbar on top
    EXPECT_EQ(PlaceWindowForVideo(kFrame, {320, 240}, {100, 100, 200, 200}, work),
              (FitRect{1024, 100, 1632, 414}));
    EXPECT_EQ(KeepInWorkArea({0, 0, 2000, 2000}, work), work);
    EXPECT_EQ(KeepInWorkArea({1100, 50, 1200, 150}, work), (FitRect{1100, 50, 1200, 150}));
}

TEST(VideoFitWindow, MinimumKeepsTheControlsAndARowOfVideo) {
    EXPECT_EQ(MinimumOuterSize(kFrame), (FitSize{608, 75}));
    EXPECT_EQ(OuterSize(kFrame, 320, 268), (FitSize{328, 314}));
}

}  // namespace
