// The still picture's bounds and its copy into a video frame: platform-free, so that the
// arithmetic and the row walks are checked under the sanitizers on the host.
//
// Frames are device-independent bitmaps: rows of 24- or 32-bit pixels (blue, green, red[,
// unused]) padded to 4 bytes, bottom-up unless the connection asks otherwise. A decoded
// picture is kept as the 24-bit bottom-up frame itself, the type the player's Sample Grabber
// asks for, so that sending it is one copy.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kMaxPictureSide = 16384;
constexpr uint64_t kMaxPictureBytes = uint64_t{256} << 20;  // decoded at 4 bytes a pixel

// Whether a picture of this size may be decoded: each side from 1 to kMaxPictureSide, and
// its decoded size no more than kMaxPictureBytes.
bool PictureSizeAllowed(uint32_t width, uint32_t height);

// Bytes of one frame row of width pixels (at most kMaxPictureSide) at bitsPerPixel (24 or
// 32): RowStride of filter/MirrorRows.h, the one rule for bitmap rows.
size_t FrameStride(uint32_t width, int bitsPerPixel);

// One row of 32-bit pixels (B G R A) as 24-bit ones (B G R), the row's padding zeroed: bgr
// holds FrameStride(width, 24) bytes.
void PackRowTo24(const uint8_t* bgra, uint32_t width, uint8_t* bgr);

// Copies the picture (a 24-bit bottom-up frame) into a frame of bitsPerPixel (24 or 32),
// bottom-up or top-down. False, with nothing written, when the frame cannot hold the picture
// (frameBytes below FrameStride * height) or bitsPerPixel is neither 24 nor 32.
bool CopyPictureToFrame(const uint8_t* picture, uint32_t width, uint32_t height, uint8_t* frame,
                        size_t frameBytes, int bitsPerPixel, bool bottomUp);
