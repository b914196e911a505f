/*
 * Checks with hand-computed results how a GIF's timing and frame records become pictures over
 * time. The first tests cover raw values: delays, the loop count and the number of plays derived
 * from it. The timeline tests map positions in 100-ns units to frames, by direct lookup and by
 * stepping from frame to frame. The last ones draw small frames on a BGRA canvas, where a frame's
 * disposal takes effect when the next one is drawn, and put a canvas over the checkerboard.
 */
#include "stillsource/GifAnimation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stillsource/PictureOrientation.h"
#include "stillsource/PictureRows.h"

namespace {

constexpr int64_t kMs = 10000;  // 100-ns units

// Delays of 0 and 1 become 100 ms; 2 is the smallest that is kept as it stands.
TEST(FrameDelay, TakesHundredthsAndMakesTheShortestTen) {
    EXPECT_EQ(FrameDelay(0), 100 * kMs);
    EXPECT_EQ(FrameDelay(1), 100 * kMs);
    EXPECT_EQ(FrameDelay(2), 20 * kMs);
    EXPECT_EQ(FrameDelay(50), 500 * kMs);
    EXPECT_EQ(FrameDelay(65535), 655350 * kMs);
}

TEST(ReadLoopCount, ReadsTheLoopingSubBlockOfTheNetscapeExtension) {
    const std::vector<uint8_t> netscape(std::begin("NETSCAPE2.0"), std::end("NETSCAPE2.0") - 1);
    const std::vector<uint8_t> animexts(std::begin("ANIMEXTS1.0"), std::end("ANIMEXTS1.0") - 1);
    const std::vector<uint8_t> xmp(std::begin("XMP DataXMP"), std::end("XMP DataXMP") - 1);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* application;
        std::vector<uint8_t> data;
        bool found;
        uint16_t count;
    };
    // The data is a chain of sub-blocks, each led by its length. In one of 3 bytes that begins
    // with 1 the count follows low byte first, so 0x34, 0x12 reads as 0x1234. The buffering case
    // has a sub-block of 5 bytes to skip before it.
    const Case cases[] = {
        {"as Wine gives it", &netscape, {3, 1, 2, 0}, true, 2},
        {"with the terminator", &netscape, {3, 1, 0x34, 0x12, 0}, true, 0x1234},
        {"forever", &netscape, {3, 1, 0, 0}, true, 0},
        {"the older name", &animexts, {3, 1, 5, 0}, true, 5},
        {"after a buffering sub-block", &netscape, {5, 2, 0, 0, 1, 0, 3, 1, 7, 0}, true, 7},
        {"another application", &xmp, {3, 1, 2, 0}, false, 0},
        {"cut inside the sub-block", &netscape, {3, 1, 2}, false, 0},
        {"a sub-block of 2 bytes", &netscape, {2, 1, 2}, false, 0},
        {"only the terminator", &netscape, {0}, false, 0},
        {"no data", &netscape, {}, false, 0},
    };
    for (const Case& c : cases) {
        // 999 is the count of none of the cases, so it shows that a failed read leaves the
        // caller's value alone.
        uint16_t count = 999;
        EXPECT_EQ(ReadLoopCount(c.application->data(), c.application->size(), c.data.data(),
                                c.data.size(), &count),
                  c.found)
            << c.what;
        EXPECT_EQ(count, c.found ? c.count : 999) << c.what;
    }
    uint16_t count = 0;
    EXPECT_FALSE(ReadLoopCount(netscape.data(), 10, netscape.data(), 4, &count));
    // Without a loop count there is one play. A stored 0 stays 0 and means forever; another count
    // is the repeats after the first play, so 2 gives 3.
    EXPECT_EQ(PlaysFor(false, 0), 1u);
    EXPECT_EQ(PlaysFor(true, 0), 0u);
    EXPECT_EQ(PlaysFor(true, 2), 3u);
}

// One play lasts 1800 ms, and its frames start at 0, 500, 900 and 1500 ms.
const std::vector<int64_t> kDelays = {500 * kMs, 400 * kMs, 600 * kMs, 300 * kMs};

