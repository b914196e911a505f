// How the still-picture source shows pictures in real graphs of Wine's graph manager: turned
// upright as their orientation tags say (phone JPEGs, TIFFs), transparency over the
// checkerboard; and the still frame is the decoded picture itself, not a copy of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/app/ComScope.h"
#include "tests/win/stillsource/StillGraph.h"

namespace {

constexpr DWORD kFrameWaitMs = 10000;
constexpr LONG kWidth = 320;
constexpr LONG kHeight = 240;

class StillLookTest : public ::testing::Test {
protected:
    ComScope com;
};

// The first frame of the file in a paused graph with the grabber held to subtype (GUID_NULL:
// the source's first choice, RGB32), as top-down B G R rows.
std::vector<BYTE> CuedPicture(const char* file, const GUID& subtype, LONG* width, LONG* height) {
    FrameRecorder recorder;
    StillGraph g;
    EXPECT_EQ(S_OK, g.Build(file, subtype, &recorder)) << file;
    GUID connected = GUID_NULL;
    if (!g.graph || FAILED(g.Connection(&connected, width, height)))
        return {};
    g.control->Pause();
    EXPECT_TRUE(recorder.WaitFrames(1, kFrameWaitMs)) << file;
    const std::vector<BYTE> frame = recorder.LastFrame();
    g.Release();
    return FrameAsPicture(frame.data(), frame.size(), *width, *height,
                          connected == MEDIASUBTYPE_RGB32 ? 32 : 24);
}

const char* ColourName(const Rgb& p) {
    if (p.r > 200 && p.g > 200 && p.b > 200)
        return "white";
    if (p.r > 200 && p.g < 60 && p.b < 60)
        return "red";
    if (p.g > 200 && p.r < 60 && p.b < 60)
        return "lime";
    if (p.b > 200 && p.r < 60 && p.g < 60)
        return "blue";
    return "other";
}

TEST_F(StillLookTest, TurnsEveryOrientationUpright) {
    // Upright, the quadrant picture: red top left, lime top right, blue bottom left, white
    // bottom right. Corners are looked at 6 pixels in, the middles of the quadrants too.
    const struct {
        LONG x, y;
        const char* colour;
    } points[] = {{6, 6, "red"},    {80, 60, "red"},   {313, 6, "lime"},    {240, 60, "lime"},
                  {6, 233, "blue"}, {80, 180, "blue"}, {313, 233, "white"}, {240, 180, "white"}};
    for (const char* format : {"jpg", "tif"})
        for (int tag = 1; tag <= 8; ++tag)
            for (const GUID& subtype : {MEDIASUBTYPE_RGB24, GUID_NULL}) {
                const std::string file = "orient" + std::to_string(tag) + "." + format;
                SCOPED_TRACE(file + (subtype == GUID_NULL ? " as RGB32" : " as RGB24"));
                LONG width = 0;
                LONG height = 0;
                const std::vector<BYTE> picture =
                    CuedPicture(file.c_str(), subtype, &width, &height);
                EXPECT_EQ(width, kWidth);
                EXPECT_EQ(height, kHeight);  // bottom-up
                ASSERT_EQ(picture.size(), size_t{kWidth} * kHeight * 3);
                for (const auto& p : points)
                    EXPECT_STREQ(ColourName(PixelAt(picture, width, p.x, p.y)), p.colour)
                        << "at " << p.x << "," << p.y;
            }
}

// The background under transparent pixels: 16-pixel squares, 0xC0 in the top-left corner,
// 0x80 beside it; a pixel of straight alpha a over it is (c * a + grey * (255 - a)) / 255,
// rounded.
int Grey(LONG x, LONG y) { return (x / 16 + y / 16) % 2 == 0 ? 0xC0 : 0x80; }
int Over(int colour, int alpha, LONG x, LONG y) {
    return (colour * alpha + Grey(x, y) * (255 - alpha) + 127) / 255;
}

TEST_F(StillLookTest, ShowsTransparencyOverTheCheckerboard) {
    struct Point {
        LONG x, y;
        Rgb colour;  // straight
        int alpha;
    };
    // alpha.png: opaque red; lime at alpha 0; blue at 128; black at 64 (quadrants of 160x120).
    // trans.gif (64x48): red on the left, its transparent colour (white) on the right.
    const struct {
        const char* file;
        std::vector<Point> points;
    } cases[] = {
        {"alpha.png",
         {{40, 30, {255, 0, 0}, 255},
          {168, 8, {0, 255, 0}, 0},
          {184, 8, {0, 255, 0}, 0},
          {184, 24, {0, 255, 0}, 0},
          {8, 128, {0, 0, 255}, 128},
          {24, 128, {0, 0, 255}, 128},
          {168, 128, {0, 0, 0}, 64},
          {200, 230, {0, 0, 0}, 64}}},
        {"trans.gif",
         {{5, 5, {255, 0, 0}, 255}, {40, 5, {255, 255, 255}, 0}, {50, 20, {255, 255, 255}, 0}}},
    };
    for (const auto& c : cases)
        for (const GUID& subtype : {MEDIASUBTYPE_RGB24, GUID_NULL}) {
            SCOPED_TRACE(std::string(c.file) + (subtype == GUID_NULL ? " as RGB32" : " as RGB24"));
            LONG width = 0;
            LONG height = 0;
            const std::vector<BYTE> picture = CuedPicture(c.file, subtype, &width, &height);
            ASSERT_FALSE(picture.empty());
            for (const Point& p : c.points) {
                const Rgb seen = PixelAt(picture, width, p.x, p.y);
                EXPECT_EQ(seen.r, Over(p.colour.r, p.alpha, p.x, p.y)) << p.x << "," << p.y;
                EXPECT_EQ(seen.g, Over(p.colour.g, p.alpha, p.x, p.y)) << p.x << "," << p.y;
                EXPECT_EQ(seen.b, Over(p.colour.b, p.alpha, p.x, p.y)) << p.x << "," << p.y;
            }
        }
}

TEST_F(StillLookTest, SendsThePictureItselfWhereTheLayoutIsItsOwn) {
    // A mark written into the first frame's memory comes back with the frame sent after a
    // seek when that memory is the picture's (24-bit bottom-up, the player's connection), and
    // never when the frame is a copy into the downstream's buffers (32-bit).
    const struct {
        GUID subtype;
        bool same;
    } cases[] = {{MEDIASUBTYPE_RGB24, true}, {GUID_NULL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.same ? "RGB24" : "RGB32");
        FrameRecorder recorder;
        StillGraph g;
        ASSERT_EQ(S_OK, g.Build("quad.png", c.subtype, &recorder));
        recorder.MarkSamples(0x5A);
        g.control->Pause();
        ASSERT_TRUE(recorder.WaitFrames(1, kFrameWaitMs));
        LONGLONG zero = 0;
        ASSERT_EQ(S_OK, g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning));
        ASSERT_TRUE(recorder.WaitFrames(2, kFrameWaitMs));
        const std::vector<FrameRecorder::Frame> frames = recorder.All();
        ASSERT_EQ(frames.size(), 2u);
        // The bottom row's first pixel: red (blue, green, red in memory).
        EXPECT_EQ(frames[0].bytes[0], 0);
        EXPECT_EQ(frames[0].bytes[2], 255);
        EXPECT_EQ(frames[1].bytes[0] == 0x5A, c.same);
        g.Release();
    }
}

}  // namespace
