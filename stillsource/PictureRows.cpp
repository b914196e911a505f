#include "stillsource/PictureRows.h"

#include <cstring>

#include "filter/MirrorRows.h"

bool PictureSizeAllowed(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    return uint64_t{width} * height * kPictureBytesPerPixel <= kMaxPictureBytes;
}

size_t FrameStride(uint32_t width, int bitsPerPixel) {
    const int stride =
        RowStride(static_cast<int>(width), static_cast<unsigned short>(bitsPerPixel));
    return stride > 0 ? static_cast<size_t>(stride) : 0;
}

bool CopyPictureToFrame(const uint8_t* picture, uint32_t width, uint32_t height, uint8_t* frame,
                        size_t frameBytes, int bitsPerPixel, bool bottomUp) {
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    const size_t stride = FrameStride(width, bitsPerPixel);
    if (width > kMaxPictureSide || (height != 0 && frameBytes / height < stride))
        return false;
    const size_t pictureStride = size_t{width} * kPictureBytesPerPixel;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* from = picture + y * pictureStride;
        uint8_t* to = frame + (bottomUp ? height - 1 - y : y) * stride;
        if (bitsPerPixel == 32) {
            std::memcpy(to, from, pictureStride);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
        // The row's padding, so that no byte of the frame is left as the allocator gave it.
        std::memset(to, 0, stride - size_t{width} * 3);
    }
    return true;
}
