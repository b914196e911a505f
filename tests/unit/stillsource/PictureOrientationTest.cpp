/*
 * Checks how stored picture rows are turned into a 24-bit bottom-up frame for the eight
 * orientation tags, and how translucent pixels are blended over a checkerboard. The placement test
 * numbers the pixels of a small picture, so that a pixel found in the frame tells where it came
 * from. It compares the frame first with a hand-written table of corners, then with ShownPlace,
 * and last with a frame built one stored row at a time.
 */
#include "stillsource/PictureOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stillsource/PictureRows.h"

namespace {

// Stored pixel (x, y) of a numbered picture: B G R = 16y+x, +1, +2 (4 bytes a pixel with
// alpha 255 when asked), rows rowStride apart with 0xEE in the slack.
std::vector<uint8_t> Numbered(uint32_t width, uint32_t height, int bytesPerPixel,
                              size_t rowStride) {
    std::vector<uint8_t> rows(rowStride * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rows[y * rowStride + x * bytesPerPixel];
            p[0] = static_cast<uint8_t>(16 * y + x);
            p[1] = static_cast<uint8_t>(p[0] + 1);
            p[2] = static_cast<uint8_t>(p[0] + 2);
            if (bytesPerPixel == 4)
                p[3] = 255;
        }
    return rows;
}

// The shown pixel (x, y) of a 24-bit bottom-up frame.
const uint8_t* ShownPixel(const std::vector<uint8_t>& frame, uint32_t shownWidth,
                          uint32_t shownHeight, uint32_t x, uint32_t y) {
    // Bottom-up order puts shown row 0 last in memory: with 3 shown rows of 5 pixels it starts at
    // 2 * 16 = 32.
    return &frame[(shownHeight - 1 - y) * FrameStride(shownWidth, 24) + x * 3];
}

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

// Where two neighbouring corners land fixes the whole orientation, turn and mirroring alike, so
// these two places are enough to tell the eight tags apart.
struct OrientationCase {
    uint16_t tag;
    Corner storedTopLeft;   // where the stored picture's top-left pixel shows
    Corner storedTopRight;  // and its top-right one
};

// What each tag means, after the Exif definitions of the stored rows' and columns' places.
const OrientationCase kOrientations[] = {
    {1, kTopLeft, kTopRight},       {2, kTopRight, kTopLeft},   {3, kBottomRight, kBottomLeft},
    {4, kBottomLeft, kBottomRight}, {5, kTopLeft, kBottomLeft}, {6, kTopRight, kBottomRight},
    {7, kBottomRight, kTopRight},   {8, kBottomLeft, kTopLeft},
};

const uint8_t* CornerPixel(const std::vector<uint8_t>& frame, uint32_t w, uint32_t h, Corner c) {
    return ShownPixel(frame, w, h, (c == kTopRight || c == kBottomRight) ? w - 1 : 0,
                      (c == kBottomLeft || c == kBottomRight) ? h - 1 : 0);
}

TEST(PlaceStoredRows, TurnsEachOrientationSoTheCornersLandWhereTheTagSays) {
    // 5 x 3 stored: shown 5 x 3 (24-bit rows 15 -> 16 bytes) or 3 x 5 (9 -> 12 bytes).
    constexpr uint32_t kWidth = 5;
    constexpr uint32_t kHeight = 3;
    for (const int bytesPerPixel : {3, 4}) {
        // Two bytes more than the pixels need, 17 or 22 in all, so that stepping by the pixel
        // bytes instead of the stride would go wrong from the second row on.
        const size_t rowStride = kWidth * bytesPerPixel + 2;
        const std::vector<uint8_t> rows = Numbered(kWidth, kHeight, bytesPerPixel, rowStride);
        for (const OrientationCase& c : kOrientations) {
            SCOPED_TRACE(testing::Message()
                         << "tag " << c.tag << ", " << bytesPerPixel << " bytes");
            uint32_t w = 0;
            uint32_t h = 0;
            ShownSize(c.tag, kWidth, kHeight, &w, &h);
            EXPECT_EQ(w, c.tag >= 5 ? kHeight : kWidth);
            std::vector<uint8_t> frame(FrameStride(w, 24) * h, 0xCD);
            ASSERT_TRUE(PlaceStoredRows(rows.data(), rowStride, bytesPerPixel, kWidth, kHeight, 0,
                                        kHeight, c.tag, frame.data(), frame.size()));
            // The first byte is the pixel's number: stored (0, 0) has 0, and stored (4, 0), the
            // top-right one, has 4.
            EXPECT_EQ(CornerPixel(frame, w, h, c.storedTopLeft)[0], 0);
            EXPECT_EQ(CornerPixel(frame, w, h, c.storedTopRight)[0], kWidth - 1);
            // Every stored pixel once, whole, where ShownPlace says; the padding zero.
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x) {
                    uint32_t sx = 0;
                    uint32_t sy = 0;
                    ShownPlace(c.tag, kWidth, kHeight, x, y, &sx, &sy);
                    const uint8_t* p = ShownPixel(frame, w, h, sx, sy);
                    const uint8_t n = static_cast<uint8_t>(16 * y + x);
                    ASSERT_TRUE(p[0] == n && p[1] == n + 1 && p[2] == n + 2) << x << "," << y;
                }
            for (uint32_t y = 0; y < h; ++y)
                for (size_t i = w * 3; i < FrameStride(w, 24); ++i)
                    ASSERT_EQ(frame[y * FrameStride(w, 24) + i], 0) << "padding of row " << y;

            // Band by band, as the decoder hands them over, gives the same frame.
            std::vector<uint8_t> banded(frame.size(), 0xCD);
            for (uint32_t y = 0; y < kHeight; ++y)
                ASSERT_TRUE(PlaceStoredRows(&rows[y * rowStride], rowStride, bytesPerPixel, kWidth,
                                            kHeight, y, 1, c.tag, banded.data(), banded.size()));
            EXPECT_EQ(banded, frame);
        }
    }
}