TEST(AnimationTimeline, PlaysTheFramesAtTheirDelaysForEveryPlayThenEnds) {
    const AnimationTimeline timeline(kDelays, 3);
    EXPECT_EQ(timeline.PlayLength(), 1800 * kMs);
    EXPECT_EQ(timeline.Duration(), 5400 * kMs);
    struct Case {
        int64_t position;
        size_t frame;
        int64_t start, stop;
    };
    // A frame owns its start but not its stop, so 500 ms is already frame 1. Times count from the
    // start of the first play: 5300 ms lies 1700 ms into the third play, which began at 3600, so
    // frame 3 runs from 3600 + 1500 = 5100 to 5400.
    const Case cases[] = {
        {-5, 0, 0, 500 * kMs},
        {0, 0, 0, 500 * kMs},
        {499 * kMs, 0, 0, 500 * kMs},
        {500 * kMs, 1, 500 * kMs, 900 * kMs},
        {950 * kMs, 2, 900 * kMs, 1500 * kMs},
        {1799 * kMs, 3, 1500 * kMs, 1800 * kMs},
        {1800 * kMs, 0, 1800 * kMs, 2300 * kMs},  // the second play
        {5300 * kMs, 3, 5100 * kMs, 5400 * kMs},
        {5400 * kMs, 3, 5400 * kMs, 5400 * kMs},  // the end: the last frame, lasting 0
        {9000 * kMs, 3, 5400 * kMs, 5400 * kMs},
    };
    for (const Case& c : cases) {
        const AnimationTimeline::Shown shown = timeline.At(c.position);
        EXPECT_EQ(shown.frame, c.frame) << c.position;
        EXPECT_EQ(shown.start, c.start) << c.position;
        EXPECT_EQ(shown.stop, c.stop) << c.position;
    }
    // From the start, every frame of every play follows the one before without a gap.
    AnimationTimeline::Shown shown = timeline.At(0);
    std::vector<size_t> frames = {shown.frame};
    AnimationTimeline::Shown next = {};
    while (timeline.Next(shown, &next)) {
        EXPECT_EQ(next.start, shown.stop);
        EXPECT_EQ(next.stop - next.start, kDelays[next.frame]);
        frames.push_back(next.frame);
        shown = next;
    }
    EXPECT_EQ(frames, (std::vector<size_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    EXPECT_EQ(shown.stop, timeline.Duration());
    EXPECT_FALSE(timeline.Next(timeline.At(5400 * kMs), &next));
}

TEST(AnimationTimeline, LoopsForeverOverOnePlay) {
    const AnimationTimeline timeline(kDelays, 0);
    EXPECT_TRUE(timeline.Forever());
    EXPECT_EQ(timeline.Duration(), 1800 * kMs);
    // 18950 is ten plays of 1800 and 950 more, which falls in frame 2, begun at 18000 + 900.
    const AnimationTimeline::Shown later = timeline.At(18950 * kMs);
    EXPECT_EQ(later.frame, 2u);
    EXPECT_EQ(later.start, 18900 * kMs);
    EXPECT_EQ(later.stop, 19500 * kMs);
    // This is frame 3 of the first play. Seven steps go through the four frames of the second play
    // and on to frame 2 of the third, with times that keep rising instead of wrapping.
    AnimationTimeline::Shown shown = timeline.At(1500 * kMs);
    AnimationTimeline::Shown next = {};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(timeline.Next(shown, &next));
        EXPECT_EQ(next.start, shown.stop);
        shown = next;
    }
    EXPECT_EQ(shown.frame, 2u);
    EXPECT_EQ(shown.start, 2 * 1800 * kMs + 900 * kMs);
    // No time to show anything in stands for one unit.
    const AnimationTimeline empty({}, 0);
    EXPECT_EQ(empty.FrameCount(), 1u);
    EXPECT_EQ(empty.At(12345).frame, 0u);
}

// A canvas pixel as B G R A.
std::vector<uint8_t> At(const GifCanvas& canvas, uint32_t x, uint32_t y) {
    const uint8_t* p = canvas.Pixels() + (size_t{y} * canvas.Width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> Solid(uint32_t w, uint32_t h, std::vector<uint8_t> bgra) {
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < w * h; ++i)
        pixels.insert(pixels.end(), bgra.begin(), bgra.end());
    return pixels;
}

// The last argument of Draw is the frame's own disposal. The next Draw carries it out before
// adding its pixels, so the checks of a frame's removal stand after the following call. Rectangles
// are x, y, width, height.
TEST(GifCanvas, DrawsFramesAtTheirOffsetsAndDisposesOfThemAsTheySay) {
    const std::vector<uint8_t> red = {0, 0, 255, 255}, lime = {0, 255, 0, 255},
                               blue = {255, 0, 0, 255}, white = {255, 255, 255, 255},
                               clear = {0, 0, 0, 0};
    GifCanvas canvas;
    ASSERT_TRUE(canvas.Reset(4, 3));
    EXPECT_EQ(At(canvas, 0, 0), clear);
    canvas.Draw(Solid(4, 3, red).data(), {0, 0, 4, 3}, 1);   // kept
    canvas.Draw(Solid(2, 2, lime).data(), {2, 0, 2, 2}, 2);  // then to background
    EXPECT_EQ(At(canvas, 1, 0), red);
    EXPECT_EQ(At(canvas, 2, 0), lime);
    EXPECT_EQ(At(canvas, 3, 1), lime);
    // Lime's area is cleared first, and the red beneath it doesn't come back. The canvas at that
    // point, before blue goes on, is what blue's disposal 3 has to restore later.
    canvas.Draw(Solid(2, 2, blue).data(), {0, 1, 2, 2}, 3);  // then to previous
    EXPECT_EQ(At(canvas, 2, 0), clear);  // the lime frame's area, transparent again
    EXPECT_EQ(At(canvas, 3, 1), clear);
    EXPECT_EQ(At(canvas, 1, 0), red);
    EXPECT_EQ(At(canvas, 0, 1), blue);
    EXPECT_EQ(At(canvas, 1, 2), blue);
    // 3 x 2 at (2, 1), a column and a row outside the canvas; its first pixel transparent.
    std::vector<uint8_t> partly = Solid(3, 2, white);
    partly[3] = 0;
    canvas.Draw(partly.data(), {2, 1, 3, 2}, 0);
    EXPECT_EQ(At(canvas, 0, 1), red);  // the blue frame's area, as it was before it
    EXPECT_EQ(At(canvas, 1, 2), red);
    EXPECT_EQ(At(canvas, 2, 1), clear);  // under the transparent pixel: still transparent
    EXPECT_EQ(At(canvas, 3, 1), white);
    EXPECT_EQ(At(canvas, 2, 2), white);
    EXPECT_EQ(At(canvas, 1, 0), red);
    // A frame wholly outside the canvas draws nothing, and the last one is kept (disposal 0).
    canvas.Draw(Solid(1, 1, blue).data(), {4, 0, 1, 1}, 2);
    EXPECT_EQ(At(canvas, 3, 1), white);
    canvas.Clear();
    EXPECT_EQ(At(canvas, 0, 0), clear);
    EXPECT_EQ(At(canvas, 3, 2), clear);
    EXPECT_FALSE(canvas.Reset(0, 3));
    EXPECT_FALSE(canvas.Reset(16385, 1));
}

TEST(CanvasToFrame, PutsTheCanvasOverTheBackgroundInEachLayout) {
    // 2 x 2: opaque red, transparent; blue at alpha 128, transparent. Shown (1, 0) and (1, 1)
    // lie on the light square, as the whole 2 x 2 does.
    const std::vector<uint8_t> canvas = {0,   0, 255, 255, 9, 9, 9, 0,  //
                                         255, 0, 0,   128, 9, 9, 9, 0};
    const uint8_t g = kCheckerLight;
    // The added 127 rounds to the nearest value. With a light square of 192, the blue channel
    // gives (32640 + 24384 + 127) / 255 = 224 and the other two give 96.
    const uint8_t b = static_cast<uint8_t>((255 * 128 + g * 127 + 127) / 255);
    const uint8_t o = static_cast<uint8_t>((0 * 128 + g * 127 + 127) / 255);
    struct Case {
        int bits;
        bool bottomUp;
        std::vector<uint8_t> frame;
    };
    // At 24 bits a row takes 6 bytes, padded to 8, and bottom-up order puts the blue row first. At
    // 32 bits the fourth byte is 0. The 9s under alpha 0 must not show.
    const Case cases[] = {
        {24, true, {b, o, o, g, g, g, 0, 0, 0, 0, 255, g, g, g, 0, 0}},
        {32, false, {0, 0, 255, 0, g, g, g, 0, b, o, o, 0, g, g, g, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(c.frame.size(), 0xCD);
        ASSERT_TRUE(
            CanvasToFrame(canvas.data(), 2, 2, frame.data(), frame.size(), c.bits, c.bottomUp));
        EXPECT_EQ(frame, c.frame) << c.bits;
    }
    std::vector<uint8_t> small(15, 0xCD);
    // 24-bit rows need 2 * 8 = 16 bytes, one more than there is. 16-bit rows would fit, so there
    // it is the depth that is refused.
    EXPECT_FALSE(CanvasToFrame(canvas.data(), 2, 2, small.data(), small.size(), 24, true));
    EXPECT_FALSE(CanvasToFrame(canvas.data(), 2, 2, small.data(), small.size(), 16, true));
    EXPECT_EQ(small, std::vector<uint8_t>(15, 0xCD));
}

}  // namespace
