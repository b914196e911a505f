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

// A picture whose every byte tells its place: pixel (x, y) is B G R A = 10y+x, +100, +200, 7.
std::vector<uint8_t> NumberedPicture(uint32_t width, uint32_t height) {
    std::vector<uint8_t> picture;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t n = static_cast<uint8_t>(10 * y + x);
            picture.insert(picture.end(), {n, uint8_t(n + 100), uint8_t(n + 200), 7});
        }
    return picture;
}

struct FrameCase {
    int bitsPerPixel;
    bool bottomUp;
    std::vector<uint8_t> frame;  // the whole frame, padding included
};

TEST(CopyPictureToFrame, WritesEveryRowInOrderWithZeroPadding) {
    // 3 x 2 pixels: 24-bit rows are 9 bytes padded to 12, 32-bit rows 12 bytes.
    const std::vector<uint8_t> picture = NumberedPicture(3, 2);
    const FrameCase cases[] = {
        {24, true, {10, 110, 210, 11, 111, 211, 12, 112, 212, 0, 0, 0,  // the picture's last row
                    0,  100, 200, 1,  101, 201, 2,  102, 202, 0, 0, 0}},
        {24, false, {0,  100, 200, 1,  101, 201, 2,  102, 202, 0, 0, 0,
                     10, 110, 210, 11, 111, 211, 12, 112, 212, 0, 0, 0}},
        {32, true, {10, 110, 210, 7, 11, 111, 211, 7, 12, 112, 212, 7,
                    0,  100, 200, 7, 1,  101, 201, 7, 2,  102, 202, 7}},
        {32, false, {0,  100, 200, 7, 1,  101, 201, 7, 2,  102, 202, 7,
                     10, 110, 210, 7, 11, 111, 211, 7, 12, 112, 212, 7}},
    };
    for (const FrameCase& c : cases) {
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
        bool copied;
    };
    const Case cases[] = {{48, 24, true},  {47, 24, false}, {60, 32, true},
                          {59, 32, false}, {64, 16, false}, {64, 8, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(c.frameBytes + 8, 0xCD);  // room past the given size
        EXPECT_EQ(CopyPictureToFrame(picture.data(), 5, 3, frame.data(), c.frameBytes,
                                     c.bitsPerPixel, true),
                  c.copied)
            << c.frameBytes << " bytes at " << c.bitsPerPixel;
        for (size_t i = c.copied ? c.frameBytes : 0; i < frame.size(); ++i)
            ASSERT_EQ(frame[i], 0xCD) << "byte " << i << " of " << c.frameBytes;
    }
}

}  // namespace