TEST(PlaceStoredRows, RefusesWhatDoesNotFitWithoutWriting) {
    const std::vector<uint8_t> rows = Numbered(5, 3, 4, 20);
    struct Case {
        const char* what;
        int bytesPerPixel;
        size_t rowStride;
        uint32_t firstRow, rowCount;
        uint16_t tag;
        size_t frameBytes;
    };
    // Each case breaks one condition of an otherwise good call. The frame needs 3 * 16 = 48 bytes
    // upright and 5 * 12 = 60 turned, hence 47 and 59; a stored row takes 5 * 4 = 20 bytes, hence
    // 19. Two rows from row 2 would reach row 3 of a picture that has rows 0 to 2, and a first row
    // of 4 is refused even with nothing to place.
    const Case cases[] = {
        {"a frame a byte short", 4, 20, 0, 3, 1, 47},
        {"a turned frame a byte short", 4, 20, 0, 3, 6, 59},
        {"rows past the picture", 4, 20, 2, 2, 1, 48},
        {"a first row past the picture", 4, 20, 4, 0, 1, 48},
        {"a stride shorter than a row", 4, 19, 0, 3, 1, 48},
        {"2 bytes a pixel", 2, 20, 0, 3, 1, 48},
    };
    for (const Case& c : cases) {
        // The real buffer has 64 bytes whatever size the call is told, so a write beyond the
        // stated size stays in bounds and shows up in the comparison.
        std::vector<uint8_t> frame(64, 0xCD);
        EXPECT_FALSE(PlaceStoredRows(rows.data(), c.rowStride, c.bytesPerPixel, 5, 3, c.firstRow,
                                     c.rowCount, c.tag, frame.data(), c.frameBytes))
            << c.what;
        EXPECT_EQ(frame, std::vector<uint8_t>(64, 0xCD)) << c.what;
    }
    // Unknown tags are upright.
    std::vector<uint8_t> upright(48);
    std::vector<uint8_t> unknown(48);
    ASSERT_TRUE(PlaceStoredRows(rows.data(), 20, 4, 5, 3, 0, 3, 1, upright.data(), 48));
    ASSERT_TRUE(PlaceStoredRows(rows.data(), 20, 4, 5, 3, 0, 3, 0, unknown.data(), 48));
    EXPECT_EQ(unknown, upright);
}

TEST(OverBackground, BlendsStraightAlphaOverTheCheckerboard) {
    // Squares are 16 pixels wide and high, and a pixel is light when x / 16 + y / 16 is even: (47,
    // 20) gives 2 + 1 and is dark, (47, 40) gives 2 + 2 and is light.
    EXPECT_EQ(BackgroundGrey(0, 0), kCheckerLight);
    EXPECT_EQ(BackgroundGrey(15, 15), kCheckerLight);
    EXPECT_EQ(BackgroundGrey(16, 0), kCheckerDark);
    EXPECT_EQ(BackgroundGrey(0, 16), kCheckerDark);
    EXPECT_EQ(BackgroundGrey(16, 16), kCheckerLight);
    EXPECT_EQ(BackgroundGrey(47, 20), kCheckerDark);
    EXPECT_EQ(BackgroundGrey(47, 40), kCheckerLight);
    struct Case {
        uint8_t bgra[4];
        uint32_t x, y;
        uint8_t bgr[3];
    };
    const Case cases[] = {
        {{10, 20, 30, 255}, 0, 0, {10, 20, 30}},       // opaque: as it is
        {{10, 20, 30, 0}, 0, 0, {0xC0, 0xC0, 0xC0}},   // transparent: the light square
        {{10, 20, 30, 0}, 17, 3, {0x80, 0x80, 0x80}},  // and the dark one
        // (255 * 128 + 192 * 127 + 127) / 255 = 224, (0 * 128 + 192 * 127 + 127) / 255 = 96
        {{255, 0, 255, 128}, 1, 1, {224, 96, 224}},
        // (0 + 128 * 191 + 127) / 255 = 96, (255 * 64 + 128 * 191 + 127) / 255 = 160
        {{0, 255, 0, 64}, 20, 1, {96, 160, 96}},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        OverBackground(c.bgra, c.x, c.y, out);
        // int{} prints the bytes as numbers; streamed as uint8_t they would come out as
        // characters.
        EXPECT_TRUE(out[0] == c.bgr[0] && out[1] == c.bgr[1] && out[2] == c.bgr[2])
            << int{out[0]} << " " << int{out[1]} << " " << int{out[2]} << " at " << c.x << ","
            << c.y;
    }
}

}  // namespace
