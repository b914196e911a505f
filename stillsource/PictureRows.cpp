/*
 * Bounds a picture's size, gives the length of a row and moves rows between pixel layouts.
 * FrameStride sets the row length for packing and copying alike, so both agree on where a row
 * ends. The buffers belong to the callers.
 */
#include "stillsource/PictureRows.h"

#include <cstring>

#include "filter/MirrorRows.h"

bool PictureSizeAllowed(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    // Multiplied in 64 bits: 16384 x 4096 gives exactly 256 MiB and passes, while 16384 x 16384
    // gives 1 GiB and fails.
    return uint64_t{width} * height * 4 <= kMaxPictureBytes;
}

size_t FrameStride(uint32_t width, int bitsPerPixel) {
    const int stride =
        RowStride(static_cast<int>(width), static_cast<unsigned short>(bitsPerPixel));
    return stride > 0 ? static_cast<size_t>(stride) : 0;
}

void PackRowTo24(const uint8_t* bgra, uint32_t width, uint8_t* bgr) {
    for (uint32_t x = 0; x < width; ++x, bgra += 4, bgr += 3) {
        bgr[0] = bgra[0];
        bgr[1] = bgra[1];
        bgr[2] = bgra[2];
    }
    std::memset(bgr, 0, FrameStride(width, 24) - size_t{width} * 3);
}

bool CopyPictureToFrame(const uint8_t* picture, uint32_t width, uint32_t height, uint8_t* frame,
                        size_t frameBytes, int bitsPerPixel, bool bottomUp) {
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width > kMaxPictureSide)
        return false;
    const size_t stride = FrameStride(width, bitsPerPixel);
    // Dividing keeps stride * height from overflowing, and rounding down still refuses exactly the
    // frames that are too small.
    if (height != 0 && frameBytes / height < stride)
        return false;
    const size_t pictureStride = FrameStride(width, 24);
    if (bitsPerPixel == 24 && bottomUp) {
        std::memcpy(frame, picture, pictureStride * height);
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = picture + y * pictureStride;
        // Source row 0 is the picture's bottom row, so with height 3 a top-down frame takes it as
        // row 2.
        uint8_t* to = frame + (bottomUp ? y : height - 1 - y) * stride;
        if (bitsPerPixel == 24) {
            std::memcpy(to, from, stride);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x, from += 3, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 0;
        }
    }
    return true;
}
