/*
 * Checks the toolbar's DPI arithmetic from the bottom up: the scaling of one number, the choice of
 * image size, then the whole layout that LayOutToolbar returns. Tables pin exact results at chosen
 * DPIs, including 0 and values just either side of a rounding step. The last test instead checks
 * how the parts relate over a grid of DPIs and text heights, where exact places would be tedious
 * to list.
 */
#include "app/ToolbarLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

// These two operators stand outside the unnamed namespace so that gtest's templates find them by
// argument-dependent lookup; EXPECT_EQ needs the first to compare places and uses the second to
// print them on a failure.
bool operator==(const ControlPlace& a, const ControlPlace& b) {
    return std::tie(a.x, a.y, a.width, a.height) == std::tie(b.x, b.y, b.width, b.height);
}
std::ostream& operator<<(std::ostream& os, const ControlPlace& p) {
    return os << "(" << p.x << "," << p.y << " " << p.width << "x" << p.height << ")";
}

namespace {

constexpr long kButtons = 8;

// The result is value * dpi / 96. 7 at 144 is 10.5 and gives 11, -7 gives -11, and 1 turns from 0
// to 1 between 47 and 48 dpi, where it reaches one half. A dpi of 0 gives 0 here.
TEST(ToolbarLayoutScale, RoundsHalfAwayFromZeroAsMulDivDoes) {
    const struct {
        long value;
        unsigned dpi;
        long scaled;
    } cases[] = {
        {200, 96, 200}, {200, 144, 300}, {200, 192, 400},  {7, 144, 11}, {7, 120, 9},
        {6, 120, 8},    {60, 120, 75},   {-7, 144, -11},   {150, 0, 0},  {20, 72, 15},
        {1, 47, 0},     {1, 48, 1},      {600, 480, 3000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleForDpi(c.value, c.dpi), c.scaled) << c.value << " at " << c.dpi;
}

// The steps fall where 16 scaled and rounded reaches the next size: 140 dpi gives 23.3, so 16
// stays, and 141 gives 23.5, which rounds to 24. Likewise 188 gives 31.3 and 189 gives 31.5. Below
// 96 dpi the size stays 16, and above 189 it stays 32.
TEST(ToolbarLayoutImages, TakeTheLargestDrawnSizeTheScaleReaches) {
    const struct {
        unsigned dpi;
        int size;
    } cases[] = {{0, 16},   {72, 16},  {96, 16},  {120, 16}, {140, 16}, {141, 24},
                 {144, 24}, {168, 24}, {188, 24}, {189, 32}, {192, 32}, {288, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(ToolbarImageSize(c.dpi), c.size) << c.dpi;
}

// The places at 96 dpi are the ones the window has always had; other DPIs scale them.
TEST(ToolbarLayoutPlaces, AreTheUnscaledPlacesTimesTheScale) {
    const struct {
        unsigned dpi;
        long buttonWidth, buttonHeight;
        ControlPlace seekBar, title, time, length;
    } cases[] = {
        {96, 23, 22, {450, 0, 150, 20}, {200, 0, 150, 20}, {350, 0, 60, 20}, {400, 0, 60, 20}},
        {144, 35, 33, {675, 0, 225, 30}, {300, 0, 225, 30}, {525, 0, 90, 30}, {600, 0, 90, 30}},
        {192, 46, 44, {900, 0, 300, 40}, {400, 0, 300, 40}, {700, 0, 120, 40}, {800, 0, 120, 40}},
        // 16-pixel images in buttons of the scaled size.
        {120, 29, 28, {563, 0, 188, 25}, {250, 0, 188, 25}, {438, 0, 75, 25}, {500, 0, 75, 25}},
        {168, 40, 39, {788, 0, 263, 35}, {350, 0, 263, 35}, {613, 0, 105, 35}, {700, 0, 105, 35}},
        // None that Windows offers: the unscaled places.
        {72, 23, 22, {450, 0, 150, 20}, {200, 0, 150, 20}, {350, 0, 60, 20}, {400, 0, 60, 20}},
        {0, 23, 22, {450, 0, 150, 20}, {200, 0, 150, 20}, {350, 0, 60, 20}, {400, 0, 60, 20}},
    };
    // Each edge is rounded on its own: at 120 dpi the slider's x is 562.5, so 563, and its width
    // 187.5, so 188. At 72 and 0 dpi the layout keeps the 96 dpi places, although ScaleForDpi
    // itself would shrink them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // Text 13 high fits the 20-pixel label, so the heights in the table come from the scale
        // alone.
        const ToolbarLayout layout = LayOutToolbar(c.dpi, 13);
        EXPECT_EQ(layout.buttonWidth, c.buttonWidth);
        EXPECT_EQ(layout.buttonHeight, c.buttonHeight);
        EXPECT_EQ(layout.seekBar, c.seekBar);
        EXPECT_EQ(layout.titleLabel, c.title);
        EXPECT_EQ(layout.timeLabel, c.time);
        EXPECT_EQ(layout.lengthLabel, c.length);
    }
}

// At every DPI the eight buttons end before the first label, each button holds its image,
// and a label is as high as its font's line, within the buttons' row.
TEST(ToolbarLayoutPlaces, KeepTheButtonsLeftOfTheLabelsAndTheTextInItsLabel) {
    for (unsigned dpi :
         {0u, 72u, 96u, 110u, 120u, 141u, 144u, 168u, 189u, 192u, 240u, 288u, 384u, 480u}) {
        for (long textHeight : {0L, 13L, 27L, 60L}) {
            SCOPED_TRACE(testing::Message() << dpi << " dpi, text " << textHeight);
            const ToolbarLayout layout = LayOutToolbar(dpi, textHeight);
            // At 96 dpi this is 8 * 23 = 184 against a title at 200; rounding the button width up
            // is multiplied by eight, so it eats into that gap.
            EXPECT_LE(kButtons * layout.buttonWidth, layout.titleLabel.x);
            EXPECT_GT(layout.buttonWidth, layout.imageSize);
            EXPECT_GT(layout.buttonHeight, layout.imageSize);
            for (const ControlPlace& label :
                 {layout.titleLabel, layout.timeLabel, layout.lengthLabel}) {
                // Together with the upper bound below, this makes the row grow with the font: at
                // 96 dpi the buttons are 22 high for 13-pixel text, but for 60-pixel text they
                // must be at least 60.
                EXPECT_GE(label.height, textHeight);
                EXPECT_GE(label.height, ScaleForDpi(20, dpi));
                EXPECT_LE(label.height, layout.buttonHeight);
            }
            EXPECT_LE(layout.seekBar.height, layout.buttonHeight);
            // Left to right: title, time, length, slider.
            EXPECT_LT(layout.titleLabel.x, layout.timeLabel.x);
            EXPECT_LT(layout.timeLabel.x, layout.lengthLabel.x);
            EXPECT_LT(layout.lengthLabel.x, layout.seekBar.x);
        }
    }
}

}  // namespace
