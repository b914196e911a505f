// The still-picture source's sizes and frame copy: width, height, bits per pixel, row order
// and the frame buffer's size from the input. Pictures and frames are buffers of exactly
// their size; every copied pixel is compared with the picture's, and a frame too small for
// the picture must be refused with nothing written.
#include "stillsource/PictureRows.h"
#include "tests/fuzz/FuzzTargets.h"

namespace {

// Pictures larger than this are only sized, not copied, to keep each input quick.
constexpr uint64_t kMostCopiedBytes = 1 << 15;

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    const uint32_t width = in.U32();
    const uint32_t height = in.U32();
    const uint8_t bitsCode = in.U8();
    const int bits = bitsCode % 4 == 0 ? 24 : bitsCode % 4 == 1 ? 32 : bitsCode;
    const bool bottomUp = in.Bool();
    const int32_t frameSlack = static_cast<int32_t>(in.U32());

    const bool allowed = PictureSizeAllowed(width, height);
    const bool withinBounds = width >= 1 && height >= 1 && width <= kMaxPictureSide &&
                              height <= kMaxPictureSide &&
                              uint64_t{width} * height * 4 <= kMaxPictureBytes;
    FUZZ_CHECK(allowed == withinBounds);
    // Pictures are made within the side bounds only (the decoder checks PictureSizeAllowed).
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    for (const int b : {24, 32}) {
        const size_t stride = FrameStride(width, b);
        FUZZ_CHECK(stride % 4 == 0 && stride * 8 >= uint64_t{width} * b &&
                   stride * 8 < uint64_t{width} * b + 32);
    }

    const size_t pictureStride = FrameStride(width, 24);
    const uint64_t pictureBytes = uint64_t{pictureStride} * height;
    const size_t stride = bits == 24 || bits == 32 ? FrameStride(width, bits) : 0;
    const uint64_t needed = uint64_t{stride} * height;
    // Around what the frame needs: a little short, exact, or longer.
    const int64_t frameBytes64 = static_cast<int64_t>(needed) + frameSlack % 64;
    if (pictureBytes > kMostCopiedBytes || frameBytes64 < 0 ||
        static_cast<uint64_t>(frameBytes64) > kMostCopiedBytes * 2) {
        // Too large to copy here: a frame that cannot hold it must be refused untouched.
        uint8_t picture[4] = {};
        uint8_t frame[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        const bool copied =
            CopyPictureToFrame(picture, width, height, frame, sizeof frame, bits, bottomUp);
        FUZZ_CHECK(copied == ((bits == 24 || bits == 32) && needed <= sizeof frame));
        if (!copied)
            FUZZ_CHECK(frame[0] == 0x5A && frame[1] == 0x5A && frame[2] == 0x5A &&
                       frame[3] == 0x5A);
        return false;
    }
    const auto frameBytes = static_cast<size_t>(frameBytes64);
    FuzzBytes picture(static_cast<size_t>(pictureBytes));
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    FuzzBytes frame(frameBytes, 0xC3);
    // The product never passes null buffers: an empty one stands in for a zero-size one.
    uint8_t none = 0;
    const bool copied =
        CopyPictureToFrame(picture.empty() ? &none : picture.data(), width, height,
                           frame.empty() ? &none : frame.data(), frame.size(), bits, bottomUp);
    const bool fits = (bits == 24 || bits == 32) && frameBytes >= needed;
    FUZZ_CHECK(copied == fits);
    if (!copied) {
        FUZZ_CHECK(frame == FuzzBytes(frameBytes, 0xC3));
        return false;
    }
    const size_t pixelBytes = static_cast<size_t>(bits / 8);
    for (uint32_t y = 0; y < height; ++y) {
        const size_t row = (bottomUp ? y : height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c)
                FUZZ_CHECK(frame[row + x * pixelBytes + c] ==
                           picture[y * pictureStride + x * 3 + c]);
    }
    for (size_t i = needed; i < frame.size(); ++i)
        FUZZ_CHECK(frame[i] == 0xC3);  // nothing past the frame's rows
    return true;
}

FuzzBytes Seed(uint32_t width, uint32_t height, uint8_t bitsCode, bool bottomUp, int32_t slack) {
    FuzzBytes input;
    PutLE(input, width, 4);
    PutLE(input, height, 4);
    input.push_back(bitsCode);
    input.push_back(bottomUp ? 1 : 0);
    PutLE(input, static_cast<uint32_t>(slack), 4);
    return input;
}

std::vector<FuzzSeed> Seeds() {
    return {
        Seed(5, 3, 0, true, 0), Seed(5, 3, 1, false, 0), Seed(7, 4, 0, false, 3),
        Refused(Seed(1, 1, 1, true, -1)),  // a frame one byte short
        Seed(33, 17, 1, true, 60),
        // The longest rows and columns, only sized: refused by the 4-byte frame.
        Refused(Seed(16384, 2, 0, true, 0)), Refused(Seed(3, 16384, 1, false, 0)),
        Refused(Seed(8, 8, 2, true, 0)),  // 2 bits per pixel
    };
}

}  // namespace

const FuzzTarget& PictureRowsTarget() {
    static const FuzzTarget target{"picture_rows", Run, Seeds, {0, 4, 8, 10}, {}, 20240616};
    return target;
}
