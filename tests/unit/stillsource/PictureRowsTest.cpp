/*
 * Checks which picture sizes are accepted, how a 24-bit bottom-up picture is copied into a 24- or
 * 32-bit frame in either row order, and how 32-bit rows are packed to 24. NumberedPicture gives
 * every pixel bytes that tell its place, so a swapped row, shifted pixel or wrong channel shows up
 * as a wrong number. Frames are filled with a marker byte beforehand to reveal bytes that were
 * missed or written out of bounds.
 */
#include "stillsource/PictureRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct SizeCase {
    uint32_t width;
    uint32_t height;
    bool allowed;
};

// The decoded size counts 4 bytes per pixel: 16384 x 4096 comes to exactly 268435456 bytes and
// passes, while one more row fails. 10000 x 8000 is refused at 320000000 bytes although each side
// is within 16384.
TEST(PictureSizeAllowed, TakesEachSideUpToTheBoundAndTheDecodedSizeUpTo256MiB) {
    const SizeCase cases[] = {
        {1, 1, true},        {320, 240, true},       {0, 240, false},        {320, 0, false},
        {16384, 4096, true}, {16384, 4097, false},   {16385, 1, false},      {1, 16385, false},
        {8192, 8192, true},  {8193, 8192, false},    {10000, 8000, false},   {20000, 8, false},
        {4000, 3000, true},  {UINT32_MAX, 1, false}, {1, UINT32_MAX, false},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(PictureSizeAllowed(c.width, c.height), c.allowed) << c.width << "x" << c.height;
}

// A 24-bit bottom-up picture whose bytes tell their place: memory row r, pixel x is
// B G R = 10r+x, +100, +200, and each row's padding is 0xEE (never copied as pixels).
std::vector<uint8_t> NumberedPicture(uint32_t width, uint32_t height) {
    const size_t stride = FrameStride(width, 24);
    std::vector<uint8_t> picture(stride * height, 0xEE);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t x = 0; x < width; ++x) {
            // Places stay distinct while rows have at most 10 pixels, and the +200 channel fits a
            // byte while n is at most 55; the 5 x 3 picture reaches 24.
            const uint8_t n = static_cast<uint8_t>(10 * r + x);
            uint8_t* p = &picture[r * stride + x * 3];
            p[0] = n;
            p[1] = static_cast<uint8_t>(n + 100);
            p[2] = static_cast<uint8_t>(n + 200);
        }
    return picture;
}

struct FrameCase {
    int bitsPerPixel;
    bool bottomUp;
    std::vector<uint8_t> frame;  // the whole frame, padding included
};

TEST(CopyPictureToFrame, WritesEveryRowInTheAskedOrderAndDepth) {
    // 3 x 2 pixels: 24-bit rows are 9 bytes padded to 12, 32-bit rows 12 bytes.
    const std::vector<uint8_t> picture = NumberedPicture(3, 2);
    // A bottom-up frame keeps the picture's memory order, and a top-down one starts with its last
    // memory row. At 32 bits each pixel gains a zero fourth byte.
    const FrameCase cases[] = {
        {24, true, picture},
        {24, false, {10, 110, 210, 11, 111, 211, 12, 112, 212, 0xEE, 0xEE, 0xEE,  //
                     0,  100, 200, 1,  101, 201, 2,  102, 202, 0xEE, 0xEE, 0xEE}},
        {32, true, {0,  100, 200, 0, 1,  101, 201, 0, 2,  102, 202, 0,  //
                    10, 110, 210, 0, 11, 111, 211, 0, 12, 112, 212, 0}},
        {32, false, {10, 110, 210, 0, 11, 111, 211, 0, 12, 112, 212, 0,  //
                     0,  100, 200, 0, 1,  101, 201, 0, 2,  102, 202, 0}},
    };
    for (const FrameCase& c : cases) {
        // The 0xCD filler occurs nowhere in the expected frames, so a byte left unwritten fails
        // the comparison.
        std::vector<uint8_t> frame(c.frame.size(), 0xCD);
        ASSERT_TRUE(CopyPictureToFrame(picture.data(), 3, 2, frame.data(), frame.size(),
                                       c.bitsPerPixel, c.bottomUp));
        EXPECT_EQ(frame, c.frame) << c.bitsPerPixel << (c.bottomUp ? " bottom-up" : " top-down");
    }
}

TEST(CopyPictureToFrame, RefusesFramesTooSmallAndOtherDepthsWithoutWriting) {
    const std::vector<uint8_t> picture = NumberedPicture(5, 3);  // 24-bit rows: 15 -> 16 bytes
    struct Case {
        size_t frameBytes;
        int bitsPerPixel;
        bool bottomUp;
        bool copied;
    };
    // Three rows need 48 bytes at 24 bits and 60 at 32, so 47 and 59 are one byte short. The
    // 64-byte frames have room enough, which leaves the depth as the sole reason for refusal.
    const Case cases[] = {{48, 24, true, true},  {47, 24, true, false}, {47, 24, false, false},
                          {60, 32, false, true}, {59, 32, true, false}, {64, 16, true, false},
                          {64, 8, false, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(c.frameBytes + 8, 0xCD);  // room past the given size
        EXPECT_EQ(CopyPictureToFrame(picture.data(), 5, 3, frame.data(), c.frameBytes,
                                     c.bitsPerPixel, c.bottomUp),
                  c.copied)
            << c.frameBytes << " bytes at " << c.bitsPerPixel;
        // After a copy only the 8 bytes past the given size must be untouched; after a refusal the
        // entire frame must be.
        for (size_t i = c.copied ? c.frameBytes : 0; i < frame.size(); ++i)
            ASSERT_EQ(frame[i], 0xCD) << "byte " << i << " of " << c.frameBytes;
    }
}

TEST(PackRowTo24, DropsTheFourthByteAndZeroesThePadding) {
    const std::vector<uint8_t> bgra = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                       11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Five pixels fill 15 bytes, so the stride of 16 leaves one padding byte, expected as 0.
    std::vector<uint8_t> row(FrameStride(5, 24) + 4, 0xCD);  // 16 bytes, then 4 not to touch
    PackRowTo24(bgra.data(), 5, row.data());
    EXPECT_EQ(row, (std::vector<uint8_t>{1,  2,  3,  5,  6,  7, 9,    10,   11,   13,
                                         14, 15, 17, 18, 19, 0, 0xCD, 0xCD, 0xCD, 0xCD}));
}

}  // namespace
