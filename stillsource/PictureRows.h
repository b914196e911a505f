// The still picture's bounds and its copy into a video frame: platform-free, so that the
// arithmetic and the row walks are checked under the sanitizers on the host.
//
// A decoded picture is kept as top-down rows of 32-bit pixels (blue, green, red, alpha; the
// Imaging Component's 32bppBGRA) with no padding. Frames are device-independent bitmaps: rows
// of 24- or 32-bit pixels padded to 4 bytes, bottom-up unless the connection asks otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPictureBytes = uint64_t{256} << 20;  // decoded, 4 bytes a pixel
constexpr uint32_t kPictureBytesPerPixel = 4;

// Whether a picture of this size may be decoded: each side from 1 to kMaxPictureSide, and
// its decoded size no more than kMaxPictureBytes.
bool PictureSizeAllowed(uint32_t width, uint32_t height);

// Bytes of one frame row of width pixels (at most kMaxPictureSide) at bitsPerPixel (24 or
// 32): RowStride of filter/MirrorRows.h, the one rule for bitmap rows.
size_t FrameStride(uint32_t width, int bitsPerPixel);

// Copies the picture into a frame of bitsPerPixel (24 or 32); bottomUp puts the picture's
// first row last. False, with nothing written, when the frame cannot hold the picture
// (frameBytes below FrameStride * height) or bitsPerPixel is neither 24 nor 32.
bool CopyPictureToFrame(const uint8_t* picture, uint32_t width, uint32_t height, uint8_t* frame,
                        size_t frameBytes, int bitsPerPixel, bool bottomUp);
